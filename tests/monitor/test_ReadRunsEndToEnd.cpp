// The configuration window reads the mouse's levels and rates once per
// event, and every read that fails is tried again, whatever asked for it.
// The real HKT75 and HKT75MON against the simulated mouse daemon, counted
// and checked in the mouse's own log (ReportOrderEndToEnd.h).
#include "monitor/ReportOrderEndToEnd.h"
#include "platform/ProcessStart.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <utility>

#include <sys/socket.h>

namespace {

class ReadRunsEndToEnd : public ReportOrderEndToEnd {
public:
    using ReportOrderEndToEnd::Runtime;
};

// One read of profile 0's rate byte opens every read run of the levels and
// rates (the profiles in order, each table then rate).
bool IsRunsFirstRateRead(const ReportOrderEndToEnd::LogEntry &e)
{
    return ReportOrderEndToEnd::IsMemoryRead(e, 0x48, 1);
}

int Count(ReportOrderEndToEnd &t, std::uint64_t after, const std::function<bool(const ReportOrderEndToEnd::LogEntry &)> &match)
{
    int n = 0;
    for (const auto &e : t.MouseLog())
        if (e.seq > after && match(e))
            ++n;
    return n;
}

// How many connections a window's listen queue holds before it refuses one:
// what the window asks for, as far as the system allows.
int ListenQueueLength()
{
    QFile limit(QStringLiteral("/proc/sys/net/core/somaxconn"));
    const int system = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : SOMAXCONN;
    return std::min(SOMAXCONN, system > 0 ? system : SOMAXCONN);
}

// The window's device notifier reports a mouse that is there 1.5 s after the
// start; a read that failed is tried again 0.5 s later. Idle is a mouse left
// alone for twice as long as the later of them.
constexpr int kIdleMs = 3000;

const Row kReadRows[] = {
    {"AStartReadsTheMouseOnce",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         const std::uint64_t from = t.MouseLastSeq();
         ASSERT_NO_FATAL_FAILURE(t.StartWindow());
         // The start-up read ran (it reads the active profile first).
         ASSERT_TRUE(WaitFor([&] { return t.MouseLogged(from, ReportOrderEndToEnd::IsActiveProfileRead) != 0; }));
         ASSERT_TRUE(t.MouseQuiet(kIdleMs));
         // One run: the active profile and five tables and rates, set and
         // get each (22), and the monitor's own read of the profile should
         // it reopen its readers meanwhile.
         const int transfers = Count(t, from, ReportOrderEndToEnd::IsTransfer);
         EXPECT_LE(transfers, 24) << Count(t, from, IsRunsFirstRateRead) << " read runs";
         EXPECT_EQ(Count(t, from, IsRunsFirstRateRead), 1);
     },
     {}, 3},
    {"AFloodOfReadRequestsCostsOneReadAndTheWindowAnswers",
     [](ReportOrderEndToEnd &t) {
         ASSERT_TRUE(t.MouseQuiet());
         const WindowHandle window =
             FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), static_cast<ReadRunsEndToEnd &>(t).Runtime());
         ASSERT_TRUE(window);
         const std::uint64_t from = t.MouseLastSeq();
         // A post finds the window's listen queue full when the window is
         // slower than the flood (a busy machine): it is refused, and the
         // sender sees it. As many as the queue holds always go through.
         int delivered = 0;
         for (int i = 0; i < 5000; ++i)
             delivered += PostWindowMessage(window, WM_MOUSE_READ_AGAIN, 0, 0) ? 1 : 0;
         EXPECT_GE(delivered, std::min(5000, ListenQueueLength())) << 5000 - delivered << " posts were refused";
         // The window answers while the flood is still on its way: its
         // answer to the activation request is 1, within the send's own
         // limit. A send that finds the queue full is refused at once, as a
         // post is; it is made again until the queue takes it.
         std::optional<std::int64_t> answer;
         ASSERT_TRUE(WaitFor([&] {
             QElapsedTimer sent;
             sent.start();
             answer = SendWindowMessage(window, hkt::platform::kActivateWindowMessage, 0, 0);
             return answer || sent.elapsed() >= hkt::platform::kDefaultSendTimeout.count();
         }, 30000, 10)) << "every send was refused";
         EXPECT_EQ(answer, std::optional<std::int64_t>(1));
         ASSERT_TRUE(WaitFor([&] { return t.MouseLogged(from, IsRunsFirstRateRead) != 0; }))
             << "the flood read nothing";
         ASSERT_TRUE(t.MouseQuiet());
         // Requests that come while a read is due or running are merged into
         // it: a handful of reads at most, never one per request. (How many
         // depends on how long the flood takes to arrive against a read's
         // length: up to 21 with the machine busy.)
         EXPECT_LE(Count(t, from, IsRunsFirstRateRead), 50);
     },
     {}, 10},
    {"AFloodOfReportsBehindALeftSwitchCostsAReadPerBurst",
     [](ReportOrderEndToEnd &t) {
         ASSERT_TRUE(t.MouseQuiet());
         const WindowHandle window =
             FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), static_cast<ReadRunsEndToEnd &>(t).Runtime());
         ASSERT_TRUE(window);
         // The window and the mouse on profile 4; the switch the window
         // leaves names profile 2. A level and a rate that neither profile
         // holds on the mouse: each report behind the left switch asks the
         // mouse where it holds them.
         ASSERT_EQ(t.MouseProfile(), 4);
         int level = 0;
         while (level == t.MouseLevel(2) || level == t.MouseLevel(4))
             ++level;
         int rate = 1;
         while (rate == t.MouseRate(2) || rate == t.MouseRate(4))
             rate *= 2;
         // The window's time to answer a send made right behind 5,000 posts
         // of each report, in turn. A post that a full backlog refuses is
         // the sender's to see (a busy window lets it fill); the window's
         // backlog (empty when it answered the last send) takes thousands.
         const auto answerBehindFloods = [&](std::int64_t &ms) {
             QElapsedTimer clock;
             int delivered = 0;
             for (int i = 0; i < 5000; ++i)
                 for (const auto &[msg, value] : {std::pair{WM_CPI_INDEX_CHANGED, level}, {WM_REPORT_RATE_CHANGED, rate}})
                     delivered += PostWindowMessage(window, msg, value, 0) ? 1 : 0;
             ASSERT_GE(delivered, 4000);
             // A send the full backlog refuses is made again: the time is
             // the window's to answer one.
             clock.start();
             std::optional<std::int64_t> answer;
             while (!answer && clock.elapsed() < 60000)
                 answer = SendWindowMessage(window, hkt::platform::kActivateWindowMessage, 0, 0, std::chrono::seconds(60));
             ms = clock.elapsed();
             EXPECT_EQ(answer, std::optional<std::int64_t>(1));
         };
         // The reference: the same floods on the profile the window follows
         // (the mouse's own, as the switch to it is followed), where no
         // report reads the mouse.
         ASSERT_EQ(SendWindowMessage(window, WM_SWITCH_PROFILE, 4, 0, std::chrono::seconds(30)),
                   std::optional<std::int64_t>(0));
         std::int64_t followed = 0;
         ASSERT_NO_FATAL_FAILURE(answerBehindFloods(followed));
         ASSERT_TRUE(t.MouseQuiet());
         // The switch the window leaves: the mouse is not on profile 2.
         ASSERT_EQ(SendWindowMessage(window, WM_SWITCH_PROFILE, 2, 0, std::chrono::seconds(30)),
                   std::optional<std::int64_t>(0));
         ASSERT_TRUE(t.MouseQuiet());
         ASSERT_EQ(t.WindowProfile(), 4);
         const std::uint64_t from = t.MouseLastSeq();
         std::int64_t left = 0;
         ASSERT_NO_FATAL_FAILURE(answerBehindFloods(left));
         ASSERT_TRUE(t.MouseQuiet());
         // Each burst the window took in costs one read of each kind, never
         // one per report (the monitor's reads count too). How many bursts
         // depends on how fast the floods arrive against the window's drain:
         // 116 were seen with the machine busy; one per report would be
         // thousands.
         const int reads = Count(t, from, [](const ReportOrderEndToEnd::LogEntry &e) {
             return e.kind == "set" && e.bytes.size() >= 6 && e.bytes[1] == 3;
         });
         EXPECT_LE(reads, 500) << "reads behind 10,000 reports";
         // The window answers beside the floods as it does where it
         // follows the mouse: a ratio, not a time, on a busy machine.
         EXPECT_LE(left, 3 * followed + 100) << "left: " << left << " ms, followed: " << followed << " ms";
         // The reports went where the mouse holds nothing of them: the
         // window's own profile, which stays.
         EXPECT_EQ(t.WindowProfile(), 4);
         EXPECT_EQ(t.MouseProfile(), 4);
     },
     {}, 10},
    {"AReadThatFailsAfterTheMonitorReopensIsTriedAgain",
     [](ReportOrderEndToEnd &t) {
         ASSERT_TRUE(t.MouseQuiet());
         ASSERT_NO_FATAL_FAILURE(t.KillMonitor());
         // The restarted monitor reads the active profile (one request, one
         // answer), then asks the window to read the levels and rates: the
         // window's first transfer fails.
         ASSERT_TRUE(t.OnTheMouse(wire::Type::FailAfter, 2));
         const std::uint64_t from = t.MouseLastSeq();
         ASSERT_NO_FATAL_FAILURE(t.StartMonitor());
         std::uint64_t failed = 0;
         ASSERT_TRUE(WaitFor([&] {
             return (failed = t.MouseLogged(from, [](const ReportOrderEndToEnd::LogEntry &e) {
                         return ReportOrderEndToEnd::IsTransfer(e) && e.status != 0;
                     })) != 0;
         })) << "no transfer failed" << t.MonitorDiagnosis(from);
         // Which read failed: the request at or before the failure.
         ReportOrderEndToEnd::LogEntry request;
         for (const auto &e : t.MouseLog())
             if (e.seq <= failed && e.seq > from && e.kind == "set" && e.bytes.size() >= 6 && e.bytes[1] == 3)
                 request = e;
         ASSERT_GT(request.seq, 0u) << t.MonitorDiagnosis(from);
         const int addr = request.bytes[2] | request.bytes[3] << 8, len = request.bytes[4] | request.bytes[5] << 8;
         ASSERT_NE(addr, 0x43) << "the monitor's read failed, not the window's" << t.MonitorDiagnosis(from);
         // The same read is made again, and this time answered.
         EXPECT_TRUE(WaitFor([&] {
             return t.MouseLogged(failed, [&](const ReportOrderEndToEnd::LogEntry &e) {
                        return e.kind == "get" && e.status == 0 &&
                               t.MouseLogged(failed, [&](const ReportOrderEndToEnd::LogEntry &r) {
                                   return r.seq < e.seq && ReportOrderEndToEnd::IsMemoryRead(r, addr, len);
                               }) != 0;
                    }) != 0;
         })) << "the failed read of " << addr << " was not tried again" << t.MonitorDiagnosis(failed);
     },
     {}, 4},
    {"TheMonitorsFirstReadRefusedIsTriedAgain",
     [](ReportOrderEndToEnd &t) {
         ASSERT_TRUE(t.MouseQuiet());
         ASSERT_NO_FATAL_FAILURE(t.KillMonitor());
         // The restarted monitor's first transfer, its request to read the
         // active profile, is refused; nothing else talks to the mouse.
         ASSERT_TRUE(t.FailTransfers(1));
         const std::uint64_t from = t.MouseLastSeq();
         ASSERT_NO_FATAL_FAILURE(t.StartMonitor());
         ASSERT_TRUE(t.MonitorReadTheMouse(from));
         EXPECT_NE(t.MouseLogged(from,
                                 [](const ReportOrderEndToEnd::LogEntry &e) {
                                     return ReportOrderEndToEnd::IsActiveProfileRead(e) && e.status != 0;
                                 }),
                   0u)
             << "no request of the monitor's was refused" << t.MonitorDiagnosis(from);
     },
     {}, 10},
};

TEST_P(ReadRunsEndToEnd, Row)
{
    const Row &row = GetParam();
    for (m_round = 0; m_round < row.repeats; ++m_round) {
        SCOPED_TRACE("round " + std::to_string(m_round));
        row.burst(*this);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadRunsEndToEnd, ::testing::ValuesIn(kReadRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
