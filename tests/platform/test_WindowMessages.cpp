/*
 * Tests the layer that lets windows in separate processes exchange posts and sends over Unix
 * stream sockets kept in a private folder under a per-test root. MakeWindow registers an
 * in-process MessageWindow whose handler logs each message, together with whether it ran inside a
 * blocking send's wait. StartPeer launches a helper process that prints "ready" and then follows
 * scripted per-message actions or line commands. Posts and non-blocking send results only arrive
 * through the Qt event loop, so the tests drive it with SpinUntil and SpinBriefly. They check
 * ordering, nested and crossed sends, timeouts, deferred replies, malformed input, peer
 * credentials and stale socket files.
 */
#include "platform/WindowMessages.h"

#include "peer/PeerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace hkt::platform;
using namespace std::chrono_literals;

namespace {

// One delivery as seen by a handler; the defaulted == lets EXPECT_EQ compare whole records,
// including the send-wait flag.
struct Received {
    std::uint32_t message;
    std::int64_t wParam;
    std::int64_t lParam;
    // Value of InsideSendWait() at the moment the handler ran, which tells a delivery made inside
    // a blocking send apart from one made by the event loop.
    bool duringSend;
    bool operator==(const Received &) const = default;
};

// Runs the event loop until pred holds (a bound against hangs, not a timing check).
bool SpinUntil(const std::function<bool()> &pred)
{
    // The 20-second bound only stops a broken test from hanging; WaitForMoreEvents sleeps up to 50
    // ms per round instead of busy-looping.
    QDeadlineTimer limit(20000);
    while (!pred() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Checked once more after the loop so a predicate that became true in the last round still
    // counts as success.
    return pred();
}

// Runs the loop for about 200 ms whatever happens, giving late or duplicate deliveries time to
// show up before a test asserts that a count has stayed the same.
void SpinBriefly()
{
    QDeadlineTimer limit(200);
    while (!limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// Each test gets its own temporary root, and every API call takes it, so sockets from different
// tests never meet.
class WindowMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path();
    }

    // A registered window of this process that records what reaches it.
    std::unique_ptr<MessageWindow> MakeWindow(const QString &cls, std::vector<Received> &log,
                                              std::int64_t result = 77)
    {
        // The handler captures log by reference, so the vector must outlive the window. Each send
        // to this window gets back result, which is 77 unless the caller gives another value.
        auto w = std::make_unique<MessageWindow>(cls, m_root);
        w->SetHandler([&log, result](std::uint32_t m, std::int64_t wp, std::int64_t lp) {
            log.push_back({m, wp, lp, InsideSendWait()});
            return result;
        });
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(w->Register());
        return w;
    }

    // The socket file is named after the window class inside the message folder; tests rely on
    // this to connect raw clients or plant fake sockets.
    QString SocketPath(const QString &cls) const { return QDir(MessageFolder(m_root)).filePath(cls); }

    // Connects a raw client to a window's socket.
    int RawConnect(const QString &cls) const
    {
        // Zero-initialised, so the path copied without its terminator still ends in NUL inside
        // sun_path.
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(SocketPath(cls));
        std::memcpy(addr.sun_path, p.constData(), p.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(fd);
            // A failed connect closes the descriptor and returns -1, which callers check with
            // ASSERT_GE.
            return -1;
        }
        return fd;
    }

    std::unique_ptr<PeerProcess> StartPeer(const QStringList &args)
    {
        auto peer = std::make_unique<PeerProcess>(m_root, args);
        // Waits for the peer's "ready" line, so the test looks the peer's window up only after the
        // peer reports it is set up.
        EXPECT_EQ(peer->NextLine(), QStringLiteral("ready"));
        return peer;
    }

    // Removed with its contents when the fixture is destroyed, taking every socket of the test
    // with it.
    QTemporaryDir m_dir;
    QString m_root;
};

} // namespace

// Worked bytes: 7040 is 0x1B80, stored low byte first as 0x80, 0x1B. An lParam of -1 becomes eight
// 0xFF bytes, and result 0x0102030405060708 appears reversed. The decode must reproduce every
// field.
TEST(MessageFrame, EncodesFixedLittleEndianLayout)
{
    const auto bytes = EncodeMessageFrame({MessageKind::Send, 7040, 2, -1, 0x0102030405060708});
    const std::uint8_t expected[kMessageFrameSize] = {
        0x48, 0x4B, 0x54, 0x4D, 0x02, 0, 0, 0, 0x80, 0x1B, 0, 0, 0, 0, 0, 0,          // magic, kind, 7040, reserved
        2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,       // wParam 2, lParam -1
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};                              // result
    EXPECT_EQ(std::memcmp(bytes.data(), expected, kMessageFrameSize), 0);
    const auto back = DecodeMessageFrame(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, MessageKind::Send);
    EXPECT_EQ(back->message, 7040u);
    EXPECT_EQ(back->wParam, 2);
    EXPECT_EQ(back->lParam, -1);
    EXPECT_EQ(back->result, 0x0102030405060708);
}

TEST(MessageFrame, RejectsMalformedFrames)
{
    // Each case corrupts one byte of a valid post frame. Kinds 0 and 4 lie outside the accepted
    // kinds, and byte 13 falls in the reserved bytes, which must be zero.
    const auto good = EncodeMessageFrame({MessageKind::Post, 7036, 0, 0, 0});
    struct Case {
        const char *what;
        std::size_t offset;
        std::uint8_t value;
    } cases[] = {{"magic", 0, 0x00}, {"kind 0", 4, 0}, {"kind 4", 4, 4}, {"reserved", 13, 1}};
    for (const Case &c : cases) {
        auto bad = good;
        bad[c.offset] = c.value;
        EXPECT_FALSE(DecodeMessageFrame(bad)) << c.what;
    }
    // One byte short and one byte long are both rejected, so decoding requires the exact frame
    // size.
    EXPECT_FALSE(DecodeMessageFrame(std::span(good.data(), kMessageFrameSize - 1)));
    std::vector<std::uint8_t> longer(good.begin(), good.end());
    longer.push_back(0);
    EXPECT_FALSE(DecodeMessageFrame(longer));
}

// The folder must give no read access to group or others. After chmod 0755, MessageFolder refuses
// it by returning an empty path, and lookups through it find nothing.
TEST_F(WindowMessagesTest, FolderIsPrivateAndRefusedWhenOpenToOthers)
{
    const QString folder = MessageFolder(m_root);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_TRUE(MessageFolder(m_root).isEmpty());
    EXPECT_FALSE(FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), m_root));
}

