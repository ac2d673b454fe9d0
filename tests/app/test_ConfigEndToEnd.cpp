// HKT75 as a real process beside the real monitor and the simulated mouse
// daemon, on a private X server: the window starts the monitor, a second
// HKT75 ends at once, APPLY pressed on the real window leaves the profile in
// the daemon's memory, WM_EXIT_PROGRAM ends both programs, the session's
// end ends HKT75 whatever is open, also during its start-up, a save at the
// close question that fails keeps the window, Escape on the close question
// keeps the window and its edit, a fresh store takes the desktop's
// language, a click made before the start-up read has the mouse's
// profile is kept, and a DPI level chosen then keeps the window on the
// profile it was chosen on.
#include "ConfigEndToEndFixture.h"

#include "core/pubunit_device_commands.h"
#include "core/pubunit_device_encoders.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <array>
#include <csignal>

using namespace hkt::platform;
using hkt::testapp::ConfigEndToEnd;
using hkt::testfixtures::AwaitEnd;
using hkt::testfixtures::WaitFor;

TEST_F(ConfigEndToEnd, StartsTheMonitorStaysSingleAndAppliesThroughTheRealWindow)
{
    QProcess &config = StartConfigOnFirstProfile();
    ASSERT_FALSE(HasFailure());

    // A second HKT75 ends at once, without a window; the first runs on.
    EXPECT_EQ(Run(kBin + "/HKT75", {}, nullptr, 10000), 0);
    EXPECT_EQ(config.state(), QProcess::Running);

    // APPLY, clicked on the real window.
    ASSERT_TRUE(ClickApply());
    // Factory profile 1 as the mouse holds it (worked out by hand).
    const std::vector<int> map = {0x0E, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                  0x0E, 0x00, 0xE2, 0x00, 0x0E, 0x00, 0xE9, 0x00, 0x0E, 0x00, 0xEA, 0x00,
                                  0x10, 0x00, 0x4F, 0x00, 0x10, 0x00, 0x50, 0x00, 0x0E, 0x00, 0xB5, 0x00,
                                  0x0E, 0x00, 0xB6, 0x00, 0x0E, 0x00, 0xCD, 0x00, 0x0F, 0x04, 0x3D, 0x00,
                                  0x0F, 0x08, 0x07, 0x00, 0x0D, 0x00, 0x00, 0x00};
    EXPECT_TRUE(WaitFor([&] { return Dump(0x90, 57) == map; }, 20000));
    EXPECT_EQ(Dump(0xF1, 6), (std::vector<int>{0x00, 0x00, 0xFF, 0x02, 0x03, 0x00}));
    EXPECT_EQ(Dump(0x48, 1), std::vector<int>{0x02});
    EXPECT_EQ(Dump(0x43, 1), std::vector<int>{0x00});

    // APPLY's run (its waits between writes and the message to the monitor)
    // ends first.
    QThread::msleep(3000);
    // A profile switched on the mouse reaches the window through the
    // monitor; the window's switch answers with WM_PROFILE_CHANGED, which
    // makes the monitor store the profile's number.
    ASSERT_TRUE(SwitchOnTheMouse(3));
    auto store = Store();
    const QByteArray three("\x03\x00\x00\x00", 4);
    EXPECT_TRUE(WaitFor([&] {
        QByteArray id;
        return store->ReadValue(QStringLiteral("software\\HKT75GM"), QStringLiteral("ProfileID"), id) ==
                   ReadStatus::Ok &&
               id == three;
    }, 8000));
    EXPECT_EQ(config.state(), QProcess::Running);

    // WM_EXIT_PROGRAM ends the program without a question.
    PostWindowMessage(FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), Runtime()), WM_EXIT_PROGRAM, 0, 0);
    EXPECT_TRUE(AwaitEnd(config, 15000));
    EXPECT_EQ(config.exitCode(), 0);
}

