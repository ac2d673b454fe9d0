#include "platform/DeviceTransferLock.h"

#include "platform/Paths.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace hkt::platform {

namespace {

// Counts the forks this process came out of: a child made by fork gets a copy
// of the parent's open folder, and so shares its lock, until it opens its own.
std::atomic<std::uint64_t> g_forks{0};
const int g_forkWatch = ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1); });

// This thread's descriptor of the runtime folder, kept once checked. A run
// takes it as it is while the path still leads to that same folder, still
// private (one lstat): only a folder made again, or the runtime folder moved,
// costs the full check and a new descriptor.
struct FolderHandle {
    int fd = -1;
    // The turn file in the folder (see Take), -1 when there is none to use.
    int turn = -1;
    bool turnTried = false;
    std::uint64_t forks = 0;
    QByteArray inputs;  // what the path was made of (RuntimeFolderPathInputs)
    QByteArray native;  // the folder, without a trailing separator
    dev_t dev = 0;
    ino_t ino = 0;
    uid_t uid = 0;

    FolderHandle() = default;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    ~FolderHandle() { Close(); }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        if (turn >= 0)
            ::close(turn);
        fd = turn = -1;
        turnTried = false;
    }
};

struct RunState {
    FolderHandle folder;
    int depth = 0;      // runs open in this thread
    bool held = false;  // the outermost run holds the lock
    DeviceTransferRun *outermost = nullptr;
};

thread_local RunState t_state;

std::atomic<std::uint64_t> g_waits{0};
std::atomic<std::uint64_t> g_waitsInVain{0};

bool StillThere(const FolderHandle &f, const QByteArray &inputs)
{
    if (f.fd < 0 || f.forks != g_forks.load() || f.inputs != inputs)
        return false;
    struct stat st {};
    return ::lstat(f.native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == f.dev &&
           st.st_ino == f.ino && st.st_uid == f.uid && (st.st_mode & 07777) == 0700;
}

// The descriptor to lock, -1 when the runtime folder is refused or unusable.
int FolderDescriptor()
{
    Q_UNUSED(g_forkWatch);
    FolderHandle &f = t_state.folder;
    const QByteArray inputs = RuntimeFolderPathInputs();
    if (StillThere(f, inputs))
        return f.fd;
    f.Close();
    // Made when missing; a symlink, a file, another user's folder or one
    // open to others is refused.
    const PrivateFolder checked = OpenRuntimeFolder();
    if (!checked)
        return -1;
    QString folder = checked.path;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);  // "link/" would be followed even with O_NOFOLLOW
    const QByteArray native = QFile::encodeName(folder);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // What was checked by name is checked again through the descriptor: the
    // folder may have been swapped in between.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
        ::close(fd);
        return -1;
    }
    f.fd = fd;
    f.forks = g_forks.load();
    f.inputs = inputs;
    f.native = native;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.uid = st.st_uid;
    return fd;
}

