// The dialogs a mouse button's menu opens, on the real HKT75. Started from a
// program folder without the hook library, SINGLE KEY says, in the suite's
// one message that names the library, that keys cannot be captured, and no
// key dialog opens to wait for a key it could never get. The macro manager
// refuses a new name that is a macro's name with spaces around it, and its
// step list of 59 steps has a scroll bar that scrolls it. With HKT75_SHOT_DIR
// set, the screen with each dialog is saved there for a person to look at.
#include "ConfigEndToEndFixture.h"
#include "MainConfigFixture.h"

#include "config/app/MainConfig.h"
#include "config/app/MainConfigButtons.h"
#include "config/app/macrofrm.h"
#include "core/kwMacroClassUnit.h"
#include "config/ui/kwMenuBox.h"
#include "config/ui/kwMenuController.h"
#include "config/ui/kwMenuEx.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <xcb/xcb.h>

using hkt::testapp::ConfigEndToEnd;
using hkt::testfixtures::WaitFor;

namespace {

constexpr QPoint kSaveAs(752, 602);
constexpr int kButton = 1; // the right button's callout: SINGLE KEY is allowed there

// Where the button's callout is in the window, and where SINGLE KEY is in the
// menu it opens: the same window built in this process over the shipped
// program folder.
struct Places {
    QPoint callout;      // window coordinates
    QPoint singleKey;    // menu coordinates
    QPoint macro;        // menu coordinates: the MACRO row, which opens its sub-menu
    QPoint macroManager; // sub-menu coordinates
    QPoint newMacro;     // macro manager coordinates
    QRect stepBar;       // macro manager coordinates: where the step list's bar is
    QRect steps;         // macro manager coordinates: the step list
    QSize managerSize;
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
    for (int row = 0; menu.Items().Level() && row < int(menu.Items().Level()->Rows.size()); ++row)
        if (menu.Items().Level()->Rows[size_t(row)].Text == QLatin1String("MACRO")) {
            out.macro = menu.Controller().RowRect(menu.Items(), row).center().toPoint();
            menu.Controller().MouseMove(menu.Items(), QPointF(out.macro));
            if (TkwMenuItemEx *item = menu.Items().Items(row))
                out.macroManager = menu.Controller().RowRect(item->SubItems(), 0).center().toPoint();
        }
    menu.Controller().CloseMenus(menu.Items());

    TkwMacroSetClass macros;
    TFrmMacro manager(macros);
    out.newMacro = manager.BSBTNNEWMACRO->geometry().center();
    out.managerSize = manager.size();
    const QPoint list = manager.ListBoxMacroKey->mapTo(&manager, QPoint(0, 0));
    out.steps = QRect(list, manager.ListBoxMacroKey->size());
    out.stepBar = QRect(list.x() + out.steps.width() - 10, list.y(), 10, out.steps.height());
    return out;
}

} // namespace

class ConfigKeyDialogsEndToEnd : public ConfigEndToEnd {
protected:
    // The top window once `count` windows show and the top one is of
    // `size` and not `other`; 0 when that never comes.
    std::uint32_t AwaitTop(std::size_t count, QSize size, std::uint32_t other = 0)
    {
        std::uint32_t id = 0;
        WaitFor([&] {
            const auto shown = Shown();
            id = shown.size() == count && shown.back().geometry.size() == size && shown.back().id != other
                     ? shown.back().id
                     : 0;
            return id != 0;
        }, 20000);
        return id;
    }
    // What the window shows in `r`: three colour bytes a pixel.
    QByteArray Colours(std::uint32_t window, const QRect &r)
    {
        xcb_connection_t *c = xcb_connect(m_x.Name().toLatin1().constData(), nullptr);
        QByteArray out;
        if (!xcb_connection_has_error(c)) {
            if (xcb_get_image_reply_t *img = xcb_get_image_reply(
                    c,
                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(r.x()), std::int16_t(r.y()),
                                  std::uint16_t(r.width()), std::uint16_t(r.height()), ~0u),
                    nullptr)) {
                const std::uint8_t *data = xcb_get_image_data(img);
                const int n = xcb_get_image_data_length(img);
                for (int i = 0; i + 3 < n; i += 4)
                    out.append(reinterpret_cast<const char *>(data + i), 3);
                std::free(img);
            }
        }
        xcb_disconnect(c);
        return out;
    }
    // Pixels whose colour changed plainly (a repaint may move the shading
    // of the background by a step).
    static int PlainChanges(const QByteArray &a, const QByteArray &b)
    {
        int n = 0;
        for (qsizetype i = 0; i + 2 < std::min(a.size(), b.size()); i += 3)
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(std::uint8_t(a[i + k])) - int(std::uint8_t(b[i + k]))) > 48) {
                    ++n;
                    break;
                }
        return n;
    }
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
    const std::uint32_t message = AwaitTop(2, QSize(478, 292));
    ASSERT_NE(message, 0u) << "no message for the missing hook library";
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

