#pragma once
// Another program stopped while it waits for the device transfer lock (a
// debugger, Ctrl-Z on a terminal start, a frozen session): it holds the runs'
// turn for good, and the lock is free. Made with two peers: one holds the
// lock, the other's run waits for it (holding the turn) and is stopped, then
// the holder lets go. The stopped peer is continued at the end, and reaped.
#include "peer/PeerProcess.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

class StoppedTurnHolder {
public:
    // `root` is the peers' XDG_RUNTIME_DIR, `folder` the runtime folder the
    // programs lock under it.
    StoppedTurnHolder(const QString &root, const QString &folder)
        : m_holder(root, {QStringLiteral("TTransferPeer"), QStringLiteral("--lock")}),
          m_waiter(root, {QStringLiteral("TTransferWaiter"), QStringLiteral("--lock")})
    {
        if (m_holder.NextLine() != QLatin1String("locked") || m_waiter.NextLine() != QLatin1String("locked")) {
            ADD_FAILURE() << "the peers did not start";
            return;
        }
        m_holder.Command(QStringLiteral("take 60000"));
        if (m_holder.NextLine() != QLatin1String("held")) {
            ADD_FAILURE() << "the holder did not get the lock";
            return;
        }
        m_waiter.Command(QStringLiteral("take 60000"));
        if (!Await([&] { return TurnTaken(folder); })) {
            ADD_FAILURE() << "the waiter never held the turn";
            return;
        }
        m_pid = pid_t(m_waiter.Process().processId());
        if (::kill(m_pid, SIGSTOP) != 0 || !Await([&] { return Stopped(); })) {
            ADD_FAILURE() << "the waiter was not stopped";
            return;
        }
        m_holder.Command(QStringLiteral("release"));
        if (m_holder.NextLine() != QLatin1String("released")) {
            ADD_FAILURE() << "the holder did not let go";
            return;
        }
        m_ready = true;
    }
    ~StoppedTurnHolder()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        // The peers' own ends kill and reap them.
    }
    StoppedTurnHolder(const StoppedTurnHolder &) = delete;
    StoppedTurnHolder &operator=(const StoppedTurnHolder &) = delete;

    bool Ready() const { return m_ready; }
    // The peer that held the lock, released now; it takes it again on command.
    PeerProcess &Holder() { return m_holder; }

private:
    template <typename Pred>
    static bool Await(Pred done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Someone holds the turn file. (Found free, it is let go at once.)
    static bool TurnTaken(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/transfer.turn"));
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return taken;
    }
    bool Stopped() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && end + 2 < line.size() && line[end + 2] == 'T';
    }

    PeerProcess m_holder;
    PeerProcess m_waiter;
    pid_t m_pid = -1;
    bool m_ready = false;
};
