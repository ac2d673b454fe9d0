// What the PC knows of the mouse's own state, driven through every order in
// which a write of the window's, a read's answer and a report of the mouse's
// can arrive. A small model of the window, the mouse and the monitor plays
// each order: the window acts on the value's judgements as the real window
// does (it follows a read or a switch report, or stays and tells the
// monitor its profile), and the mouse changes only by the window's writes
// and the user's presses.
#include "core/MouseKnowledge.h"

#include "core/pubunit_device_encoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TState = TMouseState;

// ---- the active profile ---------------------------------------------------------------

// The window shows its stored profile 1; the mouse was switched to 3 while the
// window was closed, and the monitor followed it there.
struct TProfileModel {
    static constexpr int kStored = 1, kMouseOn = 3;
    TMouseKnowledge k;
    int shown = kStored;
    int mouse = kMouseOn;
    int monitor = kMouseOn;
    bool edited = false;
    std::vector<std::string> broken; // what the invariant found, step by step

    // The window's read of the mouse's profile: only while the mouse has not
    // said it (later reads take only the levels and rates).
    void Read()
    {
        if (!k.ProfileKnown() && k.FollowsProfileRead(mouse, shown, edited))
            shown = mouse;
    }
    // The monitor's report of the profile it found the mouse on, judged as the
    // window does: by the mouse's state when it is handled.
    void Report(int reported)
    {
        const std::uint64_t arrivedAt = k.Writes();
        if (k.LeavesStartUpSwitch(reported, shown, edited)) {
            monitor = shown;
            return;
        }
        bool followed = false;
        const TMouseKnowledge::TWrite *last = k.LastWrite(TState::ActiveProfile, 0);
        if (mouse == reported) {
            followed = true;
        } else if (k.WrittenSince(TState::ActiveProfile, 0, arrivedAt) && last->Value == mouse &&
                   last->Value != reported) {
            // A write of the window's came over the user's press: given back.
            mouse = reported;
            k.Wrote(TState::ActiveProfile, reported, reported);
            followed = true;
        }
        if (followed)
            shown = reported;
        monitor = shown;
        k.SwitchJudged(reported, shown, followed);
    }
    // APPLY: the window's profile becomes the mouse's, and the monitor's.
    void Apply()
    {
        mouse = shown;
        k.Wrote(TState::ActiveProfile, shown, shown);
        monitor = shown;
    }
    // A DPI level chosen: an edit, written into the profile shown at once,
    // and the monitor told the window's profile.
    void ChooseLevel()
    {
        edited = true;
        k.Wrote(TState::CPILevel, shown, 2);
        monitor = shown;
    }
    void Check(const std::string &after)
    {
        // The monitor never names a profile that neither the window nor the
        // mouse is on.
        if (monitor != shown && monitor != mouse)
            broken.push_back("after " + after + ": the monitor on " + std::to_string(monitor) + ", the window on " +
                             std::to_string(shown) + ", the mouse on " + std::to_string(mouse));
    }
};

TEST(MouseKnowledge, EveryOrderOfAWriteAReadAndAReportEndsWhereTheUsersLastActionSays)
{
    // W: the window's write (APPLY, or a DPI level chosen); R: the window's
    // read of the mouse's profile answers; S: the monitor's report of the
    // profile it read. An edit made before any of them, or none.
    enum class TWriteKind { Apply, Level };
    for (const TWriteKind write : {TWriteKind::Apply, TWriteKind::Level})
        for (const bool editedFirst : {false, true}) {
            std::string order = "RSW";
            std::sort(order.begin(), order.end());
            do {
                const std::string name = order + (write == TWriteKind::Apply ? ", W APPLY" : ", W a level") +
                                         (editedFirst ? ", edited first" : "");
                SCOPED_TRACE(name);
                TProfileModel m;
                m.edited = editedFirst;
                // What the user did: edited in the window before the window
                // learnt the mouse's profile (the edit is the profile shown's),
                // or left the window to follow the mouse.
                bool editBeforeAnswer = editedFirst;
                bool answered = false;
                for (const char e : order) {
                    switch (e) {
                    case 'R':
                        m.Read();
                        answered = true;
                        break;
                    case 'S':
                        m.Report(TProfileModel::kMouseOn);
                        answered = true;
                        break;
                    default:
                        if (write == TWriteKind::Apply) {
                            m.Apply();
                        } else {
                            editBeforeAnswer = editBeforeAnswer || !answered;
                            m.ChooseLevel();
                        }
                        break;
                    }
                    m.Check(std::string(1, e));
                }
                EXPECT_EQ(m.broken, std::vector<std::string>{});
                EXPECT_TRUE(m.k.ProfileKnown());
                // An edit made before the mouse's answer keeps the window on
                // the profile shown; so does an APPLY made before it, which
                // put the mouse there. Otherwise the window is on the mouse's.
                const bool applyFirst = write == TWriteKind::Apply && order.find('W') < order.find('R') &&
                                        order.find('W') < order.find('S');
                const int expected =
                    editBeforeAnswer || applyFirst ? TProfileModel::kStored : TProfileModel::kMouseOn;
                EXPECT_EQ(m.shown, expected);
                // APPLY leaves the mouse where the window is; a level chosen
                // leaves the mouse's profile alone.
                EXPECT_EQ(m.mouse, write == TWriteKind::Apply ? m.shown : TProfileModel::kMouseOn);
                EXPECT_EQ(m.monitor, m.shown);
            } while (std::next_permutation(order.begin(), order.end()));
        }
}

