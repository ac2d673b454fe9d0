// The real HKT75 and HKT75MON started from a copy of the program folder with
// one of its files broken. A program module that cannot be loaded ends the
// program at once, with one line naming it, never a hang or a crash; a
// config.ini or a skin file that cannot be used is said in one line naming
// it and what is used instead, and the program comes up as without it.
#include "platform/WindowMessages.h"

#include "support/FileTree.h"
#include "support/PrivateSession.h"
#include "support/ProcessEnd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace hkt::platform;
using hkt::testfixtures::CopyTree;
using hkt::testfixtures::PrivateSession;
using hkt::testfixtures::AwaitEnd;
using hkt::testfixtures::Replace;
using hkt::testfixtures::WaitFor;

namespace {

const QString kBin = QStringLiteral(HKT75_BIN_DIR);

// What a program folder holds that the two programs read.
const char *const kProgramFiles[] = {"HKT75",        "HKT75-program.so", "HKT75MON", "HKT75MON-program.so",
                                     "libkwHook.so", "config.ini",       "kw.local"};

bool ReplaceWithFolder(const QString &path)
{
    return QFile::remove(path) && QDir().mkdir(path);
}

bool ReplaceWithFifo(const QString &path)
{
    return QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool ReplaceWithLinkToNothing(const QString &path)
{
    if (QFileInfo(path).isDir() ? !QDir(path).removeRecursively() : !QFile::remove(path))
        return false;
    return QFile::link(path + QStringLiteral(".gone"), path);
}

// Bytes no text holds, the same in every run.
QByteArray RandomBytes(int n)
{
    QByteArray out(n, '\0');
    quint32 x = 2463534242u;
    for (char &c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x >> 24);
    }
    return out;
}

QByteArray Head(const QString &path, qint64 n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// The lines of `errors` that name something in `folder`.
QStringList LinesNaming(const QByteArray &errors, const QString &folder)
{
    QStringList out;
    for (const QString &line : QString::fromLocal8Bit(errors).split(QLatin1Char('\n')))
        if (line.contains(folder + QLatin1Char('/')))
            out << line;
    return out;
}

struct ModuleRow {
    const char *name;
    // Breaks the module at the path given; the module's intact size.
    std::function<bool(const QString &, qint64)> breakIt;
    const char *says;   // in the line, after the module's path
};

struct FileRow {
    const char *name;
    std::function<bool(const QString &folder)> breakIt;   // in the row's program folder
    // The line each program says at start-up (see Expected); empty: none,
    // the program does not read the file until later.
    const char *windowSays;
    const char *monitorSays;
};

const FileRow kFileRows[] = {
    {"intact", [](const QString &) { return true; }, "", ""},
    {"config.ini a folder", [](const QString &f) { return ReplaceWithFolder(f + "/config.ini"); },
     "@config.ini is a folder, not a settings file; the default settings are used instead",
     "@config.ini is a folder, not a settings file; the default settings are used instead"},
    {"config.ini random bytes", [](const QString &f) { return Replace(f + "/config.ini", RandomBytes(4096)); },
     "@config.ini holds binary data, not settings text; the default settings are used instead",
     "@config.ini holds binary data, not settings text; the default settings are used instead"},
    {"config.ini text without a section",
     [](const QString &f) { return Replace(f + "/config.ini", "options\nProfileRegFolder=Other\nx y z\n"); },
     "@config.ini holds no [section] line, not settings text; the default settings are used instead",
     "@config.ini holds no [section] line, not settings text; the default settings are used instead"},
    {"config.ini a link to nothing", [](const QString &f) { return ReplaceWithLinkToNothing(f + "/config.ini"); },
     "@config.ini is a link to a file that does not exist; the default settings are used instead",
     "@config.ini is a link to a file that does not exist; the default settings are used instead"},
    {"the skin folder missing", [](const QString &f) { return QDir(f + "/images").removeRecursively(); },
     "skin folder @images is missing; the built-in look is used instead",
     "skin folder @images is missing; the built-in look is used instead"},
    {"the skin folder a link to nothing", [](const QString &f) { return ReplaceWithLinkToNothing(f + "/images"); },
     "skin folder @images is a link to nothing; the built-in look is used instead",
     "skin folder @images is a link to nothing; the built-in look is used instead"},
    {"the skin folder a file",
     [](const QString &f) { return QDir(f + "/images").removeRecursively() && Replace(f + "/images", "x"); },
     "skin folder @images is not a folder; the built-in look is used instead",
     "skin folder @images is not a folder; the built-in look is used instead"},
    {"the pictures' language folder missing",
     [](const QString &f) { return QDir(f + "/images/0409").removeRecursively(); },
     "skin folder @images/0409 is missing; the built-in look is used instead",
     "skin folder @images/0409 is missing; the built-in look is used instead"},
    {"the button pictures' folder missing",
     [](const QString &f) { return QDir(f + "/images/0409/buttons").removeRecursively(); },
     "skin folder @images/0409/buttons is missing; the built-in look is used instead", ""},
    {"the style file missing", [](const QString &f) { return QFile::remove(f + "/images/kw.vgstyle"); },
     "style file @images/kw.vgstyle is missing; the built-in style is used instead", ""},
    {"the style file a folder", [](const QString &f) { return ReplaceWithFolder(f + "/images/kw.vgstyle"); },
     "style file @images/kw.vgstyle is a folder; the built-in style is used instead", ""},
    {"the style file not a style sheet",
     [](const QString &f) { return Replace(f + "/images/kw.vgstyle", "QWidget {{ color: #F2F4F7; }\n"); },
     "style file @images/kw.vgstyle is not a style sheet; the built-in style is used instead", ""},
    // A widget's sheet Qt would retry as declarations; the application's not.
    {"the style file two lines of prose",
     [](const QString &f) {
         return Replace(f + "/images/kw.vgstyle", "This file holds the colours of the window.\nEdit it with care.\n");
     },
     "style file @images/kw.vgstyle is not a style sheet; the built-in style is used instead", ""},
    {"the window's back picture random bytes",
     [](const QString &f) { return Replace(f + "/images/0409/background/cfgMainback.png", RandomBytes(2000)); },
     "skin picture @images/0409/background/cfgMainback.png is not a picture; the built-in look is used instead", ""},
    {"the icon missing", [](const QString &f) { return QFile::remove(f + "/images/0409/icons/logo.ico"); },
     "window icon @images/0409/icons/logo.ico is missing; the desktop's icon is used instead",
     "tray icon @images/0409/icons/logo.ico is missing; a plain square is used instead"},
};

// The expected line, "@" standing for the row folder's path and a separator.
QString Expected(const char *says, const QString &folder)
{
    QString text = QString::fromUtf8(says);
    if (text.isEmpty())
        return text;
    return QStringLiteral("hkt75: ") + text.replace(QLatin1Char('@'), folder + QLatin1Char('/'));
}

struct Outcome {
    bool endedByItself = false;
    bool endedBySigterm = false;   // after it ran on
    bool window = false;           // its window came up
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray errors;
};

class ProgramFolderEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pristine.isValid());
        for (const char *name : kProgramFiles)
            ASSERT_TRUE(QFile::copy(kBin + "/" + name, Pristine() + "/" + name)) << name;
        ASSERT_TRUE(CopyTree(kBin + "/images", Pristine() + "/images"));
    }
    void TearDown() override { EndMonitor(); }

    QString Pristine() const { return m_pristine.path(); }

    // A program folder of its own for one row in `session`: the pristine
    // copy's files as hard links (the executable's own path names its
    // folder), the skin copied, since rows change it inside.
    QString RowFolder(const PrivateSession &session)
    {
        const QString folder = session.Root() + QStringLiteral("/prog");
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const char *name : kProgramFiles) {
            const QString from = Pristine() + "/" + name, to = folder + "/" + name;
            if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
                EXPECT_TRUE(QFile::copy(from, to)) << name;
            }
        }
        EXPECT_TRUE(CopyTree(Pristine() + "/images", folder + "/images"));
        return folder;
    }

    static QProcessEnvironment Environment(const PrivateSession &session)
    {
        // No mouse and no sound server: only the start-up counts.
        QProcessEnvironment env = session.Environment(QProcessEnvironment::systemEnvironment(),
                                                      session.Runtime() + QStringLiteral("/no-mouse.sock"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + session.Runtime() + "/no-pulse");
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    // The intact monitor, so that the window starts none from the row's
    // folder (whose lines would mix with the window's).
    void StartMonitor(const PrivateSession &session)
    {
        m_monitor = std::make_unique<QProcess>();
        m_monitor->setProcessEnvironment(Environment(session));
        m_monitor->setProcessChannelMode(QProcess::ForwardedChannels);
        m_monitor->start(kBin + "/HKT75MON", {});
        ASSERT_TRUE(m_monitor->waitForStarted(30000));
        ASSERT_TRUE(
            WaitFor([&] { return bool(FindWindowByClass(QStringLiteral("THKT75MONMAIN"), session.Runtime())); }));
    }
    void EndMonitor()
    {
        if (!m_monitor)
            return;
        ::kill(pid_t(m_monitor->processId()), SIGTERM);
        if (!AwaitEnd(*m_monitor, 30000)) {
            ADD_FAILURE() << "the monitor did not end within 30 s of SIGTERM";
            m_monitor->kill();
        }
        m_monitor->waitForFinished(10000);
        m_monitor.reset();
    }

    // Starts `program` of `folder` and waits until it ends by itself or its
    // window of class `windowClass` (none: only its end counts) is up, then
    // sends SIGTERM; what it did, and everything it wrote on stderr.
    static Outcome Start(const PrivateSession &session, const QString &folder, const QString &program,
                         const QString &windowClass, int ownEndLimitMs)
    {
        QProcess p;
        p.setProcessEnvironment(Environment(session));
        p.start(folder + "/" + program, {});
        Outcome r;
        if (!p.waitForStarted(30000))
            return r;
        // Its end is seen only while waiting for it.
        QDeadlineTimer limit(ownEndLimitMs);
        while (!r.endedByItself && !r.window && !limit.hasExpired()) {
            r.endedByItself = p.waitForFinished(50);
            r.window = !windowClass.isEmpty() && FindWindowByClass(windowClass, session.Runtime());
        }
        if (!r.endedByItself) {
            ::kill(pid_t(p.processId()), SIGTERM);
            r.endedBySigterm = AwaitEnd(p, 30000);
            if (!r.endedBySigterm) {
                p.kill();
                p.waitForFinished(10000);
            }
        }
        r.status = p.exitStatus();
        r.exitCode = p.exitCode();
        r.errors = p.readAllStandardError();
        return r;
    }

    // The module of `program` broken in each way: the program ends at once by
    // itself (a FIFO is never waited on with the session's signals held, a
    // module cut short never touched past its end), exit code 127, and its one
    // line on stderr names the module.
    void ModuleRows(const QString &program)
    {
        const qint64 size = QFileInfo(kBin + "/" + program + "-program.so").size();
        // Keeps the first `keep(whole size)` bytes.
        const auto cut = [](qint64 (*keep)(qint64)) {
            return [keep](const QString &path, qint64 whole) { return Replace(path, Head(path, keep(whole))); };
        };
        const ModuleRow rows[] = {
            {"a FIFO", [](const QString &path, qint64) { return ReplaceWithFifo(path); },
             " is a FIFO, not a program module"},
            {"a folder", [](const QString &path, qint64) { return ReplaceWithFolder(path); },
             " is a folder, not a program module"},
            {"its ELF header alone", cut([](qint64) -> qint64 { return 64; }),
             " is cut short: it has 64 bytes, its headers name bytes up to "},
            {"its first 4 KiB", cut([](qint64) -> qint64 { return 4096; }),
             " is cut short: it has 4096 bytes, its headers name bytes up to "},
            {"its first half", cut([](qint64 whole) { return whole / 2; }), " is cut short: it has "},
            {"all but its last byte", cut([](qint64 whole) { return whole - 1; }), " is cut short: it has "},
            {"empty", [](const QString &path, qint64) { return Replace(path, {}); }, ": file too short"},
        };
        ASSERT_GT(size, 8192);
        for (const ModuleRow &row : rows) {
            SCOPED_TRACE(program.toStdString() + "'s module " + row.name);
            PrivateSession session;
            ASSERT_TRUE(session.IsValid());
            const QString folder = RowFolder(session);
            const QString module = folder + "/" + program + "-program.so";
            ASSERT_TRUE(row.breakIt(module, size));
            // A window that did start would start no monitor from the row's folder.
            if (program == QLatin1String("HKT75"))
                StartMonitor(session);
            const Outcome r = Start(session, folder, program, QString(), 20000);
            EndMonitor();
            EXPECT_TRUE(r.endedByItself)
                << (r.endedBySigterm ? "ran on until SIGTERM" : "ran on, and SIGTERM did not end it");
            EXPECT_EQ(r.status, QProcess::NormalExit) << "ended by a signal";
            EXPECT_EQ(r.exitCode, 127);
            const QString errors = QString::fromLocal8Bit(r.errors).trimmed();
            EXPECT_EQ(errors.count(QLatin1Char('\n')), 0) << "one line: " << errors.toStdString();
            EXPECT_TRUE(errors.startsWith(folder + "/" + program + ": " + module + QString::fromLatin1(row.says)))
                << errors.toStdString();
        }
    }

    // Each row: the program comes up (its window is there), ends in order at
    // SIGTERM, and of what it wrote on stderr exactly the expected line names
    // anything in its folder.
    template <std::size_t N>
    void FileRows(const QString &program, const QString &windowClass, const FileRow (&rows)[N])
    {
        const bool window = program == QLatin1String("HKT75");
        for (const FileRow &row : rows) {
            SCOPED_TRACE(program.toStdString() + ": " + row.name);
            PrivateSession session;
            ASSERT_TRUE(session.IsValid());
            const QString folder = RowFolder(session);
            ASSERT_TRUE(row.breakIt(folder));
            if (window)
                StartMonitor(session);
            const Outcome r = Start(session, folder, program, windowClass, 30000);
            EndMonitor();
            // A row may have taken the skin folder's permissions away.
            const QFileInfo images(folder + "/images");
            if (images.isDir() && !images.isSymLink())
                QFile::setPermissions(images.filePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            EXPECT_TRUE(r.window) << "its window did not come up";
            EXPECT_FALSE(r.endedByItself) << "ended by itself with " << r.exitCode << ": " << r.errors.toStdString();
            EXPECT_TRUE(r.endedBySigterm);
            EXPECT_EQ(r.status, QProcess::NormalExit);
            EXPECT_EQ(r.exitCode, 0);
            const QString expected = Expected(window ? row.windowSays : row.monitorSays, folder);
            const QStringList said = LinesNaming(r.errors, folder);
            // Qt's own line about a style sheet names no file.
            EXPECT_FALSE(r.errors.contains("Could not parse")) << r.errors.toStdString();
            // The windows spell a skin folder in more than one case
            // ("Buttons", "buttons"); the line names it as first asked for.
            EXPECT_TRUE(expected.isEmpty() ? said.isEmpty()
                                           : said.size() == 1 && said[0].compare(expected, Qt::CaseInsensitive) == 0)
                << "expected: " << expected.toStdString() << "\nstderr:\n" << r.errors.toStdString();
            if (HasFailure())
                return;
        }
    }

    QTemporaryDir m_pristine{QDir::tempPath() + QStringLiteral("/hkt-folder-XXXXXX")};
    std::unique_ptr<QProcess> m_monitor;
};

} // namespace

TEST_F(ProgramFolderEndToEnd, TheWindowsModuleBrokenEndsTheWindowAtOnceWithOneLineNamingIt)
{
    ModuleRows(QStringLiteral("HKT75"));
}

TEST_F(ProgramFolderEndToEnd, TheMonitorsModuleBrokenEndsTheMonitorAtOnceWithOneLineNamingIt)
{
    ModuleRows(QStringLiteral("HKT75MON"));
}

TEST_F(ProgramFolderEndToEnd, AConfigOrSkinFileTheWindowCannotUseIsSaidOnceAndTheWindowComesUp)
{
    FileRows(QStringLiteral("HKT75"), QStringLiteral("THKT75CFGMAIN"), kFileRows);
}

TEST_F(ProgramFolderEndToEnd, AConfigOrSkinFileTheMonitorCannotUseIsSaidOnceAndTheMonitorComesUp)
{
    FileRows(QStringLiteral("HKT75MON"), QStringLiteral("THKT75MONMAIN"), kFileRows);
}

namespace {

// The processes running `exe` (by the path they were started from).
std::vector<pid_t> ProcessesOf(const QString &exe)
{
    std::vector<pid_t> found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t id = pid_t(pid.toInt(&number));
        if (number && QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget() == exe)
            found.push_back(id);
    }
    return found;
}

// Gone, or ended and waiting for its parent to collect it.
bool Ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace

// The window starts the monitor from its own folder when none runs; the
// monitor meets the same broken file at once, and the window has told it
// that the line was said: the suite's start says it once. (A monitor
// started alone says it itself: the rows above.)
TEST_F(ProgramFolderEndToEnd, ALineTheWindowSaidIsNotSaidAgainByTheMonitorItStarts)
{
    int rows = 0;
    for (const FileRow &row : kFileRows) {
        if (*row.windowSays == '\0' || std::strcmp(row.windowSays, row.monitorSays) != 0)
            continue;
        ++rows;
        SCOPED_TRACE(row.name);
        PrivateSession session;
        ASSERT_TRUE(session.IsValid());
        const QString folder = RowFolder(session);
        ASSERT_TRUE(row.breakIt(folder));
        QProcess window;
        window.setProcessEnvironment(Environment(session));
        window.start(folder + "/HKT75", {});
        ASSERT_TRUE(window.waitForStarted(30000));
        // The monitor the window started (its stderr is the window's) is up:
        // it has read config.ini and its skin before it registered.
        const bool monitorUp =
            WaitFor([&] { return bool(FindWindowByClass(QStringLiteral("THKT75MONMAIN"), session.Runtime())); });
        const std::vector<pid_t> monitors = ProcessesOf(folder + "/HKT75MON");
        for (const pid_t pid : monitors)
            ::kill(pid, SIGTERM);
        const bool monitorsEnded =
            WaitFor([&] { return std::all_of(monitors.begin(), monitors.end(), [](pid_t pid) { return Ended(pid); }); });
        ::kill(pid_t(window.processId()), SIGTERM);
        if (!window.waitForFinished(30000))
            window.kill();
        window.waitForFinished(10000);
        ASSERT_TRUE(monitorUp) << "the window started no monitor";
        EXPECT_EQ(monitors.size(), 1u);
        EXPECT_TRUE(monitorsEnded);
        const QString expected = Expected(row.windowSays, folder);
        const QByteArray errors = window.readAllStandardError();
        const QStringList said = LinesNaming(errors, folder);
        EXPECT_TRUE(said.size() == 1 && said[0].compare(expected, Qt::CaseInsensitive) == 0)
            << "expected once: " << expected.toStdString() << "\nstderr:\n" << errors.toStdString();
        if (HasFailure())
            return;
    }
    EXPECT_GE(rows, 8);
}

// Files this user may not read: root reads them all.
TEST_F(ProgramFolderEndToEnd, AConfigOrSkinFileThatMayNotBeReadIsSaidOnceAndTheProgramsComeUp)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may read every file";
    const FileRow rows[] = {
        {"config.ini not readable",
         [](const QString &f) {
             // Its own file, not the pristine copy's.
             return Replace(f + "/config.ini", Head(f + "/config.ini", 1 << 20))
                 && QFile::setPermissions(f + "/config.ini", {});
         },
         "@config.ini cannot be read (Permission denied); the default settings are used instead",
         "@config.ini cannot be read (Permission denied); the default settings are used instead"},
        {"the skin folder not searchable",
         [](const QString &f) { return QFile::setPermissions(f + "/images", QFile::ReadOwner); },
         "skin folder @images cannot be read; the built-in look is used instead",
         "skin folder @images cannot be read; the built-in look is used instead"},
    };
    FileRows(QStringLiteral("HKT75"), QStringLiteral("THKT75CFGMAIN"), rows);
    FileRows(QStringLiteral("HKT75MON"), QStringLiteral("THKT75MONMAIN"), rows);
}