TEST_F(ConfigEndToEnd, AProfileSwitchedOnTheMouseDuringApplyReachesTheWindow)
{
    QProcess &config = StartConfigOnFirstProfile();
    ASSERT_FALSE(HasFailure());
    // The monitor reads the mouse a while after its start: a switch made
    // with nothing else running, repeated until the window follows it,
    // shows that it does.
    ASSERT_TRUE(WaitFor([&] {
        if (!SwitchOnTheMouse(1))
            return false;
        QThread::msleep(500);
        return WindowProfile() == 1 && StoredProfileID() == 1;
    }));
    // The switch lands inside APPLY's run: its waits between writes and its
    // message to the monitor. (Made before the window has taken the click,
    // it would be a switch APPLY puts back.) The run is under way once the
    // mouse's write bracket has opened.
    const auto lastSeq = [&] {
        const QList<QByteArray> log = MouseLog();
        for (auto it = log.crbegin(); it != log.crend(); ++it)
            if (!it->isEmpty())
                return it->split(' ').first().toLongLong();
        return 0LL;
    };
    const qint64 beforeTheClick = lastSeq();
    ASSERT_TRUE(ClickApply());
    ASSERT_TRUE(WaitFor([&] {
        for (const QByteArray &line : MouseLog())
            if (line.split(' ').first().toLongLong() > beforeTheClick && line.contains(" set status=0 ") &&
                line.contains(": 02 06 +"))
                return true;
        return false;
    })) << "APPLY's run never opened the write bracket";
    ASSERT_TRUE(SwitchOnTheMouse(3));
    // The window follows the mouse (it stores the profile as its current
    // one, the monitor stores its number) and the mouse stays on it.
    EXPECT_TRUE(WaitFor([&] { return WindowProfile() == 3 && StoredProfileID() == 3; }, 15000))
        << "window " << WindowProfile() << ", monitor " << StoredProfileID();
    // Still so once everything APPLY and the switch started has ended.
    QThread::msleep(3000);
    EXPECT_EQ(WindowProfile(), 3);
    EXPECT_EQ(StoredProfileID(), 3);
    EXPECT_EQ(Dump(0x43, 1), std::vector<int>{0x03});
    EXPECT_EQ(config.state(), QProcess::Running);
}

TEST_F(ConfigEndToEnd, TheSessionsEndWithTheCloseQuestionOpenEndsAtOnceStoringNothing)
{
    QProcess &config = StartConfigOnFirstProfile();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitFor([&] { return VisibleWindows().size() == 1; }));
    const QByteArray main = VisibleWindows().first();
    ASSERT_TRUE(EditTheRate(QString::fromLatin1(main)));
    ASSERT_EQ(Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                              QString::fromLatin1(main), QStringLiteral("652"), QStringLiteral("92"),
                                              QStringLiteral("click"), QStringLiteral("1")}),
              0);
    // The question is up beside the window.
    ASSERT_TRUE(WaitFor([&] { return VisibleWindows().size() == 2; }));
    const auto stored = Stored();

    ::kill(pid_t(config.processId()), SIGTERM);
    ASSERT_TRUE(AwaitEnd(config, 20000));
    EXPECT_EQ(config.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(config.exitCode(), 0);
    EXPECT_FALSE(FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), Runtime()));
    EXPECT_TRUE(Stored() == stored) << "something was stored";
}

TEST_F(ConfigEndToEnd, TheSessionsEndDuringTheStartUpWarningEndsTheProgramInOrder)
{
    // No documents folder can be made: the window warns once it shows.
    const QString documents = m_session.Home() + "/Documents";
    ASSERT_TRUE(QDir(documents).removeRecursively());
    QFile blocker(documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QProcess &config = Start(kBin + "/HKT75");
    // The window and the warning beside it.
    ASSERT_TRUE(WaitFor([&] { return VisibleWindows().size() == 2; }));
    ASSERT_TRUE(FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), Runtime()));

    ::kill(pid_t(config.processId()), SIGTERM);
    ASSERT_TRUE(AwaitEnd(config, 20000));
    EXPECT_EQ(config.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(config.exitCode(), 0);
    EXPECT_FALSE(FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), Runtime()));
    EXPECT_TRUE(QFileInfo(documents).isFile());
}

