// Bursts of changes made on the mouse reach the configuration window in the
// mouse's order, and afterwards the window, the monitor and the mouse agree
// on the mouse's last profile. The real HKT75 and HKT75MON run against the
// simulated mouse daemon on a private X server, with a private PulseAudio for
// the microphone; nothing is injected into the programs. Each row of the
// table is one burst; after it the window's profile (the one it stores as
// current), the monitor's "ProfileID" and the mouse's active profile (0x43)
// are compared, once everything the burst started has ended and again after
// an APPLY clicked on the window (which writes the window's view back).
// A second table starts each round from scratch and checks, after an APPLY,
// every profile's DPI level and rate against what the user last chose, on
// the mouse or in the window.
#include "monitor/ReportOrderEndToEnd.h"

#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

#include <map>

namespace {

// Everything the burst started has ended and the three agree on the mouse's
// last profile; an APPLY then writes the window's view back, and the mouse
// keeps it: the profile, and that profile's DPI level and rate, are what
// the mouse held before the APPLY.
void ExpectAllOnTheMouseProfile(ReportOrderEndToEnd &t)
{
    // What is still under way (a write run of the window, its message to
    // the monitor) ends first.
    ASSERT_TRUE(t.MouseQuiet());
    const int last = t.MouseProfile();
    ASSERT_GE(last, 0);
    EXPECT_TRUE(WaitFor([&] { return t.AllOn(last); })) << t.Views();
    ASSERT_TRUE(t.MouseQuiet());
    EXPECT_TRUE(t.AllOn(last)) << t.Views();
    // A quiet mouse does not prove the window idle (a save on a loaded disk
    // pauses a run as long): APPLY is clicked until the window takes the
    // click, and what the mouse holds is taken as that click found it.
    int level = -1, rate = -1;
    qint64 before = -1;
    ASSERT_TRUE(t.ApplyToItsEnd([&] {
        level = t.MouseLevel(last);
        rate = t.MouseRate(last);
        before = t.MouseLogSeq();
    })) << "APPLY did not run to its end";
    ASSERT_GE(before, 0);
    // Its last report, the refresh, reached the mouse.
    ASSERT_TRUE(WaitFor([&] { return t.MouseRefreshedAfter(before); })) << "APPLY did not run to its end";
    EXPECT_TRUE(WaitFor([&] { return t.AllOn(last); })) << "after APPLY: " << t.Views();
    EXPECT_EQ(t.MouseLevel(last), level) << "after APPLY";
    EXPECT_EQ(t.MouseRate(last), rate) << "after APPLY";
    // The window stores what it wrote as the run ends.
    EXPECT_TRUE(WaitFor([&] { return t.LevelAndRateAgree(last); })) << "after APPLY: " << t.LevelAndRate(last);
}

TEST_P(ReportOrderEndToEnd, TheWindowTheMonitorAndTheMouseEndOnTheMouseProfile)
{
    for (int run = 0; run < GetParam().repeats; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1) + " of " + std::to_string(GetParam().repeats));
        GetParam().burst(*this);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WindowRunning());
        ExpectAllOnTheMouseProfile(*this);
        if (HasFatalFailure())
            return;
        if (GetParam().after)
            GetParam().after(*this);
        if (HasFailure())
            return;
    }
}

// A rate reported right after a switch belongs to the new profile: the
// window stores it there, so APPLY leaves it there, and the profiles shown
// before keep the rate the mouse has for them (500 Hz, code 2, from its
// factory state; the window's first profiles have the same).
void ExpectRate8OnlyInProfile3(ReportOrderEndToEnd &t)
{
    EXPECT_EQ(t.MouseRate(3), 8);
    for (int p : {1, 4})
        EXPECT_EQ(t.MouseRate(p), 2) << "profile " << p << ": the rate went into the profile shown before the switch";
}

// Three presses of the mouse's profile-cycle button, gapUs apart: the mouse
// ends three profiles on, and nothing the window does in answer moves it.
void ThreeCyclePresses(ReportOrderEndToEnd &t, unsigned long gapUs)
{
    const int from = t.MouseProfile();
    ASSERT_GE(from, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.Press(kMouseCycleKey));
        if (i < 2)
            QThread::usleep(gapUs);
    }
    const int last = (from + 3) % 5;
    EXPECT_EQ(t.MouseProfile(), last);
    // While the window catches up (slowly, on a slow disk), the mouse stays
    // where the user put it: a press now would cycle on from there.
    QDeadlineTimer watch(2500);
    while (!watch.hasExpired()) {
        const int now = t.MouseProfile();
        ASSERT_EQ(now, last) << "the window wrote an older switch back over the mouse";
        QThread::msleep(5);
    }
}

// A rate code other than the one the mouse holds for profile p.
int OtherRate(ReportOrderEndToEnd &t, int p) { return t.MouseRate(p) == 4 ? 8 : 4; }
// A level other than the one the mouse holds for profile p (levels 2 and 3
// are on in every factory profile).
int OtherLevel(ReportOrderEndToEnd &t, int p) { return t.MouseLevel(p) == 3 ? 2 : 3; }

// The level or rate the burst chose on the mouse is what the mouse and the
// window's store hold for that profile, after the APPLY.
void ExpectChosenLevel(ReportOrderEndToEnd &t)
{
    const int p = t.m_changedProfile;
    WaitFor([&] { return t.MouseLevel(p) == t.m_chosen && t.StoredProfile(p)->ConfigInfo.CurrentCPIIndex == t.m_chosen; });
    EXPECT_EQ(t.MouseLevel(p), t.m_chosen) << t.LevelAndRate(p);
    EXPECT_EQ(t.StoredProfile(p)->ConfigInfo.CurrentCPIIndex, t.m_chosen) << t.LevelAndRate(p);
}
void ExpectChosenRate(ReportOrderEndToEnd &t)
{
    const int p = t.m_changedProfile;
    // The mouse gets a press back, and the window stores it, as their runs end.
    WaitFor([&] { return t.MouseRate(p) == t.m_chosen && GetReportRateCode(*t.StoredProfile(p)) == t.m_chosen; });
    EXPECT_EQ(t.MouseRate(p), t.m_chosen) << t.LevelAndRate(p);
    EXPECT_EQ(GetReportRateCode(*t.StoredProfile(p)), t.m_chosen) << t.LevelAndRate(p);
}

// The mouse's rate (or DPI) button pressed 10 ms after APPLY was clicked:
// APPLY writes the profile's old value over the press, unless the window
// gives the mouse the press back after the run.
void PressedDuringApply(ReportOrderEndToEnd &t, bool rate)
{
    const int p = t.MouseProfile();
    ASSERT_GE(p, 0);
    t.m_changedProfile = p;
    t.m_chosen = rate ? OtherRate(t, p) : OtherLevel(t, p);
    ASSERT_TRUE(t.ClickApply());
    QThread::msleep(10);
    ASSERT_TRUE(rate ? t.Rate(t.m_chosen) : t.Dpi(t.m_chosen));
}

