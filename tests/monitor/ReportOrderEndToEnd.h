#pragma once
// The fixture of the end-to-end rows that run the real HKT75 and HKT75MON
// against the simulated mouse daemon on a private X server, with a private
// PulseAudio for the microphone (test_ReportOrderEndToEnd.cpp says what it
// sets up); shared by the files of such rows. Each including file is one
// test program's translation unit: everything here is its own.
#include "core/DMUnit.h"
#include "core/pubunit_device_encoders.h"
#include "platform/ProcessStart.h"
#include "platform/SimWire.h"
#include "platform/ValueStore.h"
#include "platform/WindowMessages.h"
#include "sim/VMouseControl.h"

#include "peer/PrivatePulse.h"
#include "support/PrivateSession.h"
#include "support/ProcessEnd.h"
#include "support/PrivateXServer.h"
#include "support/VMouseCommand.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace hkt::platform;
namespace wire = hkt::platform::simwire;

namespace {

const QString kBin = QStringLiteral(HKT75_BIN_DIR);
const QString kKey = QStringLiteral("software\\HKT75GM");
constexpr int kMouseCycleKey = 13; // the mouse's own profile-cycle button
constexpr int kMailButton = 3;     // "MAIL" in every profile of the stores

using hkt::testfixtures::AwaitEnd;
using hkt::testfixtures::WaitFor;

class ReportOrderEndToEnd;

// One burst: what is done on the mouse (and to the programs) while they run.
// What is checked after the burst, besides the three views agreeing (in
// the mouse's memory, after the APPLY). A row about timing runs its burst
// and checks `repeats` times in a row; a row on a slow disk runs the window
// with every flush to disk slowed down.
struct Row {
    const char *name;
    std::function<void(ReportOrderEndToEnd &)> burst;
    std::function<void(ReportOrderEndToEnd &)> after = {};
    int repeats = 1;
    bool slowDisk = false;
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

class ReportOrderEndToEnd : public ::testing::TestWithParam<Row> {
public:
    // ---- the mouse, through the daemon's own control socket ----