TEST_F(WindowMessagesTest, MessageToAbsentWindowIsLostAtOnce)
{
    EXPECT_FALSE(FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), m_root));
    // A default handle and a handle to a socket path that does not exist both fail at once: the
    // post returns false and the send returns no result, without waiting for a timeout.
    const WindowHandle none;
    EXPECT_FALSE(PostWindowMessage(none, 7036, 0, 0));
    EXPECT_FALSE(SendWindowMessage(none, 7040, 1, 0));
    // A handle that went stale behaves the same.
    const WindowHandle gone{SocketPath(QStringLiteral("THKT75CFGMAIN"))};
    EXPECT_FALSE(PostWindowMessage(gone, 7036, 0, 0));
    EXPECT_FALSE(SendWindowMessage(gone, 7040, 1, 0));
}

// Even a send within one process runs the handler while the sender waits, which is why the logged
// flag is true.
TEST_F(WindowMessagesTest, SendReturnsTheReceiversResult)
{
    std::vector<Received> log;
    auto w = MakeWindow(QStringLiteral("TWINA"), log, 1234);
    const auto r = SendWindowMessage(FindWindowByClass(QStringLiteral("TWINA"), m_root), 7035, 1, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 1234);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (Received{7035, 1, 4, true}));
}

TEST_F(WindowMessagesTest, SendAcrossProcessesAndNestedSendBack)
{
    // The peer answers 7040 by sending 7035 back to us first, as the
    // configuration program does when the monitor asks it to switch profile.
    std::vector<Received> log;
    auto mon = MakeWindow(QStringLiteral("TMON"), log, 55);
    // The "w" in the script is replaced by the incoming wParam, which is why the nested message
    // carries lParam 3. Our window must handle that nested send while blocked in its own send, or
    // both processes would wait on each other.
    auto peer = StartPeer({QStringLiteral("TCFG"), QStringLiteral("--on"),
                           QStringLiteral("7040=send:TMON:7035:1:w")});
    const auto r = SendWindowMessage(FindWindowByClass(QStringLiteral("TCFG"), m_root), 7040, 3, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 55); // the peer returns what its nested send got
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (Received{7035, 1, 3, true}));
    EXPECT_EQ(peer->NextLine(), QStringLiteral("recv 7040 3 0"));
}

