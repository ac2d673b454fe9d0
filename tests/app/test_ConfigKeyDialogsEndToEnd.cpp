// The real HKT75 started from a program folder without the hook library:
// SINGLE KEY chosen for a mouse button says, in the suite's one message that
// names the library, that keys cannot be captured, and no key dialog opens to
// wait for a key it could never get. With HKT75_SHOT_DIR set, the screen with
// the message is saved there for a person to look at.
#include "ConfigEndToEndFixture.h"
#include "MainConfigFixture.h"

#include "config/app/MainConfig.h"
#include "config/app/MainConfigButtons.h"
#include "config/ui/kwMenuBox.h"
#include "config/ui/kwMenuController.h"
#include "config/ui/kwMenuEx.h"

#include <QApplication>
#include <QTemporaryDir>

using hkt::testapp::ConfigEndToEnd;
using hkt::testfixtures::WaitFor;

namespace {

constexpr QPoint kSaveAs(752, 602);
constexpr int kButton = 1; // the right button's callout: SINGLE KEY is allowed there

// Where the button's callout is in the window, and where SINGLE KEY is in the
// menu it opens: the same window built in this process over the shipped
// program folder.
struct Places {
    QPoint callout;    // window coordinates
    QPoint singleKey;  // menu coordinates
};

Places FindPlaces()
{
    Places out;
    hkt::testapp::ShippedWindow shipped;
    THKT75CFGMAIN &form = *shipped.form;
    QWidget *callout = form.ButtonsPage().BtnSet[kButton];
    out.callout = callout->mapTo(&form, callout->rect().center());
    form.ButtonsPage().BtnSet1Click(kButton);
    TkwMenuEx &menu = form.FunctionMenu();
    if (const TkwMenuLevel *level = menu.Items().Level())
        for (int row = 0; row < int(level->Rows.size()); ++row)
            if (level->Rows[size_t(row)].Text == QLatin1String("SINGLE KEY"))
                out.singleKey = menu.Controller().RowRect(menu.Items(), row).center().toPoint();
    menu.Controller().CloseMenus(menu.Items());
    return out;
}

} // namespace

class ConfigKeyDialogsEndToEnd : public ConfigEndToEnd {
protected:
    QRect GeometryOf(std::uint32_t id)
    {
        for (const auto &w : Shown())
            if (w.id == id)
                return w.geometry;
        return {};
    }
};

TEST_F(ConfigKeyDialogsEndToEnd, WithoutTheHookLibrarySingleKeySaysKeysCannotBeCapturedAndOpensNoDialog)
{
    const Places places = FindPlaces();
    ASSERT_FALSE(places.singleKey.isNull()) << "no SINGLE KEY in the button's menu";

    // The program folder as shipped, less the hook library. The program is a
    // copy (it finds its folder through its own path); the rest are links.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QFileInfo &f : QDir(kBin).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (f.fileName() == QLatin1String("libkwHook.so"))
            continue;
        const QString to = folder.filePath(f.fileName());
        ASSERT_TRUE(f.fileName() == QLatin1String("HKT75") ? QFile::copy(f.absoluteFilePath(), to)
                                                            : QFile::link(f.absoluteFilePath(), to))
            << f.fileName().toStdString();
    }
    {
        auto dm = DataModule();
        ASSERT_TRUE(dm->SwitchToProfile(0));
        dm->FAllProfileSettingInfo.CurrentLanguage = 0;
        ASSERT_TRUE(dm->SaveBackAllProfileSettingInfo());
    }
    QProcess &config = Start(folder.filePath(QStringLiteral("HKT75")));
    const QString main = MainWindow();
    ASSERT_FALSE(main.isEmpty());
    const QRect mainRect = Shown().front().geometry;

    // The button's menu, then SINGLE KEY in it.
    ASSERT_TRUE(ClickAt(main, places.callout.x(), places.callout.y()));
    const std::uint32_t menu = AwaitNewWindow(1);
    ASSERT_NE(menu, 0u) << "the button's menu did not open";
    const QPoint at = GeometryOf(menu).topLeft() + places.singleKey;
    ASSERT_TRUE(XDo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));

    // One message, the suite's, centred on the window; the menu gone.
    std::uint32_t message = 0;
    ASSERT_TRUE(WaitFor([&] {
        const auto shown = Shown();
        message = shown.size() == 2 && shown.back().geometry.size() == QSize(478, 292) ? shown.back().id : 0;
        return message != 0;
    }, 20000)) << "no message for the missing hook library";
    EXPECT_TRUE(WindowName(message).startsWith(QStringLiteral("Error"))) << WindowName(message).toStdString();
    EXPECT_LE((GeometryOf(message).center() - mainRect.center()).manhattanLength(), 2);
    Shot(QStringLiteral("single-key-without-hook-library"));
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QString::number(message)}));
    ASSERT_TRUE(XDo({QStringLiteral("key"), QStringLiteral("Return")}));

    // Nothing waits for a key: the window answers the next click at once,
    // SAVE AS opening its dialog as the only one beside it.
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 1; }, 10000)) << "a dialog stayed open";
    ASSERT_TRUE(ClickAt(main, kSaveAs.x(), kSaveAs.y()));
    const std::uint32_t save = AwaitNewWindow(1);
    ASSERT_NE(save, 0u) << "the window did not answer: a dialog holds it";
    EXPECT_EQ(Shown().size(), 2u);
    EXPECT_FALSE(WindowName(save).startsWith(QStringLiteral("Error")));
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QString::number(save)}));
    ASSERT_TRUE(XDo({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(WaitFor([&] { return Shown().size() == 1; }, 10000));
    EXPECT_EQ(config.state(), QProcess::Running);
}
