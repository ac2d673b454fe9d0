#pragma once
// Waiting for a started program to end. When the wait runs out, the program's
// thread stacks go to the test's output before the caller fails, so a program
// that did not end when asked shows where it waits (a row that fails only on
// a loaded machine is otherwise not seen again).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/types.h>

namespace hkt::testfixtures {

// The thread stacks of the running process `pid` (gdb; eu-stack when there is
// no gdb), or why there are none.
inline QByteArray ThreadStacks(qint64 pid)
{
    QString tool = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    QStringList args{QStringLiteral("-batch"), QStringLiteral("-nx"),
                     QStringLiteral("-ex"), QStringLiteral("set debuginfod enabled off"),
                     QStringLiteral("-ex"), QStringLiteral("thread apply all bt"),
                     QStringLiteral("-p"), QString::number(pid)};
    if (tool.isEmpty()) {
        tool = QStandardPaths::findExecutable(QStringLiteral("eu-stack"));
        args = {QStringLiteral("-p"), QString::number(pid)};
    }
    if (tool.isEmpty())
        return "neither gdb nor eu-stack is installed\n";
    QProcess debugger;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DEBUGINFOD_URLS"));
    debugger.setProcessEnvironment(env);
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start(tool, args);
    // A loaded machine takes a while to read the debug information.
    if (!debugger.waitForFinished(120000)) {
        debugger.kill();
        debugger.waitForFinished();
        return debugger.readAll() + "\n(" + tool.toLocal8Bit() + " did not end within 120 s)\n";
    }
    return debugger.readAll();
}

// The process `pid`'s name and state as the kernel has them.
inline QByteArray ProcessStatus(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) ? stat.readAll().trimmed() : QByteArray("(gone)");
}

// Writes `pid`'s thread stacks to standard error under a line saying what
// was waited for.
inline void PrintThreadStacks(qint64 pid, const QString &what)
{
    // Its state before the debugger attaches: a stopped process (T) runs on
    // once the debugger lets it go.
    const QByteArray before = ProcessStatus(pid);
    const QByteArray stacks = ThreadStacks(pid);
    std::fprintf(stderr, "==== %s (pid %lld: %s); its threads:\n%s==== end of pid %lld's threads\n",
                 what.toLocal8Bit().constData(), static_cast<long long>(pid), before.constData(),
                 stacks.constData(), static_cast<long long>(pid));
    std::fflush(stderr);
}

// Waits up to `limitMs` for `p` to end: true when it has. When it has not,
// its thread stacks are printed first (it is left running: the caller kills
// it or fails).
inline bool AwaitEnd(QProcess &p, int limitMs)
{
    if (p.state() == QProcess::NotRunning || p.waitForFinished(limitMs))
        return true;
    if (p.state() == QProcess::NotRunning)
        return true;
    PrintThreadStacks(p.processId(), p.program() + QStringLiteral(" did not end within %1 ms").arg(limitMs));
    return false;
}

// True once `pid` has ended: gone, or a zombie nobody has reaped yet.
inline bool Ended(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    // "pid (comm) S ...": the state follows the last parenthesis.
    const QByteArray stat = ProcessStatus(pid);
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}

// The same for a process this test did not start (it is not our child):
// true once `pid` has ended.
inline bool AwaitEnd(pid_t pid, int limitMs)
{
    QDeadlineTimer limit(limitMs);
    while (!Ended(pid)) {
        if (limit.hasExpired()) {
            PrintThreadStacks(pid, QStringLiteral("process %1 did not end within %2 ms").arg(pid).arg(limitMs));
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

} // namespace hkt::testfixtures