// Posts that arrive while a blocking send waits are held until the wait ends. The log holds only
// the send when SendWindowMessage returns, and the post comes later from the loop with the flag
// false.
TEST_F(WindowMessagesTest, PostsArrivingDuringASendWaitUntilItEnds)
{
    std::vector<Received> log;
    auto mon = MakeWindow(QStringLiteral("TMON"), log);
    // The post leaves the peer before its send; still the send is handled
    // inside our wait and the post only afterwards, from the event loop.
    auto peer = StartPeer({QStringLiteral("TCFG"), QStringLiteral("--on"),
                           QStringLiteral("7040=post:TMON:7036:5:6,send:TMON:7035:1:2")});
    ASSERT_TRUE(SendWindowMessage(FindWindowByClass(QStringLiteral("TCFG"), m_root), 7040, 0, 0));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, 7035u);
    ASSERT_TRUE(SpinUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log[1], (Received{7036, 5, 6, false}));
}

TEST_F(WindowMessagesTest, PostsKeepTheirOrder)
{
    std::vector<Received> log;
    auto w = MakeWindow(QStringLiteral("TWINA"), log);
    auto peer = StartPeer({QStringLiteral("TCFG")});
    // Forty posts with distinct numbers and wParam values. Each one is acknowledged before
    // spinning, so all are already queued, and the log must list them 7000..7039 in order.
    for (int i = 0; i < 40; ++i)
        peer->Command(QStringLiteral("post TWINA %1 %2 0").arg(7000 + i).arg(i));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(peer->NextLine(), QStringLiteral("posted 1"));
    ASSERT_TRUE(SpinUntil([&] { return log.size() == 40; }));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(log[i], (Received{static_cast<std::uint32_t>(7000 + i), i, 0, false}));
}

TEST_F(WindowMessagesTest, CrossedSendsBothFinish)
{
    std::vector<Received> log;
    auto mon = MakeWindow(QStringLiteral("TMON"), log, 9);
    auto peer = StartPeer({QStringLiteral("TCFG")});
    // The peer sends to us and blocks. We then send to it without first serving its message, so
    // each side's wait must handle the other's incoming send for both to finish.
    peer->Command(QStringLiteral("send TMON 7100 1 2"));
    // The peer now waits for us while we, without serving it first, send to it.
    ASSERT_EQ(peer->NextLine(), QStringLiteral("sending"));
    const auto r = SendWindowMessage(FindWindowByClass(QStringLiteral("TCFG"), m_root), 7200, 4, 5);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 45);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (Received{7100, 1, 2, true}));
    // The peer's "recv" and "result" lines may come in either order, so they are sorted before
    // comparing.
    QStringList lines{peer->NextLine(), peer->NextLine()};
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("recv 7200 4 5"), QStringLiteral("result 9")}));
}

TEST_F(WindowMessagesTest, SendToAPeerThatDoesNotAnswerGivesUp)
{
    // A socket that takes connections into its backlog but never reads them.
    const QString path = QDir(MessageFolder(m_root)).filePath(QStringLiteral("THANG"));
    // A socket that listens but never accepts: a connect completes into its backlog of 8, but
    // nothing is ever read, so the 300 ms send must give up with no result.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, QFile::encodeName(path).constData(), QFile::encodeName(path).size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    const WindowHandle hang = FindWindowByClass(QStringLiteral("THANG"), m_root);
    ASSERT_TRUE(hang);
    EXPECT_FALSE(SendWindowMessage(hang, 7040, 1, 0, 300ms));
    ::close(fd);

    // A peer whose handler is busy far longer than the sender waits.
    auto peer = StartPeer({QStringLiteral("TCFG"), QStringLiteral("--on"), QStringLiteral("7040=sleep:5000")});
    // The handler sleeps for 5000 ms, much longer than the 300 ms limit. Afterwards InsideSendWait
    // must be false, showing that a timed-out send leaves the wait state cleared.
    EXPECT_FALSE(SendWindowMessage(FindWindowByClass(QStringLiteral("TCFG"), m_root), 7040, 1, 0, 300ms));
    EXPECT_FALSE(InsideSendWait());
}