TEST(MouseKnowledge, AReportOfTheSwitchLeftAtTheStartIsNewsAgainAfterTheWindowWritesTheProfile)
{
    TMouseKnowledge k;
    // The start-up read found the mouse on 3 while the user edited profile 1.
    EXPECT_FALSE(k.FollowsProfileRead(3, 1, true));
    EXPECT_TRUE(k.LeavesStartUpSwitch(3, 1, true));
    EXPECT_FALSE(k.LeavesStartUpSwitch(2, 1, true)) << "another profile is a switch made since";
    EXPECT_EQ(k.LeftSwitchFor(1), 3);
    EXPECT_EQ(k.LeftSwitchFor(0), -1) << "the window left profile 1: the switch is forgotten";
    EXPECT_FALSE(k.HasLeftSwitch());

    TMouseKnowledge w;
    EXPECT_FALSE(w.FollowsProfileRead(3, 1, true));
    w.Wrote(TState::ActiveProfile, 1, 1);
    EXPECT_FALSE(w.LeavesStartUpSwitch(3, 1, true));
    EXPECT_EQ(w.LeftSwitchFor(1), -1);

    // A new window knows nothing yet; the levels and rates stay.
    w.HoldsRate(2, 250);
    w.WindowStarts();
    EXPECT_FALSE(w.ProfileKnown());
    EXPECT_EQ(w.Writes(), 0u);
    EXPECT_EQ(w.Holds(2).Rate, 250);
}

// ---- a rate in doubt ----------------------------------------------------------------

// Profile 1's rate: the mouse held 500 Hz; APPLY for 125 Hz wrote it and was
// killed before it noted that (125 Hz in doubt); a later APPLY for 250 Hz,
// the user's last edit, was killed before its writes (250 Hz in doubt too).
// The mouse holds 125 Hz. Then, in every order: the window's write of what
// the PC holds (W), a read of the mouse's rate (R), the user's press of the
// mouse's rate button, to 1000 Hz, which the mouse reports (M).
struct TRateModel {
    static constexpr int kProfile = 1;
    TMouseKnowledge k;
    int pc = 250;
    int mouse = 125;
    std::vector<int> pcValues{250};

    TRateModel()
    {
        k.Restore(kProfile, {{1, 500}, 0, REPORT_RATE_CODE_125 | REPORT_RATE_CODE_250}, {1, pc});
    }
    // As the window takes a read: the doubt settled, then the PC's value
    // follows the mouse unless it is owed.
    void Read()
    {
        k.Settle(kProfile, -1, mouse);
        const bool owed = k.RateOwed(kProfile, pc);
        k.HoldsRate(kProfile, mouse);
        if (!owed)
            pc = mouse;
        pcValues.push_back(pc);
    }
    void Write()
    {
        mouse = pc;
        const int code = pc == 125 ? REPORT_RATE_CODE_125 : pc == 250 ? REPORT_RATE_CODE_250
                         : pc == 500 ? REPORT_RATE_CODE_500 : REPORT_RATE_CODE_1000;
        k.Wrote(TState::ReportRate, kProfile, code);
    }
    void Press()
    {
        mouse = 1000;
        k.HoldsRate(kProfile, 1000);
        pc = 1000;
        pcValues.push_back(pc);
    }
};