// A macro of 59 steps in the store, then MACRO MANAGER from a button's menu:
// its step list scrolls by its bar, and NEW with " Macro1 " is refused as the
// name Macro1 has.
TEST_F(ConfigKeyDialogsEndToEnd, TheMacroManagerScrollsItsStepsAndRefusesANameWithSpacesAround)
{
    const Places places = FindPlaces();
    ASSERT_FALSE(places.macroManager.isNull()) << "no MACRO MANAGER in the button's menu";
    {
        auto dm = DataModule();
        const QString path = dm->GetPersonalDocumentMacroDatabasePath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        TkwMacroSetClass db;
        db.LoadMacrosetDB(path);
        ASSERT_EQ(db.CreateNewMacroSet(QStringLiteral("DefaultMacroSet")), 1);
        ASSERT_TRUE(db.SwitchToMacroSet(QStringLiteral("DefaultMacroSet")));
        ASSERT_EQ(db.CreateNewMacro(QStringLiteral("Macro1")), 1);
        std::vector<TMACROKEYINFO> list = db.CurrentMacroClass()->MacroKeyInfoList();
        for (int k = 0; k < 59; ++k)
            list[0].MacroList[k] = {MACRO_STEP_DELAY, 0, std::uint8_t(k + 1), 0};
        list[0].MacroListCount = 59;
        db.CurrentMacroClass()->SetMacroKeyInfoList(list);
        db.SaveBackCurrentMacroClassDataToCurrentMacroList();
        ASSERT_TRUE(db.SaveMacroSetDB());
    }
    StartConfigOnFirstProfile();
    ASSERT_FALSE(HasFailure());
    const QString main = MainWindow();
    ASSERT_FALSE(main.isEmpty());

    ASSERT_TRUE(ClickAt(main, places.callout.x(), places.callout.y()));
    const std::uint32_t menu = AwaitNewWindow(1);
    ASSERT_NE(menu, 0u) << "the button's menu did not open";
    const QPoint macro = GeometryOf(menu).topLeft() + places.macro;
    ASSERT_TRUE(XDo({QStringLiteral("mousemove"), QString::number(macro.x()), QString::number(macro.y())}));
    const std::uint32_t sub = AwaitNewWindow(2);
    ASSERT_NE(sub, 0u) << "MACRO opened no sub-menu";
    const QPoint item = GeometryOf(sub).topLeft() + places.macroManager;
    ASSERT_TRUE(XDo({QStringLiteral("mousemove"), QString::number(item.x()), QString::number(item.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
    const std::uint32_t manager = AwaitTop(2, places.managerSize);
    ASSERT_NE(manager, 0u) << "no macro manager";
    const QString managerId = QString::number(manager);

    // The step list scrolls by its bar: a click under the thumb shows other
    // delays in the middle rows' time column (a click on a row would only
    // move the highlight, from the first row to the last). The pointer goes
    // there first: the screen's pictures hold it, and the one left by the
    // menu's click stands over the list.
    const QRect middle(places.steps.left() + 140, places.steps.top() + 19 * 3, 100, 19 * 7);
    const QPoint onBar(places.stepBar.center().x(), places.stepBar.bottom() - 3);
    ASSERT_TRUE(XDo({QStringLiteral("mousemove"), QStringLiteral("--window"), managerId, QString::number(onBar.x()),
                     QString::number(onBar.y())}));
    ASSERT_TRUE(WaitFor([&] { return !Colours(manager, middle).isEmpty(); }, 10000));
    Shot(QStringLiteral("macro-manager-59-steps"));
    const QByteArray before = Colours(manager, middle);
    ASSERT_TRUE(ClickAt(managerId, onBar.x(), onBar.y()));
    EXPECT_TRUE(WaitFor([&] { return PlainChanges(Colours(manager, middle), before) > 20; }, 10000))
        << "the step list did not scroll";
    Shot(QStringLiteral("macro-manager-59-steps-scrolled"));

    // NEW with " Macro1 ": the name is taken.
    ASSERT_TRUE(ClickAt(managerId, places.newMacro.x(), places.newMacro.y()));
    const std::uint32_t name = AwaitNewWindow(2, QSize(478, 292));
    ASSERT_NE(name, 0u) << "NEW asked no name";
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QString::number(name)}));
    ASSERT_TRUE(XDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral(" Macro1 ")}));
    ASSERT_TRUE(XDo({QStringLiteral("key"), QStringLiteral("Return")}));
    const std::uint32_t message = AwaitTop(3, QSize(478, 292), name);
    ASSERT_NE(message, 0u) << "no word that the name is taken";
    Shot(QStringLiteral("macro-manager-name-taken"));
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QString::number(message)}));
    ASSERT_TRUE(XDo({QStringLiteral("key"), QStringLiteral("Return")}));
    // The name comes back to be corrected; CANCEL there makes nothing.
    const std::uint32_t again = AwaitTop(3, QSize(478, 292), message);
    ASSERT_NE(again, 0u) << "the name was not given back";
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QString::number(again)}));
    ASSERT_TRUE(XDo({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 2; }, 10000));
    // The manager left with Escape (nothing edited: no question).
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), managerId}));
    ASSERT_TRUE(XDo({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(WaitFor([&] { return Shown().size() == 1; }, 10000));
    TkwMacroSetClass db;
    db.LoadMacrosetDB(DataModule()->GetPersonalDocumentMacroDatabasePath());
    ASSERT_TRUE(db.SwitchToMacroSet(QStringLiteral("DefaultMacroSet")));
    EXPECT_EQ(db.CurrentMacroClass()->MacroListCount(), 1) << "no second Macro1";
}