    // Requests on the daemon's socket, as its command line makes them but
    // without a process start between them, so bursts can be 1 ms apart.
    bool OnTheMouse(wire::Type type, std::uint32_t arg)
    {
        const auto reply = hkt::sim::ControlRequest(MouseSocket(), wire::Message{type, 0, arg, {}});
        return reply && reply->status == 0;
    }
    // The next `failing` transfers fail (0: none fails any more).
    bool FailTransfers(std::uint32_t failing)
    {
        QByteArray count;
        wire::PutU32(count, failing);
        const auto reply = hkt::sim::ControlRequest(MouseSocket(), wire::Message{wire::Type::FailAfter, 0, 0, count});
        return reply && reply->status == 0;
    }
    bool Profile(int p) { return OnTheMouse(wire::Type::Profile, std::uint32_t(p)); }
    bool Dpi(int level) { return OnTheMouse(wire::Type::Dpi, std::uint32_t(level)); }
    bool Rate(int code) { return OnTheMouse(wire::Type::Rate, std::uint32_t(code)); }
    bool Press(int key) { return OnTheMouse(wire::Type::Press, std::uint32_t(key)); }
    // Bytes written into the mouse's memory as a write of a program's would
    // leave them, without a report.
    bool Poke(std::uint32_t addr, const QByteArray &bytes)
    {
        const auto reply = hkt::sim::ControlRequest(MouseSocket(), wire::Message{wire::Type::Poke, 0, addr, bytes});
        return reply && reply->status == 0;
    }
    bool Unplug() { return OnTheMouse(wire::Type::Unplug, 0); }
    bool Plug() { return OnTheMouse(wire::Type::Plug, 0); }
    // The mouse's daemon ended and started again, as a run script or the
    // user does: a fresh mouse, on profile 0, that the programs find again.
    bool RestartMouse()
    {
        if (!OnTheMouse(wire::Type::Stop, 0) || !WaitFor([&] { return MouseByte(0x43) < 0; }))
            return false;
        return hkt::testfixtures::VMouseCommand(MouseSocket(), {QStringLiteral("start")}) == 0 &&
               MouseProfile() == 0;
    }
    // One byte of the mouse's memory; -1 when the daemon does not answer.
    int MouseByte(int addr)
    {
        QByteArray len;
        wire::PutU32(len, 1);
        const auto reply =
            hkt::sim::ControlRequest(MouseSocket(), wire::Message{wire::Type::Dump, 0, std::uint32_t(addr), len});
        if (!reply || reply->status != 0 || reply->body.size() != 1)
            return -1;
        return std::uint8_t(reply->body[0]);
    }
    int MouseProfile() { return MouseByte(0x43); }
    int MouseRate(int p) { return MouseByte(0x48 + p); }
    int MouseLevel(int p) { return MouseByte(p * 256 + 0x50); }
    // The mouse's log of reports, oldest first.
    struct LogEntry {
        std::uint64_t seq = 0;
        QByteArray kind; // set, get, input, unplug, plug
        int status = 0;
        std::vector<int> bytes; // the whole report, ID first
    };
    std::vector<LogEntry> MouseLog()
    {
        const auto reply = hkt::sim::ControlRequest(MouseSocket(), wire::Message{wire::Type::Log, 0, 0, {}});
        std::vector<LogEntry> log;
        if (!reply || reply->status != 0)
            return log;
        // "SEQ KIND status=S len=L: B B ... +Nx00" (the zero fill counted).
        for (const QByteArray &line : reply->body.split('\n')) {
            const int colon = line.indexOf(':');
            const QList<QByteArray> head = (colon < 0 ? line : line.left(colon)).simplified().split(' ');
            LogEntry e;
            bool ok = false;
            e.seq = head.value(0).toULongLong(&ok);
            if (!ok || head.size() < 2)
                continue; // a line cut off at the front of a long log
            e.kind = head[1];
            for (const QByteArray &field : head)
                if (field.startsWith("status="))
                    e.status = field.mid(7).toInt();
            if (colon >= 0)
                for (const QByteArray &b : line.mid(colon + 1).simplified().split(' ')) {
                    if (b.startsWith('+'))
                        e.bytes.insert(e.bytes.end(), std::size_t(b.mid(1, b.indexOf('x') - 1).toInt()), 0);
                    else if (!b.isEmpty())
                        e.bytes.push_back(b.toInt(nullptr, 16));
                }
            log.push_back(std::move(e));
        }
        return log;
    }
    // The newest entry of the mouse's log: its sequence number, which grows
    // with every report (the length of the log's text stops growing once the
    // daemon cuts it); 0 before any report, -1 when the daemon does not answer.
    qint64 MouseLogSeq()
    {
        const auto log = MouseLog();
        return log.empty() ? (MouseProfile() < 0 ? -1 : 0) : qint64(log.back().seq);
    }
    // A refresh command reached the mouse after entry `seq`: how a run of
    // APPLY ends, after every write.
    bool MouseRefreshedAfter(qint64 seq)
    {
        for (const LogEntry &e : MouseLog())
            if (qint64(e.seq) > seq && e.kind == "set" && e.status == 0 && e.bytes.size() >= 3 && e.bytes[0] == 0x02 &&
                e.bytes[1] == 0x01 && e.bytes[2] == 0x01)
                return true;
        return false;
    }
    // Nothing reaches the mouse for `quietMs`: what the programs started
    // (a run of writes, its message to the monitor) has ended.
    bool MouseQuiet(int quietMs = 800)
    {
        qint64 seq = MouseLogSeq();
        QDeadlineTimer quiet(quietMs);
        return WaitFor([&] {
            const qint64 now = MouseLogSeq();
            if (now != seq) {
                seq = now;
                quiet.setRemainingTime(quietMs);
            }
            return quiet.hasExpired();
        });
    }