TEST_F(WindowMessagesTest, ASendThatDoesNotWaitGetsItsResultThroughTheEventLoop)
{
    // The peer answers by sending back to us first, as the configuration
    // program answers a switch: our window handles that from the loop too.
    std::vector<Received> log;
    auto mon = MakeWindow(QStringLiteral("TMON"), log, 55);
    auto peer = StartPeer({QStringLiteral("TCFG"), QStringLiteral("--on"),
                           QStringLiteral("7040=send:TMON:7035:1:w")});
    std::vector<std::optional<std::int64_t>> results;
    // The callback must not run inside the constructor, even when the answer could be ready. The
    // nested 7035 is handled from the loop, so its flag is false.
    AsyncWindowSend send(FindWindowByClass(QStringLiteral("TCFG"), m_root), 7040, 3, 0,
                         [&](std::optional<std::int64_t> r) { results.push_back(r); });
    EXPECT_TRUE(results.empty()); // never inside the call
    ASSERT_TRUE(SpinUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, (std::vector<std::optional<std::int64_t>>{55}));
    EXPECT_TRUE(send.Finished());
    EXPECT_FALSE(send.TimedOut());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (Received{7035, 1, 3, false})); // from the loop, not a send's wait
    EXPECT_EQ(peer->NextLine(), QStringLiteral("recv 7040 3 0"));
}

TEST_F(WindowMessagesTest, ASendThatDoesNotWaitReportsLossAndSilenceThroughTheEventLoop)
{
    // No window: lost, said from the loop.
    std::vector<std::optional<std::int64_t>> results;
    {
        // Scoped so this sender is destroyed before the next part. Even a send to a missing window
        // reports its loss through the loop, not synchronously.
        AsyncWindowSend lost(WindowHandle{SocketPath(QStringLiteral("TNONE"))}, 7040, 1, 0,
                             [&](std::optional<std::int64_t> r) { results.push_back(r); });
        EXPECT_TRUE(results.empty());
        ASSERT_TRUE(SpinUntil([&] { return !results.empty(); }));
        EXPECT_EQ(results, (std::vector<std::optional<std::int64_t>>{std::nullopt}));
    }

    // A receiver busier than the timeout: silence first, then its answer.
    auto peer = StartPeer({QStringLiteral("TCFG"), QStringLiteral("--on"),
                           QStringLiteral("7040=sleep:1500,result:9")});
    results.clear();
    int timeouts = 0;
    // The 100 ms timeout fires the second callback exactly once, but the send stays open, so the
    // answer of 9 still arrives after the peer's 1500 ms sleep.
    AsyncWindowSend slow(FindWindowByClass(QStringLiteral("TCFG"), m_root), 7040, 1, 0,
                         [&](std::optional<std::int64_t> r) { results.push_back(r); }, [&] { ++timeouts; },
                         100ms);
    ASSERT_TRUE(SpinUntil([&] { return !results.empty(); }));
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(slow.TimedOut());
    EXPECT_EQ(results, (std::vector<std::optional<std::int64_t>>{9}));

    // A receiver that goes away without answering: lost.
    auto dying = StartPeer({QStringLiteral("TDIE"), QStringLiteral("--on"), QStringLiteral("7040=sleep:60000")});
    results.clear();
    AsyncWindowSend gone(FindWindowByClass(QStringLiteral("TDIE"), m_root), 7040, 1, 0,
                         [&](std::optional<std::int64_t> r) { results.push_back(r); });
    // Waiting for "recv" ensures the peer holds the message when it is killed. Its closed
    // connection must then end the send as lost.
    EXPECT_EQ(dying->NextLine(), QStringLiteral("recv 7040 1 0"));
    dying.reset();
    ASSERT_TRUE(SpinUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, (std::vector<std::optional<std::int64_t>>{std::nullopt}));
    EXPECT_FALSE(InsideSendWait());
}

TEST_F(WindowMessagesTest, ASendIsHandledAfterThePostsThatReachedTheWindowBeforeIt)
{
    std::vector<Received> log;
    auto w = MakeWindow(QStringLiteral("TWINA"), log);
    auto peer = StartPeer({QStringLiteral("TCFG")});
    peer->Command(QStringLiteral("post TWINA 7043 8 0"));
    peer->Command(QStringLiteral("send TWINA 7040 3 0"));
    ASSERT_EQ(peer->NextLine(), QStringLiteral("posted 1"));
    ASSERT_EQ(peer->NextLine(), QStringLiteral("sending"));
    // Both are with the window before it looks (the send's frame follows
    // "sending" at once), so one round of the loop sees them together.
    QThread::msleep(300);
    ASSERT_TRUE(SpinUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log[0], (Received{7043, 8, 0, false}));
    EXPECT_EQ(log[1], (Received{7040, 3, 0, false}));
    EXPECT_EQ(peer->NextLine(), QStringLiteral("result 77"));
}