// The mouse's rate button on its current profile while the window is away;
// `away` takes the window down and `back` starts it again. The mouse then
// moves to the next profile, so the changed one is no longer shown.
void RateChangedWithoutTheWindow(ReportOrderEndToEnd &t, bool rateFirst, const std::function<void()> &away)
{
    const int p = t.MouseProfile();
    ASSERT_GE(p, 0);
    t.m_changedProfile = p;
    t.m_chosen = OtherRate(t, p);
    if (rateFirst) {
        ASSERT_TRUE(t.Rate(t.m_chosen));
    }
    away();
    if (!rateFirst) {
        ASSERT_TRUE(t.Rate(t.m_chosen));
    }
    ASSERT_TRUE(t.Profile((p + 1) % 5));
    ASSERT_TRUE(WaitFor([&] { return t.StoredProfileID() == (p + 1) % 5; }));
    t.StartWindow();
}

// Ten times: `replug` takes the mouse away and gives it back (its readers in
// the monitor end and are opened again a while after the arrival); a profile
// chosen on the mouse at 0.1 to 1.25 s after that, before or after the
// readers are open, reaches the window and the monitor. The profile is never
// the one they are on, nor `avoid`.
void ProfileRightAfter(ReportOrderEndToEnd &t, const std::function<bool()> &replug, int avoid)
{
    for (int round = 0; round < 10; ++round) {
        const int from = t.MouseProfile();
        ASSERT_TRUE(t.AllOn(from)) << "round " << round << ": " << t.Views();
        std::vector<int> targets;
        for (int p = 0; p < 5; ++p)
            if (p != from && p != avoid)
                targets.push_back(p);
        const int to = targets[std::size_t(round) % targets.size()];
        ASSERT_TRUE(replug()) << "round " << round;
        QThread::msleep(100 + 125 * unsigned(round));
        ASSERT_TRUE(t.Profile(to));
        ASSERT_TRUE(WaitFor([&] { return t.AllOn(to); }, 15000)) << "round " << round << ": " << t.Views();
        // The window's run for the switch ends before the next round.
        QThread::msleep(1000);
        ASSERT_TRUE(t.AllOn(to)) << "round " << round << ": " << t.Views();
    }
}

const Row kRows[] = {
    {"ProfileThenRateBackToBack",
     [](ReportOrderEndToEnd &t) {
         ASSERT_EQ(t.MouseRate(4), 2);
         ASSERT_TRUE(t.Profile(3));
         ASSERT_TRUE(t.Rate(8));
     },
     ExpectRate8OnlyInProfile3},
    {"TwoProfilesThenRate1msApart",
     [](ReportOrderEndToEnd &t) {
         ASSERT_EQ(t.MouseRate(4), 2);
         ASSERT_TRUE(t.Profile(1));
         QThread::usleep(1000);
         ASSERT_TRUE(t.Profile(3));
         QThread::usleep(1000);
         ASSERT_TRUE(t.Rate(8));
     },
     ExpectRate8OnlyInProfile3},
    {"ThreeCyclePresses2To4msApart",
     [](ReportOrderEndToEnd &t) {
         for (int gapUs : {2000, 4000, 0}) {
             ASSERT_TRUE(t.Press(kMouseCycleKey));
             QThread::usleep(gapUs);
         }
         EXPECT_EQ(t.MouseProfile(), (4 + 3) % 5);
     }},
    {"CyclePressesDuringApply",
     [](ReportOrderEndToEnd &t) {
         ASSERT_TRUE(t.ClickApply());
         for (int gapMs : {100, 300, 200}) {
             QThread::msleep(gapMs);
             ASSERT_TRUE(t.Press(kMouseCycleKey));
         }
     }},
    {"UnplugDuringTheCatchUp",
     [](ReportOrderEndToEnd &t) {
         for (int i = 0; i < 3; ++i) {
             ASSERT_TRUE(t.Press(kMouseCycleKey));
             QThread::usleep(3000);
         }
         QThread::usleep(5000);
         ASSERT_TRUE(t.Unplug());
         QThread::msleep(2000);
         ASSERT_TRUE(t.Plug());
     }},
    {"StoppedWindowWhileMailIsPressed",
     [](ReportOrderEndToEnd &t) {
         // With the window stopped, switches wait for it while the
         // microphone toggles at each press; once it runs again it gets
         // the mouse's last profile.
         // (Ten switches: a monitor that waited for the window on each
         // would toggle only after the wait's bound, tenfold.)
         t.StopWindow();
         const bool muted = t.Muted();
         for (int i = 0; i < 10; ++i)
             ASSERT_TRUE(t.Press(kMouseCycleKey));
         ASSERT_TRUE(t.Press(kMailButton));
         EXPECT_TRUE(WaitFor([&] { return t.Muted() != muted; }));
         for (int i = 0; i < 4; ++i)
             ASSERT_TRUE(t.Press(kMouseCycleKey));
         ASSERT_TRUE(t.Press(kMailButton));
         EXPECT_TRUE(WaitFor([&] { return t.Muted() == muted; }));
         // The monitor already follows the mouse.
         EXPECT_TRUE(WaitFor([&] { return t.StoredProfileID() == t.MouseProfile(); }));
         t.ContinueWindow();
     }},
    {"ProfileChangedRightAfterPlug",
     [](ReportOrderEndToEnd &t) {
         ProfileRightAfter(
             t,
             [&t] {
                 if (!t.Unplug())
                     return false;
                 QThread::msleep(500);
                 return t.Plug();
             },
             -1);
     }},
    {"DaemonRestartThenProfile",
     // The fresh mouse is on profile 0: the change chosen is another one.
     [](ReportOrderEndToEnd &t) { ProfileRightAfter(t, [&t] { return t.RestartMouse(); }, 0); }},
    {"ProfileSwitchedOnTheMouseWhileTheWindowIsClosed",
     [](ReportOrderEndToEnd &t) {
         t.CloseWindow();
         ASSERT_TRUE(t.Profile(2));
         ASSERT_TRUE(WaitFor([&] { return t.StoredProfileID() == 2; }));
         t.StartWindow();
         // The window starts on the mouse's profile, not the one it stored.
     }},
    // The mouse's own switches reach the window after it made them; the
    // window never writes an older one back over the mouse's newer state.
    {"ThreeCyclePresses3msApart", [](ReportOrderEndToEnd &t) { ThreeCyclePresses(t, 3000); }, {}, 10},
    {"ThreeCyclePresses5msApart", [](ReportOrderEndToEnd &t) { ThreeCyclePresses(t, 5000); }, {}, 10},
    {"ThreeCyclePresses10msApart", [](ReportOrderEndToEnd &t) { ThreeCyclePresses(t, 10000); }, {}, 10},
    // Each of the window's stores takes 300 ms or more: a switch's stores
    // outlast the presses that follow it.
    {"SlowDiskCyclePresses20msApart", [](ReportOrderEndToEnd &t) { ThreeCyclePresses(t, 20000); }, {}, 10, true},
    {"SlowDiskCyclePresses100msApart", [](ReportOrderEndToEnd &t) { ThreeCyclePresses(t, 100000); }, {}, 10, true},
    {"LevelChosenOnTheMouseSurvivesTheNextSwitch",
     [](ReportOrderEndToEnd &t) {
         const int from = t.MouseProfile();
         ASSERT_GE(from, 0);
         t.m_changedProfile = (from + 1) % 5;
         ASSERT_TRUE(t.Profile(t.m_changedProfile));
         QThread::msleep(300);
         t.m_chosen = OtherLevel(t, t.m_changedProfile);
         ASSERT_TRUE(t.Dpi(t.m_chosen));
         QThread::msleep(300);
         ASSERT_TRUE(t.Profile((from + 2) % 5));
     },
     ExpectChosenLevel, 10},
    {"RatePressedDuringApply", [](ReportOrderEndToEnd &t) { PressedDuringApply(t, true); }, ExpectChosenRate, 10},
    {"LevelPressedDuringApply", [](ReportOrderEndToEnd &t) { PressedDuringApply(t, false); }, ExpectChosenLevel,
     10},
    {"RateChangedOnTheMouseWhileTheWindowIsClosed",
     [](ReportOrderEndToEnd &t) { RateChangedWithoutTheWindow(t, false, [&] { t.CloseWindow(); }); },
     ExpectChosenRate, 10},
    {"RateChangedOnTheMouseAsTheWindowEnds",
     [](ReportOrderEndToEnd &t) {
         // The rate's report and the end cross: the window may end before
         // it hears of the rate.
         RateChangedWithoutTheWindow(t, true, [&] {
             t.Window().terminate();
             ASSERT_TRUE(AwaitEnd(t.Window(), 30000));
         });
     },
     ExpectChosenRate, 10},
};