TEST_F(ConfigEndToEnd, ASaveAtTheCloseQuestionThatFailsSaysSoAndTheWindowStays)
{
    QProcess &config = StartConfigOnFirstProfile();
    ASSERT_FALSE(HasFailure());
    const QString main = MainWindow();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(EditTheRate(main));
    // The settings folder made a file: no store can write there, as root
    // neither.
    const QString folder =
        QFileInfo(Store()->ValueFile(QStringLiteral("software\\HKT75GM"), QStringLiteral("x"))).absolutePath();
    ASSERT_TRUE(QDir().rename(folder, folder + ".moved"));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const auto before = ScreenWithMainDrawn(main);
    ASSERT_FALSE(before.empty()) << "the window never drew itself";
    // The one dialog shown beside the main window, once it is up.
    const auto dialog = [&] {
        std::uint32_t id = 0;
        WaitFor([&] {
            const auto shown = Shown();
            for (const auto &w : shown)
                if (QString::number(w.id) != main)
                    id = w.id;
            return shown.size() == 2 && id != 0;
        });
        return id;
    };
    const QRect text(123, 83, 284, 96); // the dialogs' text
    const QPoint ok(177, 227);          // and their OK
    const QPoint okAlone(239, 227);     // OK of a message that only informs

    // CANCEL, then OK to the save question.
    ASSERT_TRUE(ClickAt(main, 652, 92));
    const std::uint32_t question = dialog();
    ASSERT_NE(question, 0u) << "no question";
    const QByteArray asked = PaintedLook(question, text, before);
    ASSERT_FALSE(asked.isEmpty()) << "the question never drew its text";
    ASSERT_TRUE(ClickAt(QString::number(question), ok.x(), ok.y()));

    // The failure is said in a dialog of its own text, and the program runs
    // on. Until the warning draws, its place shows the question's text or
    // the window's.
    std::uint32_t warning = 0;
    ASSERT_TRUE(WaitFor([&] {
        warning = dialog();
        return warning != 0 && DrawnOver(warning, text, before) && m_probe->Look(warning, text) != asked;
    })) << "no warning; the program " << (config.waitForFinished(1) ? "ended" : "runs");
    ASSERT_TRUE(ClickAt(QString::number(warning), okAlone.x(), okAlone.y()));
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 1; }));
    EXPECT_FALSE(config.waitForFinished(1));
    EXPECT_TRUE(FindWindowByClass(QStringLiteral("THKT75CFGMAIN"), Runtime()));

    // With the folder back, the edit is still unsaved: CANCEL asks again,
    // OK stores it and ends the program.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(folder + ".moved", folder));
    ASSERT_TRUE(ClickAt(main, 652, 92));
    const std::uint32_t again = dialog();
    ASSERT_NE(again, 0u) << "no question the second time";
    // Shown is not yet drawn on a busy machine: its text is awaited.
    EXPECT_TRUE(WaitFor([&] { return m_probe->Look(again, text) == asked; })) << "another question";
    ASSERT_TRUE(ClickAt(QString::number(again), ok.x(), ok.y()));
    ASSERT_TRUE(AwaitEnd(config, 20000));
    EXPECT_EQ(config.exitCode(), 0);
    auto dm = DataModule();
    EXPECT_EQ(dm->FProfileIndex, 0);
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.ReportRate, 1000);
}

