// A monitor that stalls (stopped by the system for a while) hands the mouse's
// reports on only when it runs again, possibly after the window wrote the
// mouse's active profile itself: a switch the user made on the mouse before
// clicking APPLY or a profile button in the window then reaches the window
// after that click. The user's last action is the click, and the mouse holds
// what the window wrote: the late switch moves nothing, and the window, the
// monitor and the mouse agree again on the mouse's profile. The real HKT75
// and HKT75MON against the simulated mouse daemon (ReportOrderEndToEnd.h).
#include "monitor/ReportOrderEndToEnd.h"

namespace {

// The profile the window's click writes into the mouse, once it has.
using WindowWrite = std::function<int(ReportOrderEndToEnd &t, int from, int onTheMouse)>;

int ApplyClicked(ReportOrderEndToEnd &t, int from, int)
{
    EXPECT_TRUE(t.ApplyToItsEnd()) << "APPLY did not run to its end";
    return from;
}

// A profile button other than the window's and the mouse's profile; clicked
// again should the click reach the window during a run of its own (it takes
// no input then, as a user's click would be lost).
int ProfileButtonClicked(ReportOrderEndToEnd &t, int from, int onTheMouse)
{
    int q = (from + 1) % 5;
    while (q == onTheMouse)
        q = (q + 1) % 5;
    for (int click = 0; click < 3; ++click) {
        EXPECT_TRUE(t.ClickOnWindow(62 + 96 * q, 602));
        if (WaitFor([&] { return t.MouseProfile() == q && t.WindowProfile() == q; }, 10000))
            return q;
    }
    ADD_FAILURE() << "the window never switched to profile " << q << ": " << t.Views();
    return q;
}

// Ten rounds: the mouse taken away and given back (the monitor reopens its
// readers and reads the mouse), then, with the monitor stopped, a profile
// chosen on the mouse and the window's click; then the monitor runs again.
void SwitchedWhileTheMonitorStalled(ReportOrderEndToEnd &t, const WindowWrite &write)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        const int from = t.MouseProfile();
        ASSERT_TRUE(t.AllOn(from)) << t.Views();
        ASSERT_TRUE(t.Unplug());
        QThread::msleep(500);
        ASSERT_TRUE(t.Plug());
        // The monitor's readers are open again and it has read the mouse.
        QThread::msleep(2200);
        t.SuspendMonitor();
        const int onTheMouse = (from + 1 + round % 4) % 5;
        ASSERT_TRUE(t.Profile(onTheMouse));
        const int written = write(t, from, onTheMouse);
        if (::testing::Test::HasFailure()) {
            t.ResumeMonitor();
            return;
        }
        ASSERT_EQ(t.MouseProfile(), written);
        t.ResumeMonitor();
        // The monitor passes the late switch on at once; what it and the
        // window do about it ends before the mouse goes quiet.
        QThread::msleep(2000);
        ASSERT_TRUE(t.MouseQuiet());
        EXPECT_TRUE(WaitFor([&] { return t.AllOn(written); }, 10000)) << t.Views();
        ASSERT_TRUE(t.MouseQuiet());
        ASSERT_TRUE(t.AllOn(written)) << "in the end: " << t.Views();
    }
}

class StalledMonitorEndToEnd : public ReportOrderEndToEnd {};

TEST_P(StalledMonitorEndToEnd, TheLateSwitchMovesNothingAndAllAgreeOnTheMouseProfile)
{
    GetParam().burst(*this);
}

const Row kStallRows[] = {
    {"Apply", [](ReportOrderEndToEnd &t) { SwitchedWhileTheMonitorStalled(t, ApplyClicked); }},
    {"ProfileButton", [](ReportOrderEndToEnd &t) { SwitchedWhileTheMonitorStalled(t, ProfileButtonClicked); }},
};

INSTANTIATE_TEST_SUITE_P(Clicks, StalledMonitorEndToEnd, ::testing::ValuesIn(kStallRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