    std::uint64_t MouseLastSeq()
    {
        const auto log = MouseLog();
        return log.empty() ? 0 : log.back().seq;
    }
    // The first entry after `after` that `match` takes: its sequence
    // number, 0 when there is none (yet).
    std::uint64_t MouseLogged(std::uint64_t after, const std::function<bool(const LogEntry &)> &match)
    {
        for (const LogEntry &e : MouseLog())
            if (e.seq > after && match(e))
                return e.seq;
        return 0;
    }
    // Reports sent to the mouse, by their command header after the ID.
    static bool IsMemoryRead(const LogEntry &e, int addr, int len)
    {
        return e.kind == "set" && e.bytes.size() >= 6 && e.bytes[1] == 3 && e.bytes[2] == (addr & 0xFF) &&
               e.bytes[3] == (addr >> 8) && e.bytes[4] == (len & 0xFF) && e.bytes[5] == (len >> 8);
    }
    static bool IsActiveProfileRead(const LogEntry &e) { return IsMemoryRead(e, 0x43, 1); }
    // The mouse's answer to such a request: its header echoed.
    static bool IsMemoryAnswer(const LogEntry &e, int addr, int len)
    {
        return e.kind == "get" && e.status == 0 && e.bytes.size() >= 6 && e.bytes[1] == 3 &&
               e.bytes[2] == (addr & 0xFF) && e.bytes[3] == (addr >> 8) && e.bytes[4] == (len & 0xFF) &&
               e.bytes[5] == (len >> 8);
    }
    static bool IsActiveProfileAnswer(const LogEntry &e) { return IsMemoryAnswer(e, 0x43, 1); }
    // The write bracket: state 0 opens it (APPLY's first write to the
    // mouse), 1 closes it (its last but the refresh).
    static bool IsWriteState(const LogEntry &e, int state)
    {
        return e.kind == "set" && e.bytes.size() >= 3 && e.bytes[1] == 6 && e.bytes[2] == state;
    }
    static bool IsTransfer(const LogEntry &e) { return e.kind == "set" || e.kind == "get"; }

    // ---- the programs ----

    // "ProfileID" as the monitor stored it; -1 when unreadable.
    int StoredProfileID()
    {
        QByteArray id;
        if (Store()->ReadValue(kKey, QStringLiteral("ProfileID"), id) != ReadStatus::Ok || id.size() != 4)
            return -1;
        return int(std::uint8_t(id[0])) | int(std::uint8_t(id[1])) << 8 | int(std::uint8_t(id[2])) << 16 |
               int(std::uint8_t(id[3])) << 24;
    }
    // The profile the window stored as its current one.
    int WindowProfile()
    {
        TDM dm(TDMRoots{Store(), kBin, m_session.Documents()});
        dm.LoadAllProfileInfoFromRegistry();
        return dm.FAllProfileSettingInfo.CurrentGame;
    }
    // A profile as the window last stored it.
    std::unique_ptr<TMouseProfileInfo> StoredProfile(int p)
    {
        TDM dm(TDMRoots{Store(), kBin, m_session.Documents()});
        auto info = std::make_unique<TMouseProfileInfo>();
        dm.ReadProfileInfo(*info, p);
        return info;
    }
    std::string Views()
    {
        return "window " + std::to_string(WindowProfile()) + ", monitor " + std::to_string(StoredProfileID()) +
               ", mouse " + std::to_string(MouseProfile());
    }
    // Profile p's DPI level and rate code as the window stored them and as
    // the mouse holds them.
    std::string LevelAndRate(int p)
    {
        const auto stored = StoredProfile(p);
        return "profile " + std::to_string(p) + ": window level " +
               std::to_string(stored->ConfigInfo.CurrentCPIIndex) + " rate " +
               std::to_string(GetReportRateCode(*stored)) + ", mouse level " + std::to_string(MouseLevel(p)) +
               " rate " + std::to_string(MouseRate(p));
    }
    bool LevelAndRateAgree(int p)
    {
        const auto stored = StoredProfile(p);
        return stored->ConfigInfo.CurrentCPIIndex == MouseLevel(p) && GetReportRateCode(*stored) == MouseRate(p);
    }
    bool AllOn(int p) { return WindowProfile() == p && StoredProfileID() == p && MouseProfile() == p; }