// Escape on the close question is a step back to the window: the window
// stays with its edit and nothing is stored; asked again, OK stores the edit
// and the program ends with 0.
TEST_F(ConfigEndToEnd, EscapeOnTheCloseQuestionKeepsTheWindowAndTheEdit)
{
    QProcess &config = StartConfigOnFirstProfile();
    ASSERT_FALSE(HasFailure());
    const QString main = MainWindow();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(EditTheRate(main));
    const QRect text(123, 83, 284, 96); // the dialog's text
    const QPoint ok(177, 227);          // and its OK
    const auto before = ScreenWithMainDrawn(main);
    ASSERT_FALSE(before.empty()) << "the window never drew itself";

    ASSERT_TRUE(ClickAt(main, 652, 92));
    const std::uint32_t question = AwaitNewWindow(1);
    ASSERT_NE(question, 0u) << "no question";
    const QByteArray asked = PaintedLook(question, text, before);
    ASSERT_FALSE(asked.isEmpty()) << "the question never drew its text";
    const auto stored = Stored();
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QString::number(question)}));
    ASSERT_TRUE(XDo({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 1; }, 10000)) << "the question stays";

    // The window answers CANCEL with the same question again: the edit is
    // still there, unsaved.
    ASSERT_TRUE(ClickAt(main, 652, 92));
    const std::uint32_t again = AwaitNewWindow(1);
    ASSERT_NE(again, 0u) << "no question the second time; the program "
                         << (config.state() == QProcess::Running ? "runs" : "ended");
    // Shown is not yet drawn on a busy machine: its text is awaited.
    EXPECT_TRUE(WaitFor([&] { return m_probe->Look(again, text) == asked; })) << "another question";
    EXPECT_TRUE(Stored() == stored) << "something was stored";
    Shot(QStringLiteral("close-question-after-escape"));
    ASSERT_TRUE(ClickAt(QString::number(again), ok.x(), ok.y()));
    ASSERT_TRUE(AwaitEnd(config, 20000));
    EXPECT_EQ(config.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(config.exitCode(), 0);
    auto dm = DataModule();
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.ReportRate, 1000);
}

TEST_F(ConfigEndToEnd, AFreshStoreTakesTheDesktopsLanguageWhicheverProgramStartsFirst)
{
    // The monitor starts first, on a Hong Kong Chinese desktop: traditional
    // characters, the file's third language.
    m_env.insert(QStringLiteral("LANG"), QStringLiteral("zh_HK.UTF-8"));
    QProcess &monitor = Start(kBin + "/HKT75MON");
    ASSERT_TRUE(WaitFor(
        [&] { return bool(FindWindowByClass(QStringLiteral("THKT75MONMAIN"), Runtime())); }));
    const QString key = QStringLiteral("software\\HKT75GM");
    ASSERT_TRUE(Store()->ValueExists(key, QStringLiteral("allsettings.pfd")));
    EXPECT_EQ(DataModule()->FAllProfileSettingInfo.CurrentLanguage, 2);

    // The window, started later on a desktop asking for simplified Chinese,
    // follows the store.
    m_env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("zh_CN"));
    m_env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
    Start(kBin + "/HKT75");
    const QString main = MainWindow();
    ASSERT_FALSE(main.isEmpty());
    QByteArray title;
    EXPECT_TRUE(WaitFor([&] {
        title.clear();
        Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), main}, &title, 20000);
        return QString::fromUtf8(title).startsWith(QString::fromUtf8("\xE9\x81\x8A\xE6\x88\xB2\xE6\xBB\x91\xE9\xBC\xA0"
                                                                      "\xE8\xA8\xAD\xE5\xAE\x9A")); // 遊戲滑鼠設定
    })) << title.toStdString();
    EXPECT_EQ(DataModule()->FAllProfileSettingInfo.CurrentLanguage, 2);

    ::kill(pid_t(monitor.processId()), SIGTERM);
    EXPECT_TRUE(AwaitEnd(monitor, 20000));
}

