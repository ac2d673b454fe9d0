// The warning that another program held the mouse for the whole wait and the
// window went ahead without it (or a program stopped while it waited for the
// mouse kept the window from its turn for the whole wait): once per event,
// saying whether the settings were read or written, never over APPLY's
// progress, and taking no click from the window.
#include "MainConfigFixture.h"

#include "config/ui/showdialog.h"
#include "core/pubunit_device_records.h"
#include "peer/PeerProcess.h"
#include "peer/StoppedTurnHolder.h"
#include "platform/DeviceTransferLock.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QProgressBar>
#include <QTest>

#include <chrono>
#include <functional>

using namespace hkt::testapp;

namespace {

constexpr int kWait = 10000;

class MouseHeldWarningTest : public MainConfigTest {
protected:
    TMainConfigSetup WindowSetup() override
    {
        TMainConfigSetup s = MainConfigTest::WindowSetup();
        if (m_realDialogs) {
            s.Dialog = {};
            return s;
        }
        s.Dialog = [this](const QString &t, const QString &x) {
            m_dialogs.push_back({t, x});
            m_progressAtDialog.push_back(!m_form->ProgressBarTime->isHidden());
            return m_dialogAnswer;
        };
        return s;
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TFrmDialog *>(w))
                w->close();
        m_other.reset();
        m_stopped.reset();
        hkt::platform::SetRuntimeFolder(std::nullopt);
        MainConfigTest::TearDown();
    }
    // Another program takes the window's device lock and never lets go.
    void HoldTheMouse()
    {
        hkt::platform::SetRuntimeFolder(Runtime() + "/hkt75");
        m_other = std::make_unique<PeerProcess>(Runtime(), QStringList{"TTransferPeer", "--lock"});
        ASSERT_EQ(m_other->NextLine(), "locked");
        m_other->Command("take 60000");
        ASSERT_EQ(m_other->NextLine(), "held");
    }
    // A program stopped while it waited for the mouse holds the runs' turn
    // for good; the mouse itself is free.
    void StopAWaiterForTheMouse()
    {
        hkt::platform::SetRuntimeFolder(Runtime() + "/hkt75");
        m_stopped = std::make_unique<StoppedTurnHolder>(Runtime(), Runtime() + "/hkt75");
        ASSERT_TRUE(m_stopped->Ready());
    }
    int Said(const char *text) const
    {
        return int(std::count_if(m_dialogs.begin(), m_dialogs.end(),
                                 [&](const DialogCall &d) { return d.text == QString::fromLatin1(text); }));
    }
    // Everything queued so far has run.
    static void Settle()
    {
        bool reached = false;
        QMetaObject::invokeMethod(qApp, [&] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, kWait));
    }
    static std::vector<QWidget *> ShownBoxes()
    {
        std::vector<QWidget *> shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TFrmDialog *>(w) && w->isVisible())
                shown.push_back(w);
        return shown;
    }
    // The window built, and its notices of the mouse watched from the start
    // (the first comes from its loop, never inside the constructor).
    THKT75CFGMAIN &WatchedForm()
    {
        THKT75CFGMAIN &form = Form();
        const auto arrival = form.kwHIDEvent1->OnDeviceArrival;
        form.kwHIDEvent1->OnDeviceArrival = [this, arrival](QObject *sender) {
            arrival(sender);
            ++m_arrivals;
        };
        return form;
    }
    // The window's notice of the mouse after its start has been handled.
    void AwaitStartUpArrival() { ASSERT_TRUE(QTest::qWaitFor([&] { return m_arrivals > 0; }, kWait)); }

    int m_arrivals = 0;
    bool m_realDialogs = false;
    std::unique_ptr<PeerProcess> m_other;
    std::unique_ptr<StoppedTurnHolder> m_stopped;
    std::vector<bool> m_progressAtDialog;
};

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TEST_F(MouseHeldWarningTest, AStartAndAReplugEachSayOnceThatTheSettingsWereOnlyRead)
{
    ASSERT_NO_FATAL_FAILURE(HoldTheMouse());
    THKT75CFGMAIN &form = WatchedForm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_dialogs.empty(); }, kWait));
    ASSERT_NO_FATAL_FAILURE(AwaitStartUpArrival());
    // The monitor, its readers opened after the start-up read, asks for
    // another: read too, and held up too, but the same presence of the mouse.
    const std::size_t sets = Sets().size();
    form.WndProc(WM_MOUSE_READ_AGAIN, 0, NowMs());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sets().size() >= sets + 2 * PROFILE_COUNT && !form.DeviceWrites().Busy(); },
                                kWait));
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].title, QStringLiteral("WARNING"));
    EXPECT_EQ(Said(kMouseHeldElsewhereReadText), 1) << m_dialogs[0].text.toStdString();

    // Unplugged and plugged in again: a new event, said once more.
    m_mouse->Unplug();
    m_mouse->Plug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialogs.size() >= 2; }, kWait));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(m_dialogs.size(), 2u);
    EXPECT_EQ(Said(kMouseHeldElsewhereReadText), 2);
}