// The turn file of the folder `f` holds open, -1 when it cannot be used (a
// link, a folder or another user's file planted at its name is never
// followed or locked: the runs then go without turns). Opened through the
// folder's own descriptor, once per folder.
int TurnDescriptor(FolderHandle &f)
{
    if (f.turnTried)
        return f.turn;
    f.turnTried = true;
    int fd;
    do {
        fd = ::openat(f.fd, "transfer.turn", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    f.turn = fd;
    return fd;
}

bool TryLock(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

enum class Taken { Held, WaitedInVain, NotLocked };

// Polls `fd` until it is locked or `limit` has expired. Polled rather than
// blocking: a holder that never lets go (stopped by a signal mid-run) must
// not stop this program with it.
Taken Await(int fd, const QDeadlineTimer &limit, bool &waited)
{
    if (TryLock(fd))
        return Taken::Held;
    if (errno != EWOULDBLOCK)
        return Taken::NotLocked;
    if (!waited)
        g_waits.fetch_add(1, std::memory_order_relaxed);
    waited = true;
    for (;;) {
        if (limit.hasExpired())
            return Taken::WaitedInVain;
        const timespec pause{0, 200 * 1000};
        ::nanosleep(&pause, nullptr);
        if (TryLock(fd))
            return Taken::Held;
        if (errno != EWOULDBLOCK)
            return Taken::NotLocked;
    }
}

struct Outcome {
    bool held = false;          // the lock is this run's
    bool waitedInVain = false;  // a wait, for the turn or for the lock, ran out
};

// Takes the lock for this thread's outermost run, waiting up to `wait`, or
// only trying (the turn, then the lock) when `mayWait` is false.
//
// Runs take turns: a run first takes the folder's turn, then the lock, and
// gives the turn back. One that has to wait for the lock holds the turn
// meanwhile, so a holder that ends its run cannot take the lock again before
// it: the waiting run gets the lock when the holder's run ends, however soon
// the holder starts the next one. Without turns a program making run after
// run (a read after a read) let the other in only when a poll of the other's
// fell between two runs, and on a busy machine, whose pollers wake late, the
// other's wait ran out while the mouse was not held at all.
//
// A turn that cannot be had for the whole wait (its holder was stopped while
// it waited) is a wait in vain like a lock that cannot be had: the run has
// had its one wait and the user is told, though the lock, free by then, is
// taken as ever.
Outcome Take(std::chrono::milliseconds wait, bool mayWait)
{
    const int fd = FolderDescriptor();
    if (fd < 0)
        return {};
    const int turn = TurnDescriptor(t_state.folder);
    const QDeadlineTimer limit(wait);
    bool waited = false;
    const auto get = [&](int which) {
        if (mayWait)
            return Await(which, limit, waited);
        return TryLock(which) ? Taken::Held : Taken::NotLocked;
    };
    const Taken turnTaken = turn >= 0 ? get(turn) : Taken::NotLocked;
    const Taken taken = get(fd);
    if (turnTaken == Taken::Held)
        ::flock(turn, LOCK_UN);
    const bool inVain = turnTaken == Taken::WaitedInVain || taken == Taken::WaitedInVain;
    if (inVain)
        g_waitsInVain.fetch_add(1, std::memory_order_relaxed);
    return {taken == Taken::Held, inVain};
}

void Release()
{
    // Unlocked, not closed: the descriptor serves the next run.
    if (t_state.held)
        ::flock(t_state.folder.fd, LOCK_UN);
    t_state.held = false;
}

} // namespace

DeviceTransferRun::DeviceTransferRun(std::chrono::milliseconds wait) : m_wait(wait)
{
    if (t_state.depth++ > 0)
        return;  // rides on the outermost run
    m_outermost = true;
    t_state.outermost = this;
    const Outcome taken = Take(wait, true);
    t_state.held = taken.held;
    m_waitedInVain = taken.waitedInVain;
}

DeviceTransferRun::~DeviceTransferRun()
{
    if (m_outermost) {
        Release();
        t_state.outermost = nullptr;
    }
    --t_state.depth;
}

bool DeviceTransferRun::Held() const
{
    return t_state.depth > 0 && t_state.held;
}

bool DeviceTransferRun::WaitedInVain() const
{
    if (m_outermost)
        return m_waitedInVain;
    return t_state.outermost && t_state.outermost->m_waitedInVain;
}

std::uint64_t DeviceTransferRun::Waits()
{
    return g_waits.load(std::memory_order_relaxed);
}

std::uint64_t DeviceTransferRun::WaitsInVain()
{
    return g_waitsInVain.load(std::memory_order_relaxed);
}

DeviceTransferPause::DeviceTransferPause()
{
    if (t_state.depth == 0 || !t_state.outermost)
        return;
    m_depth = t_state.depth;
    m_held = t_state.held;
    m_run = t_state.outermost;
    Release();
    t_state.depth = 0;
    t_state.outermost = nullptr;
}

DeviceTransferPause::~DeviceTransferPause()
{
    if (m_depth == 0)
        return;
    t_state.depth = m_depth;
    t_state.outermost = m_run;
    // A run that has had its one wait only tries; one that had no lock to
    // take (no usable runtime folder) takes none.
    if (!m_held && !m_run->m_waitedInVain)
        return;
    const Outcome taken = Take(m_run->m_wait, !m_run->m_waitedInVain);
    t_state.held = taken.held;
    if (taken.waitedInVain)
        m_run->m_waitedInVain = true;
}

} // namespace hkt::platform