// A first start (a fresh home: the stores' profile is the factory record's
// third, the mouse's its first), with the mouse's first transfers failing so
// that the window's start-up read of the mouse's profile is tried again:
// 1000 Hz clicked as soon as the window shows is the user's last action. The
// window stays on the profile it showed, also when the monitor, reading the
// mouse for the first time, passes on the profile the mouse was on all
// along; the edit is in the stores and APPLY writes it there.
TEST_F(ConfigEndToEnd, AClickBeforeARetriedStartUpReadIsKept)
{
    constexpr int kFreshProfile = 2;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(EndTheSuite());
        for (const QString &folder : {m_session.ConfigHome(), m_session.Home()}) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        ASSERT_TRUE(QDir().mkpath(m_session.Documents()));
        // The mouse as it comes, failing its first three transfers.
        ASSERT_EQ(VMouse({QStringLiteral("stop")}), 0);
        ASSERT_EQ(VMouse({QStringLiteral("start")}), 0);
        ASSERT_EQ(Dump(0x43, 1), std::vector<int>{0x00});
        ASSERT_EQ(VMouse({QStringLiteral("fail-after"), QStringLiteral("0"), QStringLiteral("3")}), 0);

        Start(kBin + "/HKT75");
        const QString main = MainWindow();
        ASSERT_FALSE(main.isEmpty());
        ASSERT_TRUE(EditTheRate(main));
        // The monitor's first read passes on the mouse's profile; the window
        // leaves it, and the monitor comes back to the window's profile (it
        // stores its number only when it follows a switch or is told one).
        // (The window reads the mouse by 1 s after its show, the monitor
        // 1.5 s after its start, which the show starts: the failures are
        // the window's, and the log says so should they not be.)
        ASSERT_TRUE(WaitFor([&] { return StoredProfileID() == kFreshProfile; }, 30000))
            << "the monitor's profile: " << StoredProfileID() << "; the mouse's failed transfers:\n"
            << [&] {
                   std::string failed;
                   for (const QByteArray &line : MouseLog())
                       if (line.contains("status=") && !line.contains("status=0 "))
                           failed += line.toStdString() + "\n";
                   return failed;
               }();
        ASSERT_TRUE(ClickApply());
        EXPECT_TRUE(WaitFor([&] {
            return Dump(0x43, 1) == std::vector<int>{kFreshProfile} &&
                   Dump(0x48 + kFreshProfile, 1) == std::vector<int>{REPORT_RATE_CODE_1000};
        }, 30000)) << "the mouse: profile " << ::testing::PrintToString(Dump(0x43, 1)) << ", rates "
                   << ::testing::PrintToString(Dump(0x48, 5));
        EXPECT_EQ(WindowProfile(), kFreshProfile);
        auto dm = DataModule();
        auto stored = std::make_unique<TMouseProfileInfo>();
        ASSERT_TRUE(dm->ReadProfileInfo(*stored, kFreshProfile));
        EXPECT_EQ(stored->ConfigInfo.ReportRate, 1000);
        EXPECT_EQ(StoredProfileID(), kFreshProfile);
        if (HasFailure())
            return;
    }
}