TEST(MouseKnowledge, ARateAnyKilledRunMayHaveWrittenIsNeverTakenForAChangeMadeOnTheMouse)
{
    std::vector<std::string> orders;
    for (std::string set : {"R", "W", "M", "RW", "RM", "WM", "MRW"}) {
        std::sort(set.begin(), set.end());
        do
            orders.push_back(set);
        while (std::next_permutation(set.begin(), set.end()));
    }
    for (const std::string &order : orders) {
        SCOPED_TRACE(order);
        TRateModel m;
        for (const char e : order) {
            if (e == 'R')
                m.Read();
            else if (e == 'W')
                m.Write();
            else
                m.Press();
        }
        // The user's last action: the press on the mouse when there was
        // one, else the edit of 250 Hz. The mouse holds it once written.
        const bool pressed = order.find('M') != std::string::npos;
        EXPECT_EQ(m.pc, pressed ? 1000 : 250);
        EXPECT_EQ(std::count(m.pcValues.begin(), m.pcValues.end(), 125), 0)
            << "a killed run's value taken for the mouse's";
        EXPECT_EQ(m.k.RateOwed(TRateModel::kProfile, m.pc), m.mouse != m.pc);
    }
}

TEST(MouseKnowledge, WhatIsKeptOfADoubtIsWhatTheMouseHeldBeforeBesideEveryValueInDoubt)
{
    struct Case {
        const char *name;
        TMouseKnowledge::TStored stored; // as kept by the runs before
        TMouseKnowledge::THolds pc;      // the profile as stored
        TMouseKnowledge::THolds holds;   // counted as held until a read
        TMouseKnowledge::THolds write;   // this run's owed values (-1 / 0: none)
        TMouseKnowledge::TStored kept;   // what this run keeps ahead of its writes
    };
    const Case cases[] = {
        {"nothing in doubt, a run writes level 3 and 125 Hz", {{1, 500}, 0, 0}, {1, 500}, {1, 500}, {3, 125},
         {{1, 500}, 0x08, REPORT_RATE_CODE_125}},
        {"one run in doubt: counted as landed", {{1, 500}, 0x08, REPORT_RATE_CODE_125}, {3, 125}, {3, 125}, {-1, 0},
         {{1, 500}, 0x08, REPORT_RATE_CODE_125}},
        {"a second run adds its values", {{1, 500}, 0x08, REPORT_RATE_CODE_125}, {3, 125}, {3, 125}, {2, 250},
         {{1, 500}, 0x0C, REPORT_RATE_CODE_125 | REPORT_RATE_CODE_250}},
        {"written back to what the mouse held: no doubt of its own", {{1, 500}, 0x08, REPORT_RATE_CODE_125},
         {3, 125}, {3, 125}, {1, 500}, {{1, 500}, 0x08, REPORT_RATE_CODE_125}},
        // Saved by the close question after a killed run, never written.
        {"a value saved but never written is owed", {{1, 500}, 0x08, REPORT_RATE_CODE_125}, {2, 1000}, {1, 500},
         {2, 1000}, {{1, 500}, 0x0C, REPORT_RATE_CODE_125 | REPORT_RATE_CODE_1000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMouseKnowledge k;
        k.Restore(1, c.stored, c.pc);
        EXPECT_EQ(k.Holds(1), c.holds);
        const TMouseKnowledge::THolds pc{c.write.Level >= 0 ? c.write.Level : c.pc.Level,
                                         c.write.Rate > 0 ? c.write.Rate : c.pc.Rate};
        EXPECT_EQ(k.WritingAhead(1, pc), c.write.Level >= 0 || c.write.Rate > 0);
        const TMouseKnowledge::TStored kept = k.Stored(1);
        EXPECT_EQ(kept.Held, c.kept.Held);
        EXPECT_EQ(int(kept.LevelsInDoubt), int(c.kept.LevelsInDoubt));
        EXPECT_EQ(int(kept.RatesInDoubt), int(c.kept.RatesInDoubt));
        // What the mouse is found holding afterwards settles it all.
        k.EndWriting();
        k.HoldsLevel(1, 4);
        k.HoldsRate(1, 250);
        EXPECT_EQ(int(k.Stored(1).LevelsInDoubt), 0);
        EXPECT_EQ(int(k.Stored(1).RatesInDoubt), 0);
        EXPECT_EQ(k.Stored(1).Held, (TMouseKnowledge::THolds{4, 250}));
    }
}

} // namespace