    QProcess &Window() { return *m_window; }
    // HKT75 started; StartWindow also waits until its window is there.
    void LaunchWindow()
    {
        m_window = std::make_unique<QProcess>();
        m_window->setProcessEnvironment(m_windowEnv);
        m_window->setProcessChannelMode(QProcess::ForwardedChannels);
        m_window->start(kBin + "/HKT75", {});
        ASSERT_TRUE(m_window->waitForStarted(30000));
    }
    void AwaitWindow()
    {
        ASSERT_TRUE(WaitFor([&] { return bool(FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), Runtime())); }));
    }
    void StartWindow()
    {
        LaunchWindow();
        if (!HasFatalFailure())
            AwaitWindow();
    }
    void CloseWindow()
    {
        const WindowHandle window = FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), Runtime());
        ASSERT_TRUE(PostWindowMessage(window, WM_EXIT_PROGRAM, 0, 0)) << "WM_EXIT_PROGRAM did not reach the window";
        if (!AwaitEnd(*m_window, 30000)) {
            const auto answer = SendWindowMessage(FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), Runtime()),
                                                  hkt::platform::kActivateWindowMessage, 0, 0);
            FAIL() << "the window did not end within 30 s of WM_EXIT_PROGRAM; to a send it answers "
                   << (answer ? std::to_string(*answer) : std::string("nothing"));
        }
    }
    void StopWindow() { ::kill(pid_t(m_window->processId()), SIGSTOP); }
    // Killed as by a crash: nothing of its end runs.
    void KillWindow()
    {
        ::kill(pid_t(m_window->processId()), SIGKILL);
        m_window->waitForFinished(30000);
    }
    // The next window started runs with every flush to disk taking `ms`
    // (0: as the disk is).
    void SlowDiskForTheWindow(int ms)
    {
        m_windowEnv = m_env;
        if (ms > 0)
            OnASlowDisk(m_windowEnv, ms);
    }
    // Every flush of the program started with `env` takes `ms`.
    static void OnASlowDisk(QProcessEnvironment &env, int ms)
    {
        Preload(env, QStringLiteral(HKT75_SLOW_FSYNC_LIBRARY));
        env.insert(QStringLiteral("HKT75_SLOW_FSYNC_MS"), QString::number(ms));
    }
    // The next window started counts its saves once the file `arm` exists
    // (each save's target a line of `arm`.saves), and is killed as by a
    // crash right after the N-th, N being what `arm` holds (0: never).
    void KillTheWindowAtASave(const QString &arm)
    {
        m_windowEnv = m_env;
        Preload(m_windowEnv, QStringLiteral(HKT75_KILL_AT_SAVE_LIBRARY));
        m_windowEnv.insert(QStringLiteral("HKT75_KILL_ARM"), arm);
    }
    // In a sanitizer build the programs carry the sanitizer's runtime, which
    // refuses to start behind a preloaded library unless told it may.
    static void Preload(QProcessEnvironment &env, const QString &library)
    {
        env.insert(QStringLiteral("LD_PRELOAD"), library);
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
    }
    QString StoreRootPath() const { return m_session.StoreRoot(); }
    QString MouseSocketPath() const { return m_session.MouseSocket(); }
    std::shared_ptr<DirectoryValueStore> StoreForTest() { return Store(); }
    void ContinueWindow() { ::kill(pid_t(m_window->processId()), SIGCONT); }
    bool WindowRunning() { return m_window && m_window->state() == QProcess::Running; }

    // A left click at (x, y) of the real window, once it is shown.
    bool ClickOnWindow(int x, int y)
    {
        QByteArray ids;
        if (Run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--class"), QStringLiteral("HKT75")},
                &ids) != 0)
            return false;
        const QByteArray window = ids.split('\n').first().trimmed();
        return !window.isEmpty() && ClickOn(window, x, y);
    }
    bool ClickOn(const QByteArray &window, int x, int y)
    {
        return Run(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                    QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")}) == 0;
    }
    // APPLY, clicked on the real window.
    bool ClickApply() { return ClickOnWindow(742, 92); }

    bool Muted() { return m_pulse.SourceMuted(QStringLiteral("test_mic")); }

    // The monitor, as the session starts it.
    void StartMonitor()
    {
        m_monitor = std::make_unique<QProcess>();
        QProcessEnvironment monitorEnv = m_env;
        monitorEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_monitor->setProcessEnvironment(monitorEnv);
        m_monitor->setProcessChannelMode(QProcess::ForwardedChannels);
        m_monitor->start(kBin + "/HKT75MON", {});
        ASSERT_TRUE(m_monitor->waitForStarted(30000));
        ASSERT_TRUE(WaitFor([&] { return bool(FindWindowByClass(QStringLiteral("THKT75MONMAIN"), Runtime())); }));
    }
    // The monitor stalled as a process the system does not schedule (a
    // swapped-out or debugged one), and let go again: what reached it
    // meanwhile waits in its queues.
    void SuspendMonitor() { ::kill(pid_t(m_monitor->processId()), SIGSTOP); }
    void ResumeMonitor() { ::kill(pid_t(m_monitor->processId()), SIGCONT); }
    // The monitor ended by the session, or crashed.
    void StopMonitor()
    {
        if (m_monitor && m_monitor->state() != QProcess::NotRunning) {
            m_monitor->terminate();
            if (!AwaitEnd(*m_monitor, 30000)) {
                ADD_FAILURE() << "the monitor did not end within 30 s of SIGTERM";
                m_monitor->kill();
            }
            ASSERT_TRUE(m_monitor->state() == QProcess::NotRunning || m_monitor->waitForFinished(30000));
        }
        EndOtherMonitors(SIGTERM);
    }
    // What a failed wait on the monitor says about it.
    std::string MonitorDiagnosis(std::uint64_t from)
    {
        std::string out = "\nmonitor process: ";
        out += !m_monitor ? "none"
               : m_monitor->state() == QProcess::Running
                   ? "running"
                   : "ended with " + std::to_string(m_monitor->exitCode());
        if (m_monitor && m_monitor->waitForFinished(100))
            out += "\nit ended with " + std::to_string(m_monitor->exitCode());
        QList<QByteArray> programs;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
            if (stat.open(QIODevice::ReadOnly)) {
                const QByteArray line = stat.readAll();
                if (line.contains("(HKT75")) {
                    out += "\n" + line.left(80).toStdString();
                    programs.append(pid.toLatin1());
                }
            }
        }
        // The locks they hold or wait for (the single-instance locks, the
        // mouse's transfer lock and its turn): "N: FLOCK ADVISORY WRITE PID ...".
        QFile locks(QStringLiteral("/proc/locks"));
        if (locks.open(QIODevice::ReadOnly))
            for (const QByteArray &line : locks.readAll().split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                for (const QByteArray &field : fields)
                    if (programs.contains(field)) {
                        out += "\nlock: " + line.simplified().toStdString();
                        break;
                    }
            }
        out += "\nthe mouse's log since:";
        int n = 0;
        for (const LogEntry &e : MouseLog())
            if (e.seq > from && ++n <= 40) {
                out += "\n  " + std::to_string(e.seq) + " " + e.kind.toStdString() + " " + std::to_string(e.status);
                for (std::size_t i = 0; i < std::min<std::size_t>(e.bytes.size(), 8); ++i)
                    out += " " + std::to_string(e.bytes[i]);
            }
        return out;
    }
    // The monitor has read the mouse's active profile after entry `from` of
    // its log, and got the answer: its readers are open. When it has not
    // within the wait, what is known of it is the failure's text, and its
    // threads' stacks (and those of any other monitor of the session) go to
    // the output.
    ::testing::AssertionResult MonitorReadTheMouse(std::uint64_t from)
    {
        if (WaitFor([&] { return MouseLogged(from, IsActiveProfileAnswer) != 0; }))
            return ::testing::AssertionSuccess();
        const std::string diagnosis = MonitorDiagnosis(from);
        if (m_monitor && m_monitor->state() == QProcess::Running)
            hkt::testfixtures::PrintThreadStacks(m_monitor->processId(),
                                                 QStringLiteral("the monitor never read the mouse"));
        for (const pid_t pid : OtherSessionMonitors())
            hkt::testfixtures::PrintThreadStacks(pid, QStringLiteral("another monitor of the session"));
        return ::testing::AssertionFailure() << "the monitor never read the mouse" << diagnosis;
    }
    void KillMonitor()
    {
        ASSERT_TRUE(m_monitor && m_monitor->state() == QProcess::Running);
        ::kill(pid_t(m_monitor->processId()), SIGKILL);
        ASSERT_TRUE(m_monitor->waitForFinished(30000));
        EndOtherMonitors(SIGKILL);
        m_monitorKilledAt = MouseLastSeq();
    }
    // The session's monitors this fixture did not start itself: HKT75 starts
    // one at its first show when it does not find the monitor (on a loaded
    // machine a monitor busy with the mouse may not take the window's look in
    // time); that one gives way to the running monitor, unless it comes up
    // only once that one has ended.
    std::vector<pid_t> OtherSessionMonitors()
    {
        const QByteArray entry = "XDG_RUNTIME_DIR=" + QFile::encodeName(Runtime());
        const qint64 own = m_monitor ? m_monitor->processId() : 0;
        std::vector<pid_t> found;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 id = pid.toLongLong(&number);
            if (!number || id == own)
                continue;
            QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
            QFile environ(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "HKT75MON" &&
                environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry))
                found.push_back(pid_t(id));
        }
        return found;
    }
    std::uint64_t MonitorKilledAt() const { return m_monitorKilledAt; }
    // Each one seen is signalled, also one that comes up meanwhile.
    void EndOtherMonitors(int signal)
    {
        std::vector<pid_t> others;
        const bool ended = WaitFor([&] {
            others = OtherSessionMonitors();
            for (const pid_t pid : others)
                ::kill(pid, signal);
            return others.empty();
        });
        for (const pid_t pid : ended ? std::vector<pid_t>{} : others)
            hkt::testfixtures::PrintThreadStacks(pid, QStringLiteral("a monitor of the session ran on"));
        ASSERT_TRUE(ended) << "a monitor of the session did not end at signal " << signal;
    }

    // What a burst did, for the row's check after it: the profile it changed
    // and the level or rate code it chose there.
    int m_changedProfile = -1;
    int m_chosen = -1;

    // ---- rounds that start from scratch ----

    // The round of a row that repeats, from 0.
    int m_round = 0;
    // Each profile's DPI level and rate code as the user last chose them,
    // on the mouse or in the window (as the mouse holds them when nobody
    // chose any).
    std::array<int, 5> m_level{};
    std::array<int, 5> m_rate{};
    // The profile the user last chose, on the mouse or in the window.
    int m_profile = 0;
    // The mouse's transfers during the window's start-up; -1 until counted.
    int m_startUpTransfers = -1;

    // The window and the monitor ended, the mouse fresh from the factory
    // (on profile 0), nothing stored but profile 0 as the current one (so
    // the window's first view is the mouse's profile, with or without the
    // mouse); then the monitor started as the session starts it, its
    // readers open (it has read the mouse). The window is not started.
    void FreshSession()
    {
        if (WindowRunning())
            CloseWindow();
        StopMonitor();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(RestartMouse());
        for (const QString &folder : {m_session.ConfigHome(), m_session.Home()}) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        ASSERT_TRUE(QDir().mkpath(m_session.Documents()));
        {
            TDM dm(TDMRoots{Store(), kBin, m_session.Documents()});
            ASSERT_TRUE(dm.SwitchToProfile(0));
            ASSERT_TRUE(dm.SaveBackAllProfileSettingInfo());
        }
        m_profile = 0;
        const std::uint64_t from = MouseLastSeq();
        StartMonitor();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(MonitorReadTheMouse(from));
        for (int p = 0; p < 5; ++p) {
            m_level[std::size_t(p)] = MouseLevel(p);
            m_rate[std::size_t(p)] = MouseRate(p);
        }
    }
    // A level of profile p other than the one the mouse holds, among those
    // the PC's profile has on; the k-th such.
    int OtherEnabledLevel(int p, int k)
    {
        const auto stored = StoredProfile(p);
        const TMOUSECONFIGINFO &cfg = stored->ConfigInfo;
        std::vector<int> levels;
        for (int l = 0; l < std::min(CheckedCPILevel(cfg), 5); ++l)
            if (cfg.CPIState[l].Enabled == 1 && l != MouseLevel(p))
                levels.push_back(l);
        return levels.empty() ? MouseLevel(p) : levels[std::size_t(k) % levels.size()];
    }
    // A rate code other than the factory's 500 Hz, the k-th of 125, 250
    // and 1000 Hz.
    static int OtherRate(int k) { return std::array<int, 3>{8, 4, 1}[std::size_t(k) % 3]; }
    // On the mouse, profile by profile as its own buttons do it (the
    // profile first, then its level and rate): a level and a rate other
    // than the ones it holds; then back to `back`, once the monitor
    // followed the switches.
    void ChooseOnTheMouse(const std::vector<int> &profiles, int back)
    {
        for (int p : profiles) {
            ASSERT_TRUE(Profile(p));
            const std::size_t i = std::size_t(p);
            m_level[i] = OtherEnabledLevel(p, m_round + p);
            m_rate[i] = OtherRate(m_round + p);
            ASSERT_TRUE(Dpi(m_level[i]));
            ASSERT_TRUE(Rate(m_rate[i]));
        }
        if (!profiles.empty() && profiles.back() != back) {
            ASSERT_TRUE(WaitFor([&] { return StoredProfileID() == profiles.back(); })) << Views();
        }
        ASSERT_TRUE(Profile(back));
        m_profile = back;
        ASSERT_TRUE(WaitFor([&] { return StoredProfileID() == back; })) << Views();
    }

    // ---- the window's controls, clicked ----

    // PROFILE1..PROFILE5 at the foot of the window: the switch has run to
    // its end when the monitor stored the profile the window told it.
    void ClickProfile(int p)
    {
        ASSERT_TRUE(ClickOnWindow(62 + 96 * p, 602));
        m_profile = p;
        ASSERT_TRUE(WaitFor([&] { return MouseProfile() == p && WindowProfile() == p && StoredProfileID() == p; }))
            << Views();
    }
    // The polling-rate radios of the first page (125, 250, 500, 1000 Hz);
    // the rate code the click chooses.
    int ClickRate(int code)
    {
        const int tag = code == 8 ? 0 : code == 4 ? 1 : code == 2 ? 2 : 3;
        EXPECT_TRUE(ClickOnWindow(500 + 74 * tag, 420));
        return code;
    }
    // The program's shown X windows (the main window, and its dialogs
    // while open).
    QList<QByteArray> ShownWindows()
    {
        QByteArray ids;
        Run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
             QStringLiteral("^HKT75$")},
            &ids);
        QList<QByteArray> shown;
        for (const QByteArray &id : ids.split('\n'))
            if (!id.trimmed().isEmpty())
                shown.append(id.trimmed());
        return shown;
    }
    // The window's close button, and OK to its question whether to save
    // what was changed: the program stores the edits and ends.
    void CloseAndSave()
    {
        const QList<QByteArray> main = ShownWindows();
        ASSERT_EQ(main.size(), 1);
        ASSERT_TRUE(ClickOn(main[0], 774, 27));
        QByteArray question;
        ASSERT_TRUE(WaitFor([&] {
            for (const QByteArray &id : ShownWindows())
                if (id != main[0])
                    question = id;
            return !question.isEmpty() || !WindowRunning();
        }));
        ASSERT_FALSE(question.isEmpty()) << "the window closed without a question: nothing was changed";
        ASSERT_TRUE(ClickOn(question, 177, 227));
        ASSERT_TRUE(AwaitEnd(*m_window, 30000)) << "the window did not end after OK to its close question";
    }
    // APPLY clicked, and run to its end: the mouse's write bracket opened
    // and closed again. A click that reaches the window while a run of its
    // own (one the mouse's reports started) still takes no input is
    // swallowed, as a user's would be; the user clicks again.
    // `beforeEachClick` runs right before each click.
    bool ApplyToItsEnd(const std::function<void()> &beforeEachClick = {})
    {
        const auto opens = [](const LogEntry &e) { return IsWriteState(e, 0); };
        const auto closes = [](const LogEntry &e) { return IsWriteState(e, 1); };
        const std::uint64_t from = MouseLastSeq();
        std::uint64_t opened = 0;
        for (int click = 0; click < 3 && opened == 0; ++click) {
            if (beforeEachClick)
                beforeEachClick();
            if (!ClickApply())
                return false;
            WaitFor([&] { return (opened = MouseLogged(from, opens)) != 0; }, 20000);
        }
        return opened != 0 && WaitFor([&] { return MouseLogged(opened, closes) != 0; }, 60000);
    }
    // The stored marks of the profiles the mouse is still owed, one byte
    // each; empty when none is stored.
    QByteArray OwedMarks()
    {
        QByteArray marks;
        if (Store()->ReadValue(kKey, QStringLiteral("ProfilesNotYetInTheMouse"), marks) != ReadStatus::Ok)
            return {};
        return marks;
    }
    bool AsChosen(int p)
    {
        const auto stored = StoredProfile(p);
        const std::size_t i = std::size_t(p);
        return stored->ConfigInfo.CurrentCPIIndex == m_level[i] && GetReportRateCode(*stored) == m_rate[i] &&
               MouseLevel(p) == m_level[i] && MouseRate(p) == m_rate[i];
    }
    std::string Chosen(int p)
    {
        return "chosen level " + std::to_string(m_level[std::size_t(p)]) + " rate " +
               std::to_string(m_rate[std::size_t(p)]) + "; " + LevelAndRate(p);
    }