// A handler may answer a send later: the sender (waiting or not) gets the
// result given then, and a reply dropped unanswered tells it the message was
// lost. A post has no reply to take.
TEST_F(WindowMessagesTest, AReplyTakenForLaterReachesTheSenderWhenGiven)
{
    std::vector<Received> log;
    auto w = MakeWindow(QStringLiteral("TWINA"), log);
    std::vector<DeferredReply> later;
    int postsWithAReply = 0;
    w->SetHandler([&](std::uint32_t m, std::int64_t wp, std::int64_t lp) -> std::int64_t {
        log.push_back({m, wp, lp, InsideSendWait()});
        // Taking the reply makes the handler's own return value irrelevant for sends. For the
        // post, DeferReply yields an empty object, counted below.
        DeferredReply reply = w->DeferReply();
        if (m == 7043)
            postsWithAReply += reply ? 1 : 0;
        else
            later.push_back(std::move(reply));
        return 77; // not what the sender gets
    });
    const WindowHandle window = FindWindowByClass(QStringLiteral("TWINA"), m_root);
    std::vector<std::optional<std::int64_t>> first, second;
    AsyncWindowSend a(window, 7035, 1, 2, [&](std::optional<std::int64_t> r) { first.push_back(r); });
    AsyncWindowSend b(window, 7035, 1, 3, [&](std::optional<std::int64_t> r) { second.push_back(r); });
    ASSERT_TRUE(PostWindowMessage(window, 7043, 8, 0));
    auto peer = StartPeer({QStringLiteral("TCFG")});
    peer->Command(QStringLiteral("send TWINA 7035 1 4"));
    ASSERT_EQ(peer->NextLine(), QStringLiteral("sending"));
    ASSERT_TRUE(SpinUntil([&] { return later.size() == 3 && log.size() == 4; }));
    // Spinning a little longer proves the returned 77 did not answer either local send.
    SpinBriefly();
    EXPECT_TRUE(first.empty() && second.empty()) << "answered when the handler returned";
    EXPECT_EQ(postsWithAReply, 0);
    ASSERT_TRUE(later[0] && later[1] && later[2]);

    later[0].Reply(42);
    // Only the first Reply counts, so first must hold 42 alone.
    later[0].Reply(43); // once
    ASSERT_TRUE(SpinUntil([&] { return !first.empty(); }));
    later[2].Reply(-5);
    EXPECT_EQ(peer->NextLine(), QStringLiteral("result -5"));
    // Replacing the pending reply with an empty one drops it unanswered, and sender b is told the
    // message was lost.
    later[1] = DeferredReply();
    ASSERT_TRUE(SpinUntil([&] { return !second.empty(); }));
    EXPECT_EQ(first, (std::vector<std::optional<std::int64_t>>{42}));
    EXPECT_EQ(second, (std::vector<std::optional<std::int64_t>>{std::nullopt}));
    // Outside a handler there is nothing to defer, so the result is empty.
    EXPECT_FALSE(w->DeferReply()) << "outside a handler";
}

TEST_F(WindowMessagesTest, MalformedFramesAreDropped)
{
    std::vector<Received> log;
    auto w = MakeWindow(QStringLiteral("TWINA"), log);
    auto bad = EncodeMessageFrame({MessageKind::Post, 7036, 1, 1, 0});
    // Flipping the first byte breaks the magic.
    bad[0] ^= 0xFF;
    // A Reply frame that no send is waiting for, which the window must ignore.
    const auto reply = EncodeMessageFrame({MessageKind::Reply, 7036, 2, 2, 0});
    const auto good = EncodeMessageFrame({MessageKind::Post, 7037, 3, 3, 0});
    std::vector<std::vector<std::uint8_t>> writes = {
        {bad.begin(), bad.end()},
        {reply.begin(), reply.end()},
        {good.begin(), good.begin() + 20}, // cut short, then closed
    };
    // Each bad write uses its own connection and closes it, so one rejected stream cannot affect
    // the next.
    for (const auto &bytes : writes) {
        const int fd = RawConnect(QStringLiteral("TWINA"));
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    // A connection that says nothing and stays open is given up on too.
    const int silent = RawConnect(QStringLiteral("TWINA"));
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(PostWindowMessage(FindWindowByClass(QStringLiteral("TWINA"), m_root), 7037, 3, 3));
    ASSERT_TRUE(SpinUntil([&] { return !log.empty(); }));
    SpinBriefly();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (Received{7037, 3, 3, false}));
    ::close(silent);
    // After every bad input the window still answers a send with its default 77.
    EXPECT_EQ(SendWindowMessage(FindWindowByClass(QStringLiteral("TWINA"), m_root), 7035, 0, 0), 77);
}