// The window, the monitor and the mouse on the first profile; the window
// closed; the third chosen on the mouse, which the monitor follows; the
// mouse failing its first three transfers. HKT75 started, and the DPI page's
// level 4 clicked at once: the level is chosen on the profile the window
// shows when it is clicked (the stored one while the retried start-up read
// has not answered, the mouse's after), and the window stays there whatever
// order the level's write and the read's answer take. The monitor is never
// left on a profile that neither the window nor the mouse is on.
TEST_F(ConfigEndToEnd, ALevelChosenAtTheStartKeepsTheWindowOnTheProfileItWasChosenOn)
{
    constexpr int kStored = 0, kMouseOn = 2, kLevel = 3;
    // The DPI tab, and level 4's radio on the DPI page.
    const QPoint dpiTab(16 + 120 + 58, 92), levelFour(24 + kLevel * 154 + 71, 118 + 57);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(EndTheSuite());
        ASSERT_EQ(VMouse({QStringLiteral("stop")}), 0);
        ASSERT_EQ(VMouse({QStringLiteral("start")}), 0);
        {
            auto dm = DataModule();
            ASSERT_TRUE(dm->SwitchToProfile(kStored));
            ASSERT_TRUE(dm->SaveBackAllProfileSettingInfo());
        }
        // The monitor runs alone and follows the mouse to the third profile.
        QProcess &monitorProcess = Start(kBin + "/HKT75MON");
        ASSERT_TRUE(WaitFor(
            [&] { return bool(FindWindowByClass(QStringLiteral("THKT75MONMAIN"), Runtime())); }, 30000));
        ASSERT_TRUE(WaitFor([&] {
            return SwitchOnTheMouse(kMouseOn) && StoredProfileID() == kMouseOn;
        }, 30000)) << "the monitor never followed the mouse";
        ASSERT_EQ(VMouse({QStringLiteral("fail-after"), QStringLiteral("0"), QStringLiteral("3")}), 0);

        Start(kBin + "/HKT75");
        const QString main = MainWindow();
        ASSERT_FALSE(main.isEmpty());
        ASSERT_TRUE(ClickAt(main, dpiTab.x(), dpiTab.y()));
        // The level clicked a little later each round after the start-up
        // read failed: its write lands before the retry, while the retry is
        // due (the retry then waits for the write's run), or after it.
        ASSERT_TRUE(WaitFor([&] {
            int failed = 0;
            for (const QByteArray &line : MouseLog())
                if (line.contains("status=") && !line.contains("status=0 "))
                    ++failed;
            return failed >= 3;
        }, 30000)) << "the start-up read never failed";
        QThread::msleep(std::array<unsigned long, 10>{0, 100, 200, 250, 300, 350, 400, 450, 550, 800}[round]);
        // The profile the level went to is the one the window showed then.
        // A click that lands while a read runs is not taken (the window
        // takes no input during a run): it is made again, as the user would.
        int chosenOn = -1;
        const auto levelWritten = [&] {
            for (const int p : {kStored, kMouseOn})
                if (Dump(CPITableAddress(p) + 1, 1) == std::vector<int>{kLevel})
                    chosenOn = p;
            return chosenOn >= 0;
        };
        for (int click = 0; click < 10 && chosenOn < 0; ++click) {
            ASSERT_TRUE(ClickAt(main, levelFour.x(), levelFour.y()));
            WaitFor(levelWritten, 3000);
        }
        ASSERT_GE(chosenOn, 0) << "the level never reached the mouse";
        // The three failures behind, a read of the mouse is answered.
        ASSERT_TRUE(WaitFor([&] {
            const QList<QByteArray> log = MouseLog();
            int failed = 0;
            bool answeredAfter = false;
            for (const QByteArray &line : log) {
                if (line.contains("status=") && !line.contains("status=0 "))
                    ++failed;
                else if (failed >= 3 && line.contains(" get ") && line.contains("status=0 "))
                    answeredAfter = true;
            }
            return answeredAfter;
        }, 30000)) << "no read was answered after the failed transfers";
        QThread::msleep(1500);
        // The window stays where the level was chosen, the mouse where the
        // user put it, the monitor on one of the two.
        EXPECT_TRUE(WaitFor([&] { return WindowProfile() == chosenOn; }, 10000))
            << "the window is on " << WindowProfile() << ", the level was chosen on " << chosenOn;
        EXPECT_EQ(Dump(0x43, 1), std::vector<int>{kMouseOn});
        const int monitor = StoredProfileID();
        EXPECT_TRUE(monitor == WindowProfile() || monitor == kMouseOn)
            << "the monitor on " << monitor << ", the window on " << WindowProfile() << ", the mouse on " << kMouseOn;
        if (HasFailure())
            return;
        // The monitor was started here, not by the window: ended here, as the
        // session ends it.
        monitorProcess.terminate();
        ASSERT_TRUE(AwaitEnd(monitorProcess, 30000));
    }
}
