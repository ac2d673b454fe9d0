// The session's end in the first half second of the real HKT75MON and HKT75:
// from the loader's first instructions on, through the loading of the
// program's libraries and its start-up, a SIGTERM, SIGINT or SIGHUP ends the
// program in order (exit code 0, its window gone, the stores as complete as
// before), never by the signal's default action.
#include "platform/WindowMessages.h"

#include "support/PrivateSession.h"
#include "support/ProcessEnd.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

using namespace hkt::platform;
using hkt::testfixtures::PrivateSession;
using hkt::testfixtures::AwaitEnd;
using hkt::testfixtures::WaitFor;

namespace {

const QString kBin = QStringLiteral(HKT75_BIN_DIR);

// The three signals as bits of a /proc/<pid>/status signal mask.
constexpr unsigned long long kSessionSignals =
    (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1)) | (1ULL << (SIGHUP - 1));

// True once the process holds or catches all three signals.
bool TakesTheSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    unsigned long long held = 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigBlk:") || line.startsWith("SigCgt:"))
            held |= line.mid(7).trimmed().toULongLong(nullptr, 16);
    return (held & kSessionSignals) == kSessionSignals;
}

// True once the process has Qt mapped: it is loading the program's libraries.
bool LoadsQt(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Core");
}

// The moment the rows count from: the program guards itself, or has begun
// the long loading of its libraries, whichever comes first. A signal before
// the executable's first instructions (exec itself, and the dynamic loader's
// start) reaches a process that no code of its own can guard yet.
bool Started(qint64 pid)
{
    return TakesTheSignals(pid) || LoadsQt(pid);
}

class EarlySignalEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_session.IsValid());
        // No mouse and no sound server: only the start-up and the end count.
        m_env = m_session.Environment(QProcessEnvironment::systemEnvironment(),
                                      m_session.Runtime() + QStringLiteral("/no-mouse.sock"));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_session.Runtime() + "/no-pulse");
        m_env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    void TearDown() override
    {
        if (m_monitor.state() != QProcess::NotRunning) {
            m_monitor.kill();
            m_monitor.waitForFinished(10000);
        }
    }

    // Starts `program` and ends it with SIGTERM once its window is there:
    // the stores as a full start leaves them.
    void StartFully(const QString &program, const QString &windowClass)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(kBin + "/" + program, {});
        ASSERT_TRUE(p.waitForStarted(30000));
        ASSERT_TRUE(WaitFor([&] { return bool(FindWindowByClass(windowClass, m_session.Runtime())); }));
        ::kill(pid_t(p.processId()), SIGTERM);
        ASSERT_TRUE(AwaitEnd(p, 30000));
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    }

    // Starts `program`, waits until it has Started(), lets `delayMs` pass and
    // sends `sig`; its exit, which must be its own.
    void EndEarly(QProcess &p, const QString &program, int delayMs, int sig)
    {
        p.setProcessEnvironment(m_env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(kBin + "/" + program, {});
        ASSERT_TRUE(p.waitForStarted(30000));
        const qint64 pid = p.processId();
        ASSERT_TRUE(WaitFor([&] { return Started(pid) || p.state() == QProcess::NotRunning; }, 30000, 1));
        ASSERT_EQ(p.state(), QProcess::Running) << "ended before any signal";
        if (delayMs > 0)
            QThread::msleep(static_cast<unsigned long>(delayMs));
        ASSERT_EQ(::kill(pid_t(pid), sig), 0);
        const bool ended = AwaitEnd(p, 30000);
        if (!ended) {
            p.kill();
            p.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << program.toStdString() << " ran on";
        // A process ended by the signal is a crash exit for QProcess.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by signal " << sig;
        EXPECT_EQ(p.exitCode(), 0);
    }

    // Ten rounds of `program`, the signal sent 0 to 450 ms after it Started(),
    // the three signals in turn.
    void Rows(const QString &program, const QString &windowClass)
    {
        const int signals_[] = {SIGTERM, SIGINT, SIGHUP};
        // Denser at first, where the libraries load; up to a running start.
        const int delays[10] = {0, 5, 10, 20, 40, 70, 110, 170, 260, 450};
        for (int round = 0; round < 10; ++round) {
            const int delay = delays[round];
            const int sig = signals_[round % 3];
            SCOPED_TRACE(program.toStdString() + " round " + std::to_string(round) + ", " + std::to_string(delay)
                         + " ms, signal " + std::to_string(sig));
            const auto before = m_session.Stored();
            QProcess p;
            EndEarly(p, program, delay, sig);
            // Its window went with it, and its stores are whole: what it
            // left is what was there, or (a fresh session's first round) a
            // store a later start reads back unchanged.
            EXPECT_FALSE(FindWindowByClass(windowClass, m_session.Runtime()));
            const auto after = m_session.Stored();
            for (const auto &[path, bytes] : after) {
                EXPECT_FALSE(path.endsWith(QLatin1String(".bak"))) << path.toStdString();
                const auto was = before.find(path);
                if (was != before.end()) {
                    EXPECT_TRUE(was->second == bytes) << path.toStdString() << " changed";
                }
            }
            for (const auto &[path, bytes] : before)
                EXPECT_TRUE(after.count(path)) << path.toStdString() << " is gone";
            if (HasFailure())
                return;
        }
    }

    PrivateSession m_session;
    QProcessEnvironment m_env;
    QProcess m_monitor;
};

} // namespace

TEST_F(EarlySignalEndToEnd, TheMonitorEndsInOrderAtASignalInItsFirstHalfSecond)
{
    StartFully(QStringLiteral("HKT75MON"), QStringLiteral("THKT75MONMAIN"));
    ASSERT_FALSE(HasFailure());
    Rows(QStringLiteral("HKT75MON"), QStringLiteral("THKT75MONMAIN"));
}

TEST_F(EarlySignalEndToEnd, TheConfigurationProgramEndsInOrderAtASignalInItsFirstHalfSecond)
{
    // A monitor runs throughout, so the window starts none of its own.
    m_monitor.setProcessEnvironment(m_env);
    m_monitor.setProcessChannelMode(QProcess::ForwardedChannels);
    m_monitor.start(kBin + "/HKT75MON", {});
    ASSERT_TRUE(m_monitor.waitForStarted(30000));
    ASSERT_TRUE(WaitFor([&] { return bool(FindWindowByClass(QStringLiteral("THKT75MONMAIN"), m_session.Runtime())); }));
    StartFully(QStringLiteral("HKT75"), QStringLiteral("THKT75CFGMAIN"));
    ASSERT_FALSE(HasFailure());

    Rows(QStringLiteral("HKT75"), QStringLiteral("THKT75CFGMAIN"));

    // The monitor ran on beside them all and ends as it always does.
    ::kill(pid_t(m_monitor.processId()), SIGTERM);
    ASSERT_TRUE(AwaitEnd(m_monitor, 30000));
    EXPECT_EQ(m_monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_monitor.exitCode(), 0);
}