// A profile switch the mouse reports reads the mouse's active profile and
// writes nothing when the mouse stands by it, or has moved on: no warning
// says the settings were written (the monitor reports the mouse's profile
// at its first read of a fresh store, right after the window's start).
TEST_F(MouseHeldWarningTest, ASwitchReportedByTheMouseThatWritesNothingIsNotSaidToHaveWritten)
{
    ASSERT_NO_FATAL_FAILURE(HoldTheMouse());
    THKT75CFGMAIN &form = WatchedForm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_dialogs.empty(); }, kWait));
    ASSERT_NO_FATAL_FAILURE(AwaitStartUpArrival());
    ASSERT_NO_FATAL_FAILURE(Settle());
    const std::size_t sets = Sets().size();
    m_mouse->SetProfile(3);
    // Stood by, then no longer (the mouse is on 3, not 1).
    for (const int reported : {3, 1}) {
        const std::size_t before = Sets().size();
        form.WMSwitchProfile(reported, form.DeviceWrites().MouseStateWrites());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Sets().size() > before && !form.DeviceWrites().Busy(); }, kWait));
        ASSERT_NO_FATAL_FAILURE(Settle());
    }
    for (std::size_t i = sets; i < Sets().size(); ++i)
        EXPECT_EQ(int(Sets()[i][1]), 3) << "report " << i << " is no read";
    EXPECT_EQ(Said(kMouseHeldElsewhereText), 0);
    EXPECT_EQ(m_dialogs.size(), 1u);
}

// APPLY waits once for the mouse, whatever keeps it from it, and says so.
TEST_F(MouseHeldWarningTest, AfterApplyItSaysTheSettingsWereWrittenOnceTheProgressHasEnded)
{
    THKT75CFGMAIN &form = WatchedForm();
    ASSERT_NO_FATAL_FAILURE(AwaitStartUpArrival());
    ASSERT_TRUE(m_dialogs.empty());
    struct Case {
        const char *name;
        std::function<void()> hold;
    };
    const Case cases[] = {
        {"another program holds the mouse", [&] { HoldTheMouse(); }},
        {"a program stopped while it waited for the mouse holds the turn", [&] { StopAWaiterForTheMouse(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.DeviceWrites().Busy() && form.ProgressBarTime->isHidden(); },
                                    kWait));
        ASSERT_NO_FATAL_FAILURE(c.hold());
        const std::size_t before = m_dialogs.size();
        const auto waits = hkt::platform::DeviceTransferRun::Waits();
        const auto inVain = hkt::platform::DeviceTransferRun::WaitsInVain();
        form.BtnApplyClick(form.BtnApply);
        ASSERT_FALSE(form.ProgressBarTime->isHidden()) << "APPLY shows its progress after its writes";
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialogs.size() > before; }, kWait));
        ASSERT_NO_FATAL_FAILURE(Settle());
        ASSERT_EQ(m_dialogs.size(), before + 1);
        EXPECT_EQ(m_dialogs.back().text, QString::fromLatin1(kMouseHeldElsewhereText));
        EXPECT_FALSE(m_progressAtDialog.back()) << "shown over the progress bar";
        EXPECT_EQ(hkt::platform::DeviceTransferRun::Waits(), waits + 1) << "APPLY waits once";
        EXPECT_EQ(hkt::platform::DeviceTransferRun::WaitsInVain(), inVain + 1);
        m_other.reset();
        m_stopped.reset();
    }
}

TEST_F(MouseHeldWarningTest, AnApplyClickedWhileTheWarningShowsRunsAndAddsNoSecondBox)
{
    m_realDialogs = true;
    THKT75CFGMAIN &form = WatchedForm();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_NO_FATAL_FAILURE(AwaitStartUpArrival());
    ASSERT_NO_FATAL_FAILURE(HoldTheMouse());
    form.BtnApplyClick(form.BtnApply);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownBoxes().size() == 1; }, kWait));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    const std::size_t before = Sets().size();
    const auto opensTheBracket = [&] {
        const auto sets = Sets();
        for (std::size_t i = before; i < sets.size(); ++i)
            if (sets[i].size() >= 3 && sets[i][1] == 6 && sets[i][2] == 0)
                return true;
        return false;
    };
    QTest::mouseClick(form.BtnApply, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(opensTheBracket, kWait)) << "the click on APPLY was lost";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.DeviceWrites().Busy() && form.ProgressBarTime->isHidden(); },
                                kWait));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(ShownBoxes().size(), 1u);
}