protected:
    void SetUp() override
    {
        if (m_x.Name().isEmpty())
            GTEST_SKIP() << "no Xvfb";
        if (!m_pulse.Usable())
            GTEST_SKIP() << "pulseaudio cannot run here: " << m_pulse.Error().toStdString();
        ASSERT_TRUE(m_session.IsValid());
        // The private PulseAudio stands in for the session's sound server.
        m_env = m_session.Environment(m_pulse.Environment());
        m_env.insert(QStringLiteral("DISPLAY"), m_x.Name());
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The desktop's settings go to GIO's memory, never to the user's.
        m_env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        ASSERT_EQ(hkt::testfixtures::VMouseCommand(MouseSocket(), {QStringLiteral("start")}), 0);
        // The window may run on a slow disk: each of its stores then takes
        // 300 ms or more (two flushes). The monitor and the test's own tools
        // do not, so the monitor passes the mouse's reports on at once.
        m_windowEnv = m_env;
        if (GetParam().slowDisk) {
            OnASlowDisk(m_windowEnv, 150);
        }

        // Profile 0 current, "MAIL" on one button of every profile.
        {
            TDM dm(TDMRoots{Store(), kBin, m_session.Documents()});
            for (int p = 0; p < 5; ++p) {
                auto info = std::make_unique<TMouseProfileInfo>();
                ASSERT_TRUE(dm.ReadProfileInfo(*info, p));
                info->ConfigInfo.ButtonFuncInfo[kMailButton].FunctionIndex = 28;
                ASSERT_TRUE(dm.SaveBackToProfileInfo(*info, p));
                ASSERT_TRUE(dm.SaveProfileInfoToRegistry(p));
            }
            ASSERT_TRUE(dm.SwitchToProfile(0));
            ASSERT_TRUE(dm.SaveBackAllProfileSettingInfo());
        }
        // The monitor first, as the session starts it; the window finds it.
        StartMonitor();
        ASSERT_FALSE(HasFailure());
        StartWindow();
        ASSERT_FALSE(HasFailure());
        // The monitor reads the mouse a while after its start: a switch made
        // with nothing else running, repeated until the monitor sees it, and
        // then the window follows it. The window's runs for the repeats end
        // before a burst starts, so none of them writes into the burst.
        ASSERT_TRUE(WaitFor([&] {
            if (!Profile(4))
                return false;
            return WaitFor([&] { return StoredProfileID() == 4; }, 500);
        })) << Views();
        ASSERT_TRUE(WaitFor([&] { return AllOn(4); })) << Views();
        QThread::msleep(3000);
        ASSERT_TRUE(AllOn(4)) << Views();
    }

    void TearDown() override
    {
        if (m_window && m_window->state() != QProcess::NotRunning) {
            ContinueWindow();
            PostWindowMessage(FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), Runtime()), WM_EXIT_PROGRAM, 0,
                              0);
            if (!AwaitEnd(*m_window, 30000))
                m_window->kill();
            m_window->waitForFinished(5000);
        }
        if (m_monitor && m_monitor->state() != QProcess::NotRunning) {
            ResumeMonitor();
            m_monitor->terminate();
            if (!AwaitEnd(*m_monitor, 30000))
                m_monitor->kill();
        }
        for (const pid_t pid : OtherSessionMonitors())
            ::kill(pid, SIGTERM);
        if (!m_x.Name().isEmpty() && m_pulse.Usable())
            hkt::testfixtures::VMouseCommand(MouseSocket(), {QStringLiteral("stop")});
    }

    QString Runtime() const { return m_session.Runtime(); }
    QString MouseSocket() const { return m_session.MouseSocket(); }
    std::shared_ptr<DirectoryValueStore> Store()
    {
        return std::make_shared<DirectoryValueStore>(m_session.StoreRoot());
    }
    int Run(const QString &exe, const QStringList &args, QByteArray *out = nullptr)
    {
        return hkt::testfixtures::RunProgram(m_env, exe, args, out);
    }

    PrivatePulse m_pulse;
    hkt::testfixtures::PrivateXServer m_x;
    hkt::testfixtures::PrivateSession m_session{QStringLiteral("/tmp/hkt-order-XXXXXX")};
    QProcessEnvironment m_env;
    QProcessEnvironment m_windowEnv;
    std::unique_ptr<QProcess> m_monitor;
    std::uint64_t m_monitorKilledAt = 0;
    std::unique_ptr<QProcess> m_window;
};

} // namespace