INSTANTIATE_TEST_SUITE_P(Bursts, ReportOrderEndToEnd, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// A change the user made on the mouse is never written back over by the
// window, whatever came first: the mouse or the window, a failed read, the
// monitor; and the window owes the mouse only what the user edited in it
// since the last APPLY. Each row starts each of its rounds from scratch
// (a fresh mouse and store, the monitor running) and leaves the window
// open; an APPLY clicked on it then leaves every profile's level and rate
// as the user last chose it, in the mouse and in the window's stores, and
// the window on the mouse's profile.
class MouseChangesEndToEnd : public ReportOrderEndToEnd {};

// APPLY clicked on the open window: afterwards every profile's level and
// rate are as the user last chose them, in the mouse and in the window's
// stores, and the window is on the mouse's profile.
void ExpectEveryProfileAsChosenAfterApply(ReportOrderEndToEnd &t)
{
    ASSERT_TRUE(t.WindowRunning());
    ASSERT_TRUE(t.ApplyToItsEnd()) << "APPLY did not run to its end";
    // The run's end stores which profiles the mouse is still owed: none, as
    // every profile was written or holds what the user chose.
    EXPECT_TRUE(WaitFor([&] { return t.OwedMarks().isEmpty(); }))
        << "still owed to the mouse: " << t.OwedMarks().toHex(' ').toStdString();
    EXPECT_EQ(t.ShownWindows().size(), 1) << "APPLY said something: a write failed";
    EXPECT_TRUE(WaitFor([&] { return t.AllOn(t.m_profile); }))
        << "the profile chosen last is " << t.m_profile << "; " << t.Views();
    // The window stores the profiles it wrote as the run ends.
    WaitFor([&] {
        for (int p = 0; p < 5; ++p)
            if (!t.AsChosen(p))
                return false;
        return true;
    });
    for (int p = 0; p < 5; ++p)
        EXPECT_TRUE(t.AsChosen(p)) << "after APPLY, profile " << p << ": " << t.Chosen(p);
}

TEST_P(MouseChangesEndToEnd, AfterApplyEveryProfileHoldsWhatTheUserLastChose)
{
    for (int run = 0; run < GetParam().repeats; ++run) {
        SCOPED_TRACE("round " + std::to_string(run + 1) + " of " + std::to_string(GetParam().repeats));
        m_round = run;
        GetParam().burst(*this);
        if (HasFatalFailure())
            return;
        ExpectEveryProfileAsChosenAfterApply(*this);
        if (HasFatalFailure())
            return;
        if (GetParam().after)
            GetParam().after(*this);
        if (HasFailure())
            return;
    }
}

// Unplugged at the window's start, the mouse comes back later: the window
// must take what the mouse holds then, not write its own view over it.
void PlugBackAndAwaitTheRead(ReportOrderEndToEnd &t)
{
    const std::uint64_t unplugged = t.MouseLastSeq();
    ASSERT_TRUE(t.Plug());
    // The programs saw the mouse arrive: one of them read it.
    ASSERT_TRUE(WaitFor([&] { return t.MouseLogged(unplugged, ReportOrderEndToEnd::IsActiveProfileRead) != 0; }))
        << "nobody read the mouse after it came back";
}

// The window edits profile p's rate (switching to it first) and is closed
// with its edit saved, not applied.
void RateEditedInTheWindowAndSaved(ReportOrderEndToEnd &t, int p)
{
    ASSERT_NO_FATAL_FAILURE(t.StartWindow());
    if (p != 0) {
        ASSERT_NO_FATAL_FAILURE(t.ClickProfile(p));
    }
    t.m_rate[std::size_t(p)] = t.ClickRate(ReportOrderEndToEnd::OtherRate(t.m_round));
    ASSERT_NO_FATAL_FAILURE(t.CloseAndSave());
}

// The window open on profile p (the mouse switched to it by the window),
// then the monitor ended as by a crash, and a level and a rate chosen on
// the mouse for that profile meanwhile: no report of them reaches the
// window.
void ChosenOnTheMouseWithoutTheMonitor(ReportOrderEndToEnd &t)
{
    ASSERT_NO_FATAL_FAILURE(t.FreshSession());
    ASSERT_NO_FATAL_FAILURE(t.StartWindow());
    // Shown: its first show has looked for the monitor (and started one
    // if it found none), so no monitor comes up after the crash below.
    ASSERT_TRUE(WaitFor([&] { return !t.ShownWindows().isEmpty(); }));
    const int p = t.m_round % 5;
    if (p != 0) {
        ASSERT_NO_FATAL_FAILURE(t.ClickProfile(p));
    }
    ASSERT_NO_FATAL_FAILURE(t.KillMonitor());
    const std::size_t i = std::size_t(p);
    t.m_level[i] = t.OtherEnabledLevel(p, t.m_round);
    t.m_rate[i] = ReportOrderEndToEnd::OtherRate(t.m_round);
    ASSERT_TRUE(t.Dpi(t.m_level[i]));
    ASSERT_TRUE(t.Rate(t.m_rate[i]));
}

// The monitor started again as the session starts it, and its readers
// open again (it read the mouse).
void MonitorBack(ReportOrderEndToEnd &t)
{
    // Read by the monitor started here, or by one HKT75 started that came
    // up after the crash (the one started here then gives way to it).
    const std::uint64_t from = t.MonitorKilledAt();
    ASSERT_NO_FATAL_FAILURE(t.StartMonitor());
    ASSERT_TRUE(t.MonitorReadTheMouse(from));
}

const Row kMouseChangeRows[] = {
    {"MousePluggedInAfterTheWindowStarted",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         // On PROFILE1, the active one, with the window closed: 125 Hz
         // and level 3. Then the mouse is unplugged.
         ASSERT_TRUE(t.Dpi(3));
         ASSERT_TRUE(t.Rate(8));
         t.m_level[0] = 3;
         t.m_rate[0] = 8;
         ASSERT_TRUE(t.Unplug());
         QElapsedTimer started;
         started.start();
         ASSERT_NO_FATAL_FAILURE(t.StartWindow());
         // Plugged in 1.5 s after the window's start.
         QThread::msleep(std::max<qint64>(0, 1500 - started.elapsed()));
         PlugBackAndAwaitTheRead(t);
     },
     {}, 10},
    {"MouseUnpluggedAsTheWindowStarts",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         ASSERT_NO_FATAL_FAILURE(t.ChooseOnTheMouse({0, 1, 2, 3, 4}, 0));
         // Pulled out 0 to 100 ms after the window's start: before, during
         // or after its first reads of the mouse.
         ASSERT_NO_FATAL_FAILURE(t.LaunchWindow());
         QThread::msleep(unsigned(t.m_round * 100 / 9));
         ASSERT_TRUE(t.Unplug());
         ASSERT_NO_FATAL_FAILURE(t.AwaitWindow());
         PlugBackAndAwaitTheRead(t);
     },
     {}, 10},
    {"OneReadOfTheWindowsStartFails",
     [](ReportOrderEndToEnd &t) {
         if (t.m_startUpTransfers < 0) {
             // How many transfers the window's start-up read makes (it
             // follows the first paint), counted once.
             ASSERT_NO_FATAL_FAILURE(t.FreshSession());
             ASSERT_NO_FATAL_FAILURE(t.ChooseOnTheMouse({0, 1, 2, 3, 4}, 0));
             const std::uint64_t from = t.MouseLastSeq();
             ASSERT_NO_FATAL_FAILURE(t.StartWindow());
             ASSERT_TRUE(WaitFor([&] { return t.MouseLogged(from, ReportOrderEndToEnd::IsActiveProfileRead) != 0; }));
             ASSERT_TRUE(t.MouseQuiet());
             t.m_startUpTransfers = 0;
             for (const auto &e : t.MouseLog())
                 if (e.seq > from && ReportOrderEndToEnd::IsTransfer(e))
                     ++t.m_startUpTransfers;
             ASSERT_GT(t.m_startUpTransfers, 0) << "the window's start never read the mouse";
         }
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         ASSERT_NO_FATAL_FAILURE(t.ChooseOnTheMouse({0, 1, 2, 3, 4}, 0));
         // The failure falls on the first of them, the last, and spread
         // between.
         const int n = t.m_round * (t.m_startUpTransfers - 1) / 9;
         ASSERT_TRUE(t.OnTheMouse(wire::Type::FailAfter, std::uint32_t(n)));
         const std::uint64_t from = t.MouseLastSeq();
         ASSERT_NO_FATAL_FAILURE(t.StartWindow());
         ASSERT_TRUE(WaitFor([&] {
             return t.MouseLogged(from, [](const ReportOrderEndToEnd::LogEntry &e) {
                        return ReportOrderEndToEnd::IsTransfer(e) && e.status != 0;
                    }) != 0;
         })) << "no transfer failed (after " << n << " of " << t.m_startUpTransfers << ")";
     },
     {}, 10},
    {"OnlyTheProfileEditedInTheWindowIsOwed",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         // PROFILE2's rate edited in the window and saved, not applied.
         ASSERT_NO_FATAL_FAILURE(RateEditedInTheWindowAndSaved(t, 1));
         const QByteArray marks = t.OwedMarks();
         EXPECT_FALSE(marks.size() > 0 && marks[0] != 0)
             << "PROFILE1 is marked owed to the mouse; marks " << marks.toHex(' ').toStdString();
         EXPECT_TRUE(marks.size() > 1 && marks[1] == 1)
             << "PROFILE2 is not marked owed to the mouse; marks " << marks.toHex(' ').toStdString();
         // Then, with the window closed, level 3 for PROFILE1 on the mouse.
         ASSERT_TRUE(t.Profile(0));
         t.m_profile = 0;
         ASSERT_TRUE(WaitFor([&] { return t.StoredProfileID() == 0; })) << t.Views();
         ASSERT_TRUE(t.Dpi(3));
         t.m_level[0] = 3;
         ASSERT_NO_FATAL_FAILURE(t.StartWindow());
         // The window shows the mouse's level.
         EXPECT_TRUE(WaitFor([&] { return t.StoredProfile(0)->ConfigInfo.CurrentCPIIndex == 3; }))
             << "at the start: " << t.LevelAndRate(0);
     },
     {}, 10},
    {"LevelChosenOnTheMouseAfterARateSavedInTheWindow",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         const int p = t.m_round % 5;
         ASSERT_NO_FATAL_FAILURE(RateEditedInTheWindowAndSaved(t, p));
         // With the window closed, a new level for that profile on the
         // mouse; every other round the user then moves on to the next
         // profile.
         ASSERT_TRUE(t.Profile(p));
         t.m_profile = p;
         t.m_level[std::size_t(p)] = t.OtherEnabledLevel(p, t.m_round);
         ASSERT_TRUE(t.Dpi(t.m_level[std::size_t(p)]));
         if (t.m_round % 2 == 1) {
             ASSERT_TRUE(t.Profile((p + 1) % 5));
             t.m_profile = (p + 1) % 5;
             ASSERT_TRUE(WaitFor([&] { return t.StoredProfileID() == (p + 1) % 5; })) << t.Views();
         }
         ASSERT_NO_FATAL_FAILURE(t.StartWindow());
     },
     {}, 10},
    {"MonitorRestartedAfterACrash",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(ChosenOnTheMouseWithoutTheMonitor(t));
         ASSERT_NO_FATAL_FAILURE(MonitorBack(t));
     },
     {}, 10},
    {"ApplyWhileTheMonitorIsDown",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(ChosenOnTheMouseWithoutTheMonitor(t));
         const int p = t.MouseProfile();
         ASSERT_TRUE(t.ApplyToItsEnd()) << "APPLY did not run to its end";
         EXPECT_EQ(t.MouseRate(p), t.m_rate[std::size_t(p)]) << "APPLY without the monitor: " << t.Chosen(p);
         EXPECT_EQ(t.MouseLevel(p), t.m_level[std::size_t(p)]) << "APPLY without the monitor: " << t.Chosen(p);
         ASSERT_NO_FATAL_FAILURE(MonitorBack(t));
     },
     {}, 10},
};