TEST_F(WindowMessagesTest, PeerOfAnotherUserIsRefused)
{
    // Changing user ids needs root, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    std::vector<Received> log;
    auto w = MakeWindow(QStringLiteral("TWINA"), log);
    const QByteArray path = QFile::encodeName(SocketPath(QStringLiteral("TWINA")));
    const auto frame = EncodeMessageFrame({MessageKind::Post, 7036, 9, 9, 0});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user as far as the peer credentials go, while still able to
        // reach the private folder (its file-system id stays root).
        if (::setresuid(65534, 65534, 0) != 0)
            ::_exit(3);
        ::setfsuid(0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            ::_exit(4);
        (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The other user's post 7036 must never reach the handler: after our own post and a short
    // extra spin, only 7037 is logged.
    ASSERT_TRUE(PostWindowMessage(FindWindowByClass(QStringLiteral("TWINA"), m_root), 7037, 1, 1));
    ASSERT_TRUE(SpinUntil([&] { return !log.empty(); }));
    SpinBriefly();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, 7037u);
}

TEST_F(WindowMessagesTest, StaleSocketNeverBlocksANewWindow)
{
    // What a killed program leaves: a socket file nobody listens on.
    const QString path = SocketPath(QStringLiteral("THKT75MONMAIN"));
    {
        // Binding and closing without listen leaves a socket file that refuses connections, as a
        // killed owner would.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, QFile::encodeName(path).constData(), QFile::encodeName(path).size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(FindWindowByClass(QStringLiteral("THKT75MONMAIN"), m_root));
    EXPECT_FALSE(PostWindowMessage(WindowHandle{path}, 7036, 0, 0));

    std::vector<Received> log;
    // Registration succeeds over the dead socket and answers sends with 5.
    auto w = MakeWindow(QStringLiteral("THKT75MONMAIN"), log, 5);
    EXPECT_EQ(SendWindowMessage(FindWindowByClass(QStringLiteral("THKT75MONMAIN"), m_root), 7035, 1, 0), 5);

    // A window that still answers is never taken over.
    MessageWindow second(QStringLiteral("THKT75MONMAIN"), m_root);
    EXPECT_FALSE(second.Register());
    EXPECT_EQ(SendWindowMessage(FindWindowByClass(QStringLiteral("THKT75MONMAIN"), m_root), 7035, 1, 0), 5);

    // Destroying the window removes its socket file, so later lookups find nothing.
    w.reset();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(FindWindowByClass(QStringLiteral("THKT75MONMAIN"), m_root));
}

TEST_F(WindowMessagesTest, AWindowTakingPostsInArrivalOrderGetsThemBeforeALaterSend)
{
    std::vector<Received> log;
    auto mon = MakeWindow(QStringLiteral("TMON"), log);
    // With arrival order on, the post is delivered inside our send's wait, before the nested send,
    // and both entries carry the true flag.
    mon->SetPostsInArrivalOrder(true);
    // The same peer as above: its post leaves before its send, and reaches
    // the handler first, inside our wait, without waiting for its end.
    auto peer = StartPeer({QStringLiteral("TCFG"), QStringLiteral("--on"),
                           QStringLiteral("7040=post:TMON:7036:5:6,send:TMON:7035:1:2")});
    ASSERT_TRUE(SendWindowMessage(FindWindowByClass(QStringLiteral("TCFG"), m_root), 7040, 0, 0));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], (Received{7036, 5, 6, true}));
    EXPECT_EQ(log[1], (Received{7035, 1, 2, true}));
    // After the send, spinning confirms the post is not delivered again from the event loop.
    SpinBriefly();
    EXPECT_EQ(log.size(), 2u); // nothing delivered twice
}