INSTANTIATE_TEST_SUITE_P(Rounds, MouseChangesEndToEnd, ::testing::ValuesIn(kMouseChangeRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// ---- what the window cannot know, and what the mouse holds nothing of ----

// One byte of the mouse's memory set, as erased or half-written memory
// leaves it.
bool PokeMouse(ReportOrderEndToEnd &t, int addr, std::uint8_t byte)
{
    const auto reply = hkt::sim::ControlRequest(
        t.MouseSocketPath(), wire::Message{wire::Type::Poke, 0, std::uint32_t(addr), QByteArray(1, char(byte))});
    return reply && reply->status == 0;
}

// The record of what the mouse holds is in the window's store.
bool RecordStored(ReportOrderEndToEnd &t)
{
    QByteArray record;
    return t.StoreForTest()->ReadValue(kKey, QStringLiteral("LevelsAndRatesInTheMouse"), record) == ReadStatus::Ok;
}

// The settings values of the window's store, by file: each value is
// replaced by a rename, so a new inode says a save of it has landed.
struct ValueFileIds {
    std::map<QString, std::pair<quint64, qint64>> ids; // name -> inode, size
};
ValueFileIds StoredValueFiles(const QString &root)
{
    ValueFileIds out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            out.ids[QFileInfo(path).fileName().toLower()] = {quint64(st.st_ino), qint64(st.st_size)};
    }
    return out;
}

// HKT75 started on a slow disk (every flush 700 ms), and killed as by a
// crash the moment the first of profile p's two stored values (its store,
// and the record of what the mouse holds) has been saved anew: the other is
// left as it was. `act` is what the user does once the window is there.
void KillBetweenTheTwoSaves(ReportOrderEndToEnd &t, int p, const std::function<void()> &act)
{
    const QString root = t.StoreRootPath();
    const QString profileValue = QStringLiteral("profile%1.pfd").arg(p + 1);
    const QString recordValue = QStringLiteral("levelsandratesinthemouse");
    ValueFileIds before = StoredValueFiles(root);
    t.SlowDiskForTheWindow(700);
    ASSERT_NO_FATAL_FAILURE(t.LaunchWindow());
    t.SlowDiskForTheWindow(0);
    if (act) {
        // The start's own saves first: its read of the mouse stores the
        // record once.
        ASSERT_NO_FATAL_FAILURE(t.AwaitWindow());
        ASSERT_TRUE(WaitFor([&] { return StoredValueFiles(root).ids.count(recordValue) == 1; }, 60000))
            << "the window's start never stored the record";
        before = StoredValueFiles(root);
        act();
    }
    QString saved;
    const auto savedAnew = [&] {
        const ValueFileIds now = StoredValueFiles(root);
        for (const QString &name : {profileValue, recordValue}) {
            const auto was = before.ids.find(name);
            const auto is = now.ids.find(name);
            if (is != now.ids.end() && (was == before.ids.end() || was->second != is->second)) {
                saved = name;
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(WaitFor([&] { return savedAnew() || !t.WindowRunning(); }, 60000, 2))
        << "neither " << profileValue.toStdString() << " nor the record was saved";
    t.KillWindow();
    const ValueFileIds after = StoredValueFiles(root);
    const auto changed = [&](const QString &name) {
        const auto was = before.ids.find(name);
        const auto is = after.ids.find(name);
        return is != after.ids.end() && (was == before.ids.end() || was->second != is->second);
    };
    // Killed between the two: one of them saved, the other not.
    ASSERT_TRUE(changed(profileValue) != changed(recordValue))
        << "the kill did not fall between the two saves: " << saved.toStdString();
}

// A byte the mouse holds that is no level or rate: the window's value is the
// only one there is, and APPLY writes it.
void MouseHoldsNothingUsable(ReportOrderEndToEnd &t, int p, int addr, std::uint8_t byte)
{
    ASSERT_NO_FATAL_FAILURE(t.FreshSession());
    const auto stored = t.StoredProfile(p);
    t.m_level[std::size_t(p)] = stored->ConfigInfo.CurrentCPIIndex;
    t.m_rate[std::size_t(p)] = GetReportRateCode(*stored);
    ASSERT_TRUE(PokeMouse(t, addr, byte));
    ASSERT_NO_FATAL_FAILURE(t.StartWindow());
}

// Profile 0's rate changed on the mouse with the window closed, after the
// stores were left in a state the window cannot judge: the mouse's value
// stands.
void RateAndLevelChosenOnTheMouseAfterwards(ReportOrderEndToEnd &t)
{
    ASSERT_TRUE(t.Profile(0));
    t.m_profile = 0;
    ASSERT_TRUE(WaitFor([&] { return t.StoredProfileID() == 0; })) << t.Views();
    t.m_level[0] = t.OtherEnabledLevel(0, t.m_round + 1);
    t.m_rate[0] = 4; // 250 Hz: neither the factory's nor the window's edit
    ASSERT_TRUE(t.Dpi(t.m_level[0]));
    ASSERT_TRUE(t.Rate(t.m_rate[0]));
    ASSERT_NO_FATAL_FAILURE(t.StartWindow());
}

// The byte the mouse held that it cannot use is the window's again.
void ExpectRepaired(ReportOrderEndToEnd &t, int addr, int byte)
{
    EXPECT_EQ(t.MouseByte(addr), byte) << "at " << addr;
}

void KeptAsBak(ReportOrderEndToEnd &t, const QByteArray &record)
{
    QByteArray bak;
    EXPECT_EQ(t.StoreForTest()->ReadValue(kKey, QStringLiteral("LevelsAndRatesInTheMouse.bak"), bak), ReadStatus::Ok);
    EXPECT_EQ(bak.toHex(' ').toStdString(), record.toHex(' ').toStdString());
}

const QByteArray kRandomRecord = QByteArray("\x5A\xC3\x11\x90\xEE\x02\x7F\x44", 8).repeated(5);

const Row kMouseValueRows[] = {
    {"RateFFInTheCurrentProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 0, 0x48, 0xFF); }},
    {"Rate03InTheCurrentProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 0, 0x48, 0x03); }},
    {"Rate00InTheCurrentProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 0, 0x48, 0x00); }},
    {"Level07InTheCurrentProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 0, 0x50, 0x07); }},
    {"RateFFInAnotherProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 2, 0x4A, 0xFF); }},
    {"Rate03InAnotherProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 3, 0x4B, 0x03); }},
    {"Rate00InAnotherProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 4, 0x4C, 0x00); }},
    {"Level07InAnotherProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 2, 2 * 256 + 0x50, 0x07); }},
    // A DPI table the mouse cannot play; APPLY writes the table whole.
    {"LevelCount00InAnotherProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 2, 0x24F, 0x00); },
     [](ReportOrderEndToEnd &t) { ExpectRepaired(t, 0x24F, 0x05); }},
    {"LevelCountFFInAnotherProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 2, 0x24F, 0xFF); },
     [](ReportOrderEndToEnd &t) { ExpectRepaired(t, 0x24F, 0x05); }},
    {"LevelCountBelowTheLevelInAnotherProfile",
     [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 3, 3 * 256 + 0x4F, 0x02); },
     [](ReportOrderEndToEnd &t) { ExpectRepaired(t, 3 * 256 + 0x4F, 0x05); }},
    // Level 1's X of 0 DPI, level 5's Y of 25550 DPI.
    {"DpiOf0InAnotherProfile", [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 4, 4 * 256 + 0x52, 0x00); },
     [](ReportOrderEndToEnd &t) { ExpectRepaired(t, 4 * 256 + 0x52, 0x14); }},
    {"DpiAbove16400InAnotherProfile",
     [](ReportOrderEndToEnd &t) { MouseHoldsNothingUsable(t, 1, 256 + 0x4F + 37, 0xFF); },
     [](ReportOrderEndToEnd &t) { ExpectRepaired(t, 256 + 0x4F + 37, 0x48); }},
    {"KilledBetweenTheTwoSavesOfApply",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         // 125 Hz chosen for PROFILE1 in the window, then APPLY, and the
         // window killed while APPLY stores it.
         ASSERT_NO_FATAL_FAILURE(KillBetweenTheTwoSaves(t, 0, [&] {
             t.ClickRate(8);
             EXPECT_TRUE(t.ClickApply());
         }));
         RateAndLevelChosenOnTheMouseAfterwards(t);
     },
     {}, 2},
    {"KilledBetweenTheTwoSavesOfTheStart",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         // A start that stored what the mouse held then.
         ASSERT_NO_FATAL_FAILURE(t.StartWindow());
         ASSERT_TRUE(WaitFor([&] { return RecordStored(t); })) << "the window's start never stored the record";
         ASSERT_NO_FATAL_FAILURE(t.CloseWindow());
         // 1000 Hz chosen on the mouse with the window closed: the next
         // start takes it and stores it, and is killed in between.
         ASSERT_TRUE(t.Rate(1));
         ASSERT_NO_FATAL_FAILURE(KillBetweenTheTwoSaves(t, 0, {}));
         RateAndLevelChosenOnTheMouseAfterwards(t);
     },
     {}, 2},
    {"AStoreOfTheVersionBeforeTheRecord",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         // The version before marked the profile shown first as well as the
         // one edited, and kept no record.
         ASSERT_TRUE(t.StoreForTest()->WriteValue(kKey, QStringLiteral("ProfilesNotYetInTheMouse"),
                                                  QByteArray("\x01\x01\x00\x00\x00", 5)));
         RateAndLevelChosenOnTheMouseAfterwards(t);
     }},
    {"ARecordOfUnknownEntries",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         ASSERT_TRUE(t.StoreForTest()->WriteValue(kKey, QStringLiteral("LevelsAndRatesInTheMouse"),
                                                  QByteArray("\xFF\x00\x00\x00", 4).repeated(5)));
         RateAndLevelChosenOnTheMouseAfterwards(t);
     },
     [](ReportOrderEndToEnd &t) { KeptAsBak(t, QByteArray("\xFF\x00\x00\x00", 4).repeated(5)); }},
    {"ARecordOfRandomBytes",
     [](ReportOrderEndToEnd &t) {
         ASSERT_NO_FATAL_FAILURE(t.FreshSession());
         ASSERT_TRUE(t.StoreForTest()->WriteValue(kKey, QStringLiteral("LevelsAndRatesInTheMouse"), kRandomRecord));
         RateAndLevelChosenOnTheMouseAfterwards(t);
     },
     [](ReportOrderEndToEnd &t) { KeptAsBak(t, kRandomRecord); }},
};

// The same check after stores the window cannot judge and a mouse that holds
// nothing usable in a profile.
INSTANTIATE_TEST_SUITE_P(Values, MouseChangesEndToEnd, ::testing::ValuesIn(kMouseValueRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// ---- a crash at any save ----

// Whose saves a crash falls in: those of an APPLY of an edit made in the
// window, or those of a start that takes a change made on the mouse while
// the window was closed.
enum class Saves { OfApply, OfTheStart };

// The window killed as by a crash right after its n-th save of `which`
// (whatever the mouse had got of the run by then, and nothing after), for n
// from `first` to the last save in steps of `step`; then, with the window
// closed, a level and a rate chosen on the mouse for profile 0; then the
// window started again and APPLY clicked: the mouse's choice is kept, and
// every other profile holds what it held. The saves are counted by a round
// without a crash first.
void KillAtEverySave(ReportOrderEndToEnd &t, Saves which, int first, int step)
{
    QTemporaryDir dir;
    const QString arm = dir.path() + QStringLiteral("/arm");
    const auto savesSoFar = [&] {
        QFile saves(arm + QStringLiteral(".saves"));
        return saves.open(QIODevice::ReadOnly) ? int(saves.readAll().count('\n')) : 0;
    };
    const auto armAt = [&](int n) {
        QFile f(arm);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QByteArray::number(n)) > 0;
    };
    // One round; with n = 0 the saves it made, counted once they stopped.
    const auto round = [&](int n) {
        QFile::remove(arm);
        QFile::remove(arm + QStringLiteral(".saves"));
        ASSERT_NO_FATAL_FAILURE(t.FreshSession());
        t.KillTheWindowAtASave(arm);
        if (which == Saves::OfTheStart) {
            // 125 Hz chosen on the mouse with the window closed.
            ASSERT_TRUE(t.Rate(8));
            t.m_rate[0] = 8;
            ASSERT_TRUE(armAt(n));
            ASSERT_NO_FATAL_FAILURE(t.LaunchWindow());
            if (n == 0) {
                // The start has run to its end before its saves are taken
                // as over: a loaded machine can take longer than the quiet
                // below to build and register the window, and a window asked
                // to end before it is there never hears it. It is there, it
                // has read the mouse and stored what it holds.
                ASSERT_NO_FATAL_FAILURE(t.AwaitWindow());
                ASSERT_TRUE(WaitFor([&] { return RecordStored(t); })) << "the window's start never stored the record";
                ASSERT_TRUE(t.MouseQuiet());
            }
        } else {
            ASSERT_NO_FATAL_FAILURE(t.StartWindow());
            // The start has read the mouse and stored what it holds.
            ASSERT_TRUE(WaitFor([&] { return RecordStored(t); })) << "the window's start never stored the record";
            ASSERT_TRUE(t.MouseQuiet());
            // 250 Hz chosen in the window, then APPLY.
            t.m_rate[0] = t.ClickRate(4);
            ASSERT_TRUE(armAt(n));
            const qint64 before = t.MouseLogSeq();
            ASSERT_TRUE(t.ClickApply());
            if (n == 0) {
                ASSERT_TRUE(WaitFor([&] { return t.MouseRefreshedAfter(before); })) << "APPLY did not run to its end";
            }
        }
        if (n == 0) {
            // The saves have stopped once none came for a while.
            int saves = -1;
            QDeadlineTimer quiet(1500);
            ASSERT_TRUE(WaitFor([&] {
                if (savesSoFar() != saves) {
                    saves = savesSoFar();
                    quiet.setRemainingTime(1500);
                }
                return quiet.hasExpired();
            }));
            ASSERT_TRUE(t.WindowRunning());
            ASSERT_NO_FATAL_FAILURE(t.CloseWindow());
            return;
        }
        ASSERT_TRUE(AwaitEnd(t.Window(), 60000))
            << "the window was not killed at its save " << n << " (" << savesSoFar() << " saves)";
        ASSERT_EQ(t.Window().exitStatus(), QProcess::CrashExit);
        t.SlowDiskForTheWindow(0);
        // The user's last word, on the mouse: another level and 1000 Hz.
        t.m_level[0] = t.OtherEnabledLevel(0, n);
        t.m_rate[0] = 1;
        ASSERT_TRUE(t.Dpi(t.m_level[0]));
        ASSERT_TRUE(t.Rate(1));
        ASSERT_NO_FATAL_FAILURE(t.StartWindow());
        ExpectEveryProfileAsChosenAfterApply(t);
    };
    ASSERT_NO_FATAL_FAILURE(round(0));
    const int saves = savesSoFar();
    ASSERT_GT(saves, 0) << "no save was counted";
    for (int n = first; n <= saves && !::testing::Test::HasFailure(); n += step) {
        SCOPED_TRACE("killed right after save " + std::to_string(n) + " of " + std::to_string(saves));
        round(n);
    }
    t.SlowDiskForTheWindow(0);
}

// How the first of two killed APPLYs ended, and how the start between them
// failed to read the mouse.
enum class FirstWrite { NeverLanded, Landed };
enum class MiddleStart { TransfersFail, MouseUnplugged };

// Two APPLYs killed, with a start between whose read of the mouse failed:
// the first one before its writes or after its write of 125 Hz reached the
// mouse (the record then still says 500 Hz, with 125 Hz in doubt), the
// second, of 250 Hz, before its writes. The mouse is left alone: the value
// it holds is one of the runs' or the one it held before them, so the user's
// last edit is still owed, and the next APPLY writes it.
void TwoApplysKilled(ReportOrderEndToEnd &t, FirstWrite first, MiddleStart middle)
{
    QTemporaryDir dir;
    const QString arm = dir.path() + QStringLiteral("/arm");
    const auto killedBeforeApplysWrites = [&](int code) {
        ASSERT_TRUE(WaitFor([&] { return RecordStored(t); })) << "the window's start never stored the record";
        ASSERT_TRUE(t.MouseQuiet());
        t.ClickRate(code);
        {
            // The macro database is the last thing APPLY saves before it
            // writes the mouse: the stores and the record hold the edit.
            QFile f(arm);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("MacroSet.MSDB") > 0);
        }
        const qint64 applied = t.MouseLogSeq();
        ASSERT_TRUE(t.ClickApply());
        ASSERT_TRUE(t.Window().waitForFinished(60000)) << "the window was not killed before APPLY's writes";
        ASSERT_EQ(t.Window().exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(t.MouseLogged(std::uint64_t(applied),
                                [](const ReportOrderEndToEnd::LogEntry &e) {
                                    return ReportOrderEndToEnd::IsWriteState(e, 0);
                                }),
                  0u)
            << "APPLY opened the mouse's write bracket";
        QFile::remove(arm);
        QFile::remove(arm + QStringLiteral(".saves"));
    };
    ASSERT_NO_FATAL_FAILURE(t.FreshSession());
    const int before = t.MouseRate(0);
    ASSERT_EQ(before, 2) << "the factory's 500 Hz";
    t.KillTheWindowAtASave(arm);
    ASSERT_NO_FATAL_FAILURE(t.StartWindow());
    ASSERT_NO_FATAL_FAILURE(killedBeforeApplysWrites(8)); // 125 Hz
    ASSERT_EQ(t.MouseRate(0), before) << "the first APPLY wrote the mouse";
    if (first == FirstWrite::Landed) {
        // Its write of the rate reached the mouse before the kill: the mouse
        // holds what the run wrote, no report of it made.
        ASSERT_TRUE(t.Poke(0x48, QByteArray(1, char(8))));
        ASSERT_EQ(t.MouseRate(0), 8);
    }
    const int held = t.MouseRate(0);
    // The window starts without a mouse to answer it, through every retry of
    // its read.
    const std::uint64_t failingFrom = t.MouseLastSeq();
    if (middle == MiddleStart::MouseUnplugged)
        ASSERT_TRUE(t.Unplug());
    else
        ASSERT_TRUE(t.FailTransfers(1u << 30));
    t.KillTheWindowAtASave(arm);
    ASSERT_NO_FATAL_FAILURE(t.StartWindow());
    if (middle == MiddleStart::TransfersFail) {
        ASSERT_TRUE(WaitFor([&] {
            return t.MouseLogged(failingFrom, [](const ReportOrderEndToEnd::LogEntry &e) {
                       return ReportOrderEndToEnd::IsTransfer(e) && e.status != 0;
                   }) != 0;
        })) << "no read of the window's start failed";
    }
    ASSERT_TRUE(t.MouseQuiet(3000)) << "the window's reads never stopped";
    ASSERT_NO_FATAL_FAILURE(killedBeforeApplysWrites(4)); // 250 Hz
    if (middle == MiddleStart::MouseUnplugged)
        ASSERT_TRUE(t.Plug());
    else
        ASSERT_TRUE(t.FailTransfers(0));
    ASSERT_EQ(t.MouseRate(0), held) << "the second APPLY wrote the mouse";
    // The mouse left alone: the next start and APPLY write the last edit.
    t.SlowDiskForTheWindow(0);
    ASSERT_NO_FATAL_FAILURE(t.StartWindow());
    t.m_rate[0] = 4;
    ExpectEveryProfileAsChosenAfterApply(t);
    EXPECT_EQ(t.MouseRate(0), 4) << t.LevelAndRate(0);
}

class KilledAtASaveEndToEnd : public ReportOrderEndToEnd {};

TEST_P(KilledAtASaveEndToEnd, TheMousesLaterChoiceIsKeptByTheNextApply)
{
    GetParam().burst(*this);
}

// APPLY's saves in two halves, so the two run side by side.
const Row kKillRows[] = {
    {"OddSavesOfApply", [](ReportOrderEndToEnd &t) { KillAtEverySave(t, Saves::OfApply, 1, 2); }},
    {"EvenSavesOfApply", [](ReportOrderEndToEnd &t) { KillAtEverySave(t, Saves::OfApply, 2, 2); }},
    {"SavesOfTheStart", [](ReportOrderEndToEnd &t) { KillAtEverySave(t, Saves::OfTheStart, 1, 1); }},
    {"TwoApplysKilledBeforeTheirWrites",
     [](ReportOrderEndToEnd &t) { TwoApplysKilled(t, FirstWrite::NeverLanded, MiddleStart::TransfersFail); }},
    {"TwoApplysKilledTheFirstAfterItsWrite",
     [](ReportOrderEndToEnd &t) { TwoApplysKilled(t, FirstWrite::Landed, MiddleStart::TransfersFail); }},
    {"TwoApplysKilledTheFirstAfterItsWriteTheMouseUnpluggedBetween",
     [](ReportOrderEndToEnd &t) { TwoApplysKilled(t, FirstWrite::Landed, MiddleStart::MouseUnplugged); }},
};

INSTANTIATE_TEST_SUITE_P(Crash, KilledAtASaveEndToEnd, ::testing::ValuesIn(kKillRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// The session's end (SIGTERM) 2 to 5 s after the window's start, while it
// shows, reads the mouse and stores what it read: each time the window ends
// in order (its own exit, code 0), with nothing of it left running.
class EndedDuringTheStartEndToEnd : public ReportOrderEndToEnd {};

TEST_P(EndedDuringTheStartEndToEnd, TheWindowEndsInOrder)
{
    GetParam().burst(*this);
}

const Row kEndedRows[] = {
    {"SigtermTwoToFiveSecondsAfterTheStart",
     [](ReportOrderEndToEnd &t) {
         for (int round = 0; round < 10 && !::testing::Test::HasFailure(); ++round) {
             const unsigned long after = 2000 + 333 * unsigned(round);
             SCOPED_TRACE("SIGTERM " + std::to_string(after) + " ms after the start");
             ASSERT_NO_FATAL_FAILURE(t.FreshSession());
             ASSERT_NO_FATAL_FAILURE(t.LaunchWindow());
             QThread::msleep(after);
             ASSERT_TRUE(t.WindowRunning()) << "the window ended by itself";
             ::kill(pid_t(t.Window().processId()), SIGTERM);
             ASSERT_TRUE(AwaitEnd(t.Window(), 30000)) << "the window did not end within 30 s of SIGTERM";
             EXPECT_EQ(t.Window().exitStatus(), QProcess::NormalExit);
             EXPECT_EQ(t.Window().exitCode(), 0);
         }
     }},
};

INSTANTIATE_TEST_SUITE_P(Session, EndedDuringTheStartEndToEnd, ::testing::ValuesIn(kEndedRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// The monitor installed without its hook library says so in a box; while
// the box is open the monitor's window is there and answers, from its main
// loop, what the configuration program sends it.
TEST(MonitorWithoutItsHookLibrary, AnswersItsMessagesWhileTheErrorBoxIsOpen)
{
    hkt::testfixtures::PrivateXServer x;
    if (x.Name().isEmpty())
        GTEST_SKIP() << "no Xvfb";
    QTemporaryDir tmp(QStringLiteral("/tmp/hkt-nohook-XXXXXX"));
    for (const char *d : {"/run", "/config", "/home", "/prog"})
        QDir().mkpath(tmp.path() + d);
    QFile::setPermissions(tmp.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The executable loads the program's module from its own folder.
    ASSERT_TRUE(QFile::copy(kBin + "/HKT75MON", tmp.path() + "/prog/HKT75MON"));
    ASSERT_TRUE(QFile::copy(kBin + "/HKT75MON-program.so", tmp.path() + "/prog/HKT75MON-program.so"));
    QFile::setPermissions(tmp.path() + "/prog/HKT75MON",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path() + "/run");
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.path() + "/config");
    env.insert(QStringLiteral("HOME"), tmp.path() + "/home");
    env.insert(QStringLiteral("HKT75_HID"), QStringLiteral("sim:") + tmp.path() + "/run/no-mouse.sock");
    env.insert(QStringLiteral("DISPLAY"), x.Name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + tmp.path() + "/run/no-pulse");
    QProcess monitor;
    monitor.setProcessEnvironment(env);
    monitor.setProcessChannelMode(QProcess::ForwardedChannels);
    monitor.start(tmp.path() + "/prog/HKT75MON", {});
    ASSERT_TRUE(monitor.waitForStarted(30000));

    QProcess search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                             QStringLiteral("^Error$")});
    ASSERT_TRUE(search.waitForFinished(30000)) << "the error box never opened";
    ASSERT_EQ(search.exitCode(), 0);
    const QString root = tmp.path() + "/run";
    const WindowHandle window = FindWindowByClass(QStringLiteral("THKT75MONMAIN"), root);
    ASSERT_TRUE(window) << "the monitor's window is not there while the box is open";
    EXPECT_EQ(SendWindowMessage(window, WM_PROFILE_CHANGED, 1, 2), std::optional<std::int64_t>(0));
    QByteArray id;
    DirectoryValueStore store(tmp.path() + "/config/hkt75/registry");
    EXPECT_EQ(store.ReadValue(kKey, QStringLiteral("ProfileID"), id), ReadStatus::Ok);
    EXPECT_EQ(id, QByteArray("\x02\x00\x00\x00", 4));

    monitor.terminate();
    EXPECT_TRUE(AwaitEnd(monitor, 30000));
}

} // namespace
