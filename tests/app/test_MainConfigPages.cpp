// The configuration window's pages with the simulated mouse: button
// functions through the menu and APPLY, DPI, light, profiles and files,
// information, help and language.

#include "MainConfigFixture.h"

#include "config/app/ButtonFunctions.h"
#include "config/app/MainConfigButtons.h"
#include "config/app/MainConfigDPI.h"
#include "config/app/MainConfigInfo.h"
#include "config/app/MainConfigLight.h"
#include "config/app/MainConfigProfiles.h"
#include "config/ui/ImageDataBaseUnit.h"
#include "config/ui/kwLanguage.h"
#include "config/ui/kwMenuBox.h"
#include "config/ui/kwMenuController.h"
#include "config/ui/kwMenuEx.h"
#include "core/FactoryDefaults.h"
#include "core/Function_ProfileFiles.h"
#include "core/kwMacroClassUnit.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QPainter>
#include <QFile>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <array>
#include <optional>
#include <utility>

using namespace hkt::testapp;
using hkt::skin::StateButton;

namespace {

// The monitor's window as the configuration program finds it: records what it gets.
struct MonitorPeer {
    struct Msg {
        std::uint32_t msg;
        std::int64_t w, l;
    };
    // Registers a window under the monitor's class in the given runtime root, which is where the
    // configuration program looks for the monitor. The test should build it before Form() so the
    // window finds it from the first message. A failed registration is only a non-fatal
    // expectation, so the test goes on, and Count and Last then see nothing.
    explicit MonitorPeer(const QString &root) : window(QString::fromLatin1(MONITOR_WINDOW_CLASS), root)
    {
        // Every message is answered with 0 and appended to `got` in arrival order, which is what
        // lets Last return the newest one. The handler holds `this`, so a MonitorPeer must stay
        // where it was built; the tests keep it on the stack for the whole test.
        window.SetHandler([this](std::uint32_t m, std::int64_t w, std::int64_t l) {
            got.push_back({m, w, l});
            return std::int64_t(0);
        });
        EXPECT_TRUE(window.Register());
    }
    // Counts the entries whose id matches; the bool comparison adds 0 or 1 per entry. An empty log
    // gives 0.
    int Count(std::uint32_t m) const
    {
        int n = 0;
        for (const Msg &x : got)
            n += x.msg == m;
        return n;
    }
    // Scans from the back, so it returns the most recent message with that id, or nullopt when
    // none came. That is why the tests ASSERT_TRUE on it before reading ->w or ->l.
    std::optional<Msg> Last(std::uint32_t m) const
    {
        for (auto it = got.rbegin(); it != got.rend(); ++it)
            if (it->msg == m)
                return *it;
        return std::nullopt;
    }
    hkt::platform::MessageWindow window;
    std::vector<Msg> got;
};

// File dialogs that answer with a path, or cancel: the open dialog with
// `answer`, the save dialog with `saveAnswer` once (shown again, it is
// cancelled); a replace is allowed.
class ScriptedFileDialogs : public TProfileFileDialogs {
public:
    // nullopt means the open dialog is cancelled. The same value is returned on every open call
    // until a test changes it.
    std::optional<QString> answer;
    std::optional<QString> saveAnswer;
    std::optional<QString> ExecuteOpenDialog(const TProfileFileDialogOptions &) override { return answer; }
    // std::exchange returns the current answer and leaves nullopt behind. The first save gets the
    // path; any later save in the same test is cancelled.
    std::optional<QString> ExecuteSaveDialog(const TProfileFileDialogOptions &) override
    {
        return std::exchange(saveAnswer, std::nullopt);
    }
    // Always true, so an existing file is overwritten without asking.
    bool ConfirmReplace(const QString &) override { return true; }
};

class MainConfigPagesTest : public MainConfigTest {
protected:
    // The dictionary in force is the process's: every test starts and ends
    // without one, whatever language a test chose.
    static void DropDictionary()
    {
        TkwLanguage none;
        none.SetLang(QStringLiteral("en"));
    }
    void SetUp() override
    {
        MainConfigTest::SetUp();
        // Dropped after the base set-up, so the window built later in the test starts from
        // English.
        DropDictionary();
    }
    void TearDown() override
    {
        // The scripted file dialogs are removed before the base tear-down. The dictionary is
        // dropped last, so a language chosen by one test (LanguageChoiceReachesTheMonitor,
        // PagesAndMenuPictures) does not reach the next one.
        SetProfileFileDialogs(nullptr);
        MainConfigTest::TearDown();
        DropDictionary();
    }

    // Each accessor goes through Form(), so the first call builds the window.
    TMainConfigButtons &Buttons() { return Form().ButtonsPage(); }
    TMainConfigDPI &DPI() { return Form().DPIPage(); }
    TMainConfigLight &Light() { return Form().LightPage(); }
    TMainConfigProfiles &Profiles() { return Form().ProfilesPage(); }
    TMainConfigInfo &Info() { return Form().InfoPage(); }
    // A reference into the data module's current profile. Values written here before Form() is
    // first called are what the new window shows; StoredCountsAndIndexesNeverIndexATable depends
    // on this.
    TMOUSECONFIGINFO &Config() { return Dm().FCurrentProfileInfo.ConfigInfo; }

    std::vector<uint8_t> Mem(uint32_t addr, uint32_t len) { return m_mouse->Dump(addr, len); }
    // Reads the four bytes of button b from profile p's button map in the simulated mouse. The
    // map's first byte is skipped, and each button takes 4 bytes. For b = 5 that is offset 1 + 5*4
    // = 21 from ButtonMapAddr(p).
    std::array<uint8_t, 4> MapBytes(int p, int b)
    {
        const auto m = Mem(hkt::sim::ButtonMapAddr(p) + 1 + uint32_t(b) * 4, 4);
        return {m[0], m[1], m[2], m[3]};
    }
    // True only for TApplyOutcome::Written; every other outcome counts as a failed APPLY.
    bool Apply() { return Form().ApplySettings() == TApplyOutcome::Written; }
    // The profile as its store holds it (what a switch or the monitor reloads).
    TMouseProfileInfo Stored(int p)
    {
        TMouseProfileInfo info{};
        Dm().ReadProfileInfo(info, p);
        return info;
    }
    void UseLanguageFile()
    {
        // The earlier copy is removed first because QFile::copy refuses to overwrite an existing
        // target.
        QFile::remove(ProgramFolder() + "kw.local");
        ASSERT_TRUE(QFile::copy(QStringLiteral(HKT75_BIN_DIR "/kw.local"), ProgramFolder() + "kw.local"));
    }
    // An empty file of that name in the program folder.
    void MakeProgramFile(const char *name)
    {
        // Opening for WriteOnly creates the file empty, and it is closed when `f` goes out of
        // scope.
        QFile f(ProgramFolder() + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void WriteConfig(const QByteArray &text)
    {
        // Truncate drops the previous content. InformationLayoutFollowsConfigIni rewrites the file
        // between two visits to INFO and expects the second visit to follow the new text.
        QFile f(ProgramFolder() + "config.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

// Fields in the order the test compares them: the menu id, then the FunctionType, FunctionIndex
// and DeviceFunctionCode expected in the stored entry.
struct MenuCase {
    int id;
    uint8_t type;
    int row;
    int code;
    std::array<uint8_t, 4> bytes; // the button's four bytes APPLY writes
};

// Every item the menu reports. Bytes by hand from the preset tables: HID
// modifiers Ctrl 1, Alt 4, Win 8; keyboard and consumer usages low byte
// first; CLICK on a button other than 0 and 1 carries LeftClickFlag 1.
const MenuCase kMenuCases[] = {
    {1, 1, 0, 1, {1, 1, 0, 0}},           {2, 1, 1, 2, {2, 0, 0, 0}},           {3, 1, 2, 3, {3, 0, 0, 0}},
    {4, 1, 3, 5, {5, 0, 0, 0}},           {5, 1, 4, 4, {4, 0, 0, 0}},           {801, 3, 7, 15, {15, 1, 0x1B, 0}},
    {802, 3, 8, 15, {15, 1, 0x06, 0}},    {803, 3, 9, 15, {15, 1, 0x19, 0}},    {804, 3, 10, 15, {15, 1, 0x04, 0}},
    {805, 3, 11, 15, {15, 1, 0x09, 0}},   {806, 3, 12, 15, {15, 1, 0x11, 0}},   {807, 3, 13, 15, {15, 1, 0x13, 0}},
    {808, 3, 14, 15, {15, 1, 0x16, 0}},   {901, 3, 15, 15, {15, 4, 0x2B, 0}},   {902, 3, 16, 15, {15, 4, 0x3D, 0}},
    {903, 3, 17, 15, {15, 8, 0x08, 0}},   {904, 3, 18, 15, {15, 8, 0x15, 0}},   {905, 3, 19, 15, {15, 8, 0x07, 0}},
    {906, 3, 20, 15, {15, 8, 0x0F, 0}},   {907, 10, 21, 14, {14, 0, 0x23, 2}},  {908, 10, 22, 14, {14, 0, 0x24, 2}},
    {909, 10, 23, 14, {14, 0, 0x25, 2}},  {910, 10, 24, 14, {14, 0, 0x26, 2}},  {911, 10, 25, 14, {14, 0, 0x27, 2}},
    {912, 10, 26, 14, {14, 0, 0x21, 2}},  {913, 10, 27, 14, {14, 0, 0x2A, 2}},  {914, 10, 28, 14, {14, 0, 0, 0}},
    {1001, 10, 29, 14, {14, 0, 0xCD, 0}}, {1002, 10, 30, 14, {14, 0, 0xB7, 0}}, {1003, 10, 31, 14, {14, 0, 0xB6, 0}},
    {1004, 10, 32, 14, {14, 0, 0xB5, 0}}, {1005, 10, 33, 14, {14, 0, 0xE9, 0}}, {1006, 10, 34, 14, {14, 0, 0xEA, 0}},
    {1007, 10, 35, 14, {14, 0, 0xE2, 0}}, {1008, 10, 36, 19, {19, 0, 0, 0}},    {1301, 1, 40, 8, {8, 0, 0, 0}},
    {1302, 1, 41, 10, {10, 0, 0, 0}},     {1303, 1, 42, 9, {9, 0, 0, 0}},       {14, 1, 43, 13, {13, 0, 0, 0}},
    {1501, 1, 45, 23, {23, 0, 0, 0}},     {1502, 1, 46, 24, {24, 0, 0, 0}},     {16, 10, 47, 14, {14, 0, 0, 0}},
    {1102, 4, 37, 17, {17, 0, 0, 0}},     {1103, 4, 37, 17, {17, 1, 0, 0}},
};

TEST_F(MainConfigPagesTest, EveryMenuItemReachesTheMouseWithApply)
{
    THKT75CFGMAIN &form = Form();
    const int p = Dm().FProfileIndex;
    // Buttons 2..12 take one item each per round (button 0 keeps the CLICK).
    constexpr int kFirst = 2, kButtons = SHOWN_BUTTON_COUNT - kFirst;
    const int n = int(std::size(kMenuCases));
    // Each round assigns up to kButtons items and then applies once. Every button's bytes are
    // checked right after the APPLY that wrote them, before the next round reuses the button.
    for (int start = 0; start < n; start += kButtons) {
        for (int k = start; k < std::min(n, start + kButtons); ++k) {
            const int b = kFirst + (k - start);
            Buttons().BtnSet1Click(b);
            Buttons().kwMenuEx1ItemsClick(uint32_t(kMenuCases[k].id));
            // Closes any level of the function menu still open, so the next button's click opens a
            // fresh menu.
            form.FunctionMenu().Controller().CloseMenuTree(form.FunctionMenu().Items());
        }
        // A failed write stops the test here; the byte checks below would otherwise read memory
        // from the previous round.
        ASSERT_TRUE(Apply());
        for (int k = start; k < std::min(n, start + kButtons); ++k) {
            const MenuCase &c = kMenuCases[k];
            const int b = kFirst + (k - start);
            SCOPED_TRACE(c.id);
            const TBUTTONFUNCINFO &e = Config().ButtonFuncInfo[b];
            EXPECT_EQ(e.FunctionType, c.type);
            EXPECT_EQ(e.FunctionIndex, c.row);
            EXPECT_EQ(e.DeviceFunctionCode, c.code);
            EXPECT_EQ(e.MenuID, c.id);
            // The table cannot hold a macro's length. For a macro entry the third byte is computed
            // from the stored macro's step count times 3, and it replaces the table's value.
            std::array<uint8_t, 4> want = c.bytes;
            if (c.code == DEVICE_FUNCTION_MACRO) // the macro's length: its steps and the end step, 3 bytes each
                want[2] = uint8_t(GetMacroStepCount(e.MacroKeyInfo) * 3);
            EXPECT_EQ(MapBytes(p, b), want);
        }
    }
    // None of the 44 choices raised a dialog; refusals and questions would show up in m_dialogs.
    EXPECT_TRUE(m_dialogs.empty());
}

TEST_F(MainConfigPagesTest, MenuOpensOverTheButtonAndAClickAssigns)
{
    THKT75CFGMAIN &form = Form();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    StateButton *b5 = Buttons().BtnSet[5];
    QTest::mouseClick(b5, Qt::LeftButton);
    TkwMenuEx &menu = form.FunctionMenu();
    ASSERT_TRUE(menu.IsMenuOpen());
    TkwMenuItemsEx &top = menu.Items();
    // The sub-menu of row 7 of the top level. The hover below opens it without a click.
    TkwMenuItemsEx &basic = top.Items(7)->SubItems();
    TkwMenuBox *topBox = nullptr;
    // Finds the top-level menu box that shows this collection; if there were several, the last one
    // found wins.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<TkwMenuBox *>(w); box && box->Collection() == &top)
            topBox = box;
    ASSERT_TRUE(topBox);
    // Hovering the row's centre is enough to open its sub-menu, which the assertion that follows
    // checks.
    QTest::mouseMove(topBox, menu.Controller().RowRect(top, 7).center().toPoint());
    ASSERT_TRUE(basic.GetIsMenuOpened());
    TkwMenuBox *subBox = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<TkwMenuBox *>(w); box && box->Collection() == &basic)
            subBox = box;
    ASSERT_TRUE(subBox);
    // Row 1 of the sub-menu. The checks below expect it to be id 802, COPY with the hint Ctrl+C,
    // which matches row 8 for id 802 in kMenuCases.
    const QPoint copy = menu.Controller().RowRect(basic, 1).center().toPoint();
    QTest::mouseMove(subBox, copy);
    QTest::mouseClick(subBox, Qt::LeftButton, Qt::NoModifier, copy);
    // Lets queued handling of the click finish before the checks read the result.
    QCoreApplication::processEvents();
    EXPECT_EQ(Config().ButtonFuncInfo[5].MenuID, 802);
    EXPECT_EQ(b5->text(), QStringLiteral("COPY"));
    EXPECT_EQ(b5->toolTip(), QStringLiteral("Ctrl+C"));
    EXPECT_TRUE(form.State().SettingsChanged);
    // The choice reaches the profile's store at once, without APPLY.
    EXPECT_EQ(Stored(Dm().FProfileIndex).ConfigInfo.ButtonFuncInfo[5].MenuID, 802);
}

TEST_F(MainConfigPagesTest, ClickRuleAndMacroLimitShowTheirRefusals)
{
    THKT75CFGMAIN &form = Form();
    const TBUTTONFUNCINFO before = Config().ButtonFuncInfo[0];
    Buttons().BtnSet1Click(0);
    // Id 2 (a function code other than CLICK's 1 in kMenuCases) on button 0 takes away its CLICK.
    // The window refuses with a warning.
    Buttons().kwMenuEx1ItemsClick(2);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].title, QStringLiteral("WARNING"));
    EXPECT_EQ(m_dialogs[0].text, QStringLiteral("AT LEAST ONE \"CLICK\" FUNCTION TO BE RETAINED."));
    // The refused entry is unchanged byte for byte.
    EXPECT_EQ(std::memcmp(&before, &Config().ButtonFuncInfo[0], sizeof before), 0);
    EXPECT_TRUE(form.State().SettingsChanged) << "a refused choice still marks the settings";

    // Five distinct macros fit, the sixth is refused.
    for (const char *n : {"Macro3", "Macro4", "Macro5", "Macro6"})
        form.MacroSet().CreateNewMacro(QString::fromLatin1(n));
    // The new macros are saved back to the list and the sub-menu is rebuilt, so ids 1102 onward
    // name them.
    form.MacroSet().SaveBackCurrentMacroClassDataToCurrentMacroList();
    Buttons().BuildMacroSubmenu();
    // Buttons 3..7 get ids 1102..1106, five distinct macros. No new dialog appears: the count
    // stays at the one refusal above.
    for (int b = 3; b < 8; ++b) {
        Buttons().BtnSet1Click(b);
        Buttons().kwMenuEx1ItemsClick(uint32_t(1102 + b - 3));
    }
    ASSERT_EQ(m_dialogs.size(), 1u);
    Buttons().BtnSet1Click(8);
    // 1107 would be the sixth distinct macro on a button, so it is refused and button 8 keeps its
    // old function.
    Buttons().kwMenuEx1ItemsClick(1107);
    ASSERT_EQ(m_dialogs.size(), 2u);
    EXPECT_EQ(m_dialogs[1].title, QStringLiteral("WARNING!"));
    EXPECT_EQ(m_dialogs[1].text, QStringLiteral("YOU CAN ASSIGN MACROS TO BUTTONS SHALL NOT EXCEED 5 ."));
    EXPECT_NE(Config().ButtonFuncInfo[8].FunctionType, FUNCTION_TYPE_MACRO);
    EXPECT_EQ(CountMacroButtons(Config()), 5);
}

TEST_F(MainConfigPagesTest, MenuChoiceForAProfileNoLongerCurrentIsDropped)
{
    Form();
    // The fixture's window starts on profile 2; the drop below is only visible if the menu opens
    // there.
    ASSERT_EQ(Dm().FProfileIndex, 2);
    const TMouseProfileInfo p2 = Stored(2);
    Buttons().BtnSet1Click(5);
    // The monitor switches the profile while the menu is open.
    ASSERT_TRUE(Profiles().BtnProfile1Click(0));
    // The late choice is dropped everywhere: not in the new current profile 0, and profile 2's
    // stored entry stays as it was.
    Buttons().kwMenuEx1ItemsClick(16);
    EXPECT_NE(Config().ButtonFuncInfo[5].MenuID, 16);
    EXPECT_NE(Stored(0).ConfigInfo.ButtonFuncInfo[5].MenuID, 16);
    EXPECT_EQ(Stored(2).ConfigInfo.ButtonFuncInfo[5].MenuID, p2.ConfigInfo.ButtonFuncInfo[5].MenuID);
}

TEST_F(MainConfigPagesTest, DPIBarsLinkAndLevels)
{
    THKT75CFGMAIN &form = Form();
    // Levels[1] is DPI level 2, held in CPIState[1].
    TMainConfigDPI::TLevelControls &L2 = DPI().Levels[1];
    ASSERT_TRUE(L2.CheckCPI->isChecked()) << "the factory levels are linked";
    // While linked, setting X also moves Y's bar and text, and both values are stored at once.
    L2.TrackX->setValue(3200);
    EXPECT_EQ(L2.TrackY->value(), 3200);
    EXPECT_EQ(Config().CPIState[1].X, 3200);
    EXPECT_EQ(Config().CPIState[1].Y, 3200);
    EXPECT_EQ(L2.TxtYNum->text(), QStringLiteral("3200"));
    EXPECT_TRUE(form.State().SettingsChanged);
    EXPECT_EQ(Stored(Dm().FProfileIndex).ConfigInfo.CPIState[1].Y, 3200);

    // After the click the level is unlinked and UseDiffentXY[1] reads 0. X then moves alone: 800
    // against Y's 3200.
    QTest::mouseClick(L2.CheckCPI, Qt::LeftButton);
    ASSERT_FALSE(L2.CheckCPI->isChecked());
    EXPECT_EQ(Config().UseDiffentXY[1], 0);
    L2.TrackX->setValue(800);
    EXPECT_EQ(Config().CPIState[1].X, 800);
    EXPECT_EQ(Config().CPIState[1].Y, 3200);

    // Levels 1..5 on, current level 3: DPI1 off makes level 2 current, on again level 1.
    Config().CurrentCPIIndex = 2;
    DPI().ShowCPILevelSelection();
    // Turning DPI1 off moves the current level from index 2 to index 1. It also greys that level's
    // X bar and X text, but not its Y text. Turning DPI1 on again makes index 0 current.
    QTest::mouseClick(DPI().Levels[0].BtnCPI, Qt::LeftButton);
    EXPECT_EQ(Config().CPIState[0].Enabled, 0);
    EXPECT_EQ(Config().CurrentCPIIndex, 1);
    EXPECT_TRUE(DPI().Levels[1].DPIL->isChecked());
    EXPECT_FALSE(DPI().Levels[0].TrackX->isEnabled());
    EXPECT_FALSE(DPI().Levels[0].TxtXNum->isEnabled());
    EXPECT_TRUE(DPI().Levels[0].TxtYNum->isEnabled()) << "the Y value text is not greyed";
    QTest::mouseClick(DPI().Levels[0].BtnCPI, Qt::LeftButton);
    EXPECT_EQ(Config().CurrentCPIIndex, 0);

    // Only level 4 on, level 1 (off) still current: DPI4 stays on and the
    // refused click makes it current, on the page and in the store.
    for (int i = 0; i < 5; ++i)
        Config().CPIState[i].Enabled = i == 3;
    form.RefreshPages();
    ASSERT_EQ(Config().CurrentCPIIndex, 0);
    // Turning off the last enabled level is refused: CPIState[3] stays enabled and its button does
    // not stay checked. The click still makes DPI4 current on the page and in the store.
    QTest::mouseClick(DPI().Levels[3].BtnCPI, Qt::LeftButton);
    EXPECT_EQ(Config().CPIState[3].Enabled, 1);
    EXPECT_FALSE(DPI().Levels[3].BtnCPI->isChecked());
    EXPECT_EQ(Config().CurrentCPIIndex, 3);
    EXPECT_TRUE(DPI().Levels[3].DPIL->isChecked());
    EXPECT_FALSE(DPI().Levels[0].DPIL->isChecked());
    EXPECT_EQ(Stored(Dm().FProfileIndex).ConfigInfo.CurrentCPIIndex, 3);
}

TEST_F(MainConfigPagesTest, LevelChoiceIsWrittenAtOnceAndKeptInTheProfile)
{
    MonitorPeer monitor(Runtime());
    THKT75CFGMAIN &form = Form();
    const int p = Dm().FProfileIndex;
    // Cleared so the check below shows that a level choice leaves the settings unmarked: it is
    // written to the mouse at once.
    form.State().SettingsChanged = false;
    // Baseline so exactly one refresh can be attributed to the click.
    const auto refreshes = m_mouse->Live().refreshCount;
    QTest::mouseClick(DPI().Levels[1].DPIL, Qt::LeftButton);
    ASSERT_TRUE(DPI().Levels[1].DPIL->isChecked());
    // The byte after the DPI table's first byte holds the chosen index, 1.
    EXPECT_EQ(Mem(hkt::sim::DpiTableAddr(p) + 1, 1)[0], 1);
    EXPECT_EQ(m_mouse->Live().refreshCount, refreshes + 1);
    EXPECT_EQ(m_mouse->Live().lastRefresh[0], 1);
    EXPECT_EQ(m_mouse->Live().lastRefresh[1], 0);
    ASSERT_EQ(monitor.Count(WM_PROFILE_CHANGED), 1);
    // The monitor gets WM_PROFILE_CHANGED with w = 1 and l = the current profile.
    EXPECT_EQ(monitor.Last(WM_PROFILE_CHANGED)->w, 1);
    EXPECT_EQ(monitor.Last(WM_PROFILE_CHANGED)->l, p);
    EXPECT_FALSE(form.State().SettingsChanged);
    // In the profile's store too: a switch away and back shows level 2.
    EXPECT_EQ(Stored(p).ConfigInfo.CurrentCPIIndex, 1);
    // A switch away and back reloads the profile from its store, so the level shown comes from
    // what was stored.
    ASSERT_TRUE(Profiles().BtnProfile1Click(0));
    ASSERT_TRUE(Profiles().BtnProfile1Click(p));
    EXPECT_TRUE(DPI().Levels[1].DPIL->isChecked());
}

TEST_F(MainConfigPagesTest, ColourPreviewIsSentAndKept)
{
    THKT75CFGMAIN &form = Form();
    const int p = Dm().FProfileIndex;
    // Brightness and breath speed are set first; they appear as the last two of the five preview
    // bytes (2, 3).
    Config().LEDConfig.BRIGHT_LEVEL = 2;
    Config().LEDConfig.BREATH_SPEED = 3;
    form.State().SettingsChanged = false;
    m_mouse->ClearLog();
    QTest::mouseClick(Light().Squares[1], Qt::LeftButton); // FFFE0000
    const auto live = m_mouse->Live();
    ASSERT_TRUE(live.liveLightSet);
    const uint8_t want[5] = {0x01, 0xFF, 0xFF, 2, 3};
    EXPECT_EQ(std::memcmp(live.liveLight, want, 5), 0);
    int commands = 0;
    // Counts the set-feature reports whose second byte is 4. Two are expected for one click.
    for (const auto &e : m_mouse->Log())
        commands += e.kind == hkt::sim::LogKind::SetFeature && e.bytes.size() > 1 && e.bytes[1] == 4;
    EXPECT_EQ(commands, 2) << "the square and the colour box each preview";
    EXPECT_EQ(Light().ShownColour(), 0xFFFE0000u);
    EXPECT_TRUE(form.State().SettingsChanged);
    // The previewed colour is also stored in the profile.
    EXPECT_EQ(Stored(p).ConfigInfo.LEDConfig.R, 0xFE);
    // A profile switch keeps the colour the mouse shows.
    ASSERT_TRUE(Profiles().BtnProfile1Click(0));
    ASSERT_TRUE(Profiles().BtnProfile1Click(p));
    EXPECT_EQ(Config().LEDConfig.R, 0xFE);
    EXPECT_EQ(Config().LEDConfig.G, 0);

    // Breathing: stored, no traffic.
    m_mouse->ClearLog();
    // RadioSP[2] leaves the speed at 3 and RadioSP[1] sets 6. Neither sends anything to the mouse,
    // as the empty log shows.
    QTest::mouseClick(Light().RadioSP[2], Qt::LeftButton);
    EXPECT_EQ(Config().LEDConfig.BREATH_SPEED, 3);
    QTest::mouseClick(Light().RadioSP[1], Qt::LeftButton);
    EXPECT_EQ(Config().LEDConfig.BREATH_SPEED, 6);
    EXPECT_TRUE(m_mouse->Log().empty());
}

TEST_F(MainConfigPagesTest, ProfileSwitchWritesTheMouseAndTellsTheMonitor)
{
    MonitorPeer monitor(Runtime());
    THKT75CFGMAIN &form = Form();
    m_mouse->ClearLog();
    QTest::mouseClick(form.BtnProfile[1], Qt::LeftButton);
    EXPECT_EQ(Dm().FProfileIndex, 1);
    // One byte of device memory that the switch sets to the new profile index.
    EXPECT_EQ(Mem(0x43, 1)[0], 1);
    EXPECT_EQ(m_mouse->Live().lastRefresh[0], 1);
    EXPECT_EQ(m_mouse->Live().lastRefresh[1], 1);
    ASSERT_TRUE(monitor.Last(WM_PROFILE_CHANGED));
    EXPECT_EQ(monitor.Last(WM_PROFILE_CHANGED)->l, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.BtnProfile[size_t(i)]->isChecked(), i == 1);
    // The pages show the new profile.
    EXPECT_TRUE(DPI().Levels[size_t(Config().CurrentCPIIndex)].DPIL->isChecked());
    // The caption is what ButtonFunctionText gives for the new profile's entry, and for this
    // profile that is CLOSE TAB.
    EXPECT_EQ(Buttons().BtnSet[3]->text(), ButtonFunctionText(Config().ButtonFuncInfo[3], ShownMenuIDOf(Config().ButtonFuncInfo[3])));
    EXPECT_EQ(Buttons().BtnSet[3]->text(), QStringLiteral("CLOSE TAB"));
    // The all-settings record names it.
    TDM other(TDMRoots{m_store, ProgramFolder(), Documents()});
    EXPECT_EQ(other.FAllProfileSettingInfo.CurrentGame, 1);

    // No profile outside 0..4.
    m_mouse->ClearLog();
    const auto messages = monitor.got.size();
    // Indexes 5 and -1 are refused with no traffic to the mouse, no message to the monitor and no
    // change of profile.
    EXPECT_FALSE(Profiles().BtnProfile1Click(5));
    EXPECT_FALSE(Profiles().BtnProfile1Click(-1));
    EXPECT_TRUE(m_mouse->Log().empty());
    EXPECT_EQ(monitor.got.size(), messages);
    EXPECT_EQ(Dm().FProfileIndex, 1);
}

TEST_F(MainConfigPagesTest, RestoreBringsBackTheFactoryProfile)
{
    THKT75CFGMAIN &form = Form();
    const int p = Dm().FProfileIndex;
    // Button 5 and level 1's X are changed first, so a restore has something to undo.
    Buttons().BtnSet1Click(5);
    Buttons().kwMenuEx1ItemsClick(16);
    DPI().Levels[0].TrackX->setValue(5000);

    // CANCEL changes nothing.
    form.State().SettingsChanged = false;
    // Answer 2 is CANCEL: the question is asked, and nothing changes or gets marked.
    m_dialogAnswer = 2;
    QTest::mouseClick(form.BtnRestor, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].title, QStringLiteral("RESET THIS PROFILE"));
    EXPECT_EQ(Config().ButtonFuncInfo[5].MenuID, 16);
    EXPECT_FALSE(form.State().SettingsChanged);

    m_dialogAnswer = 1;
    m_mouse->ClearLog();
    QTest::mouseClick(form.BtnRestor, Qt::LeftButton);
    // Builds the factory record for p to compare with. The stored record is overwritten by
    // RestoreProfileDefaults.
    auto factory = std::make_unique<TMouseProfileInfo>(Stored(p));
    ASSERT_TRUE(RestoreProfileDefaults(*factory, p));
    // What the window shows is the factory profile again.
    EXPECT_EQ(Config().ButtonFuncInfo[5].MenuID, factory->ConfigInfo.ButtonFuncInfo[5].MenuID);
    EXPECT_EQ(Buttons().BtnSet[5]->text(), QStringLiteral("REPORT RATE -"));
    EXPECT_EQ(DPI().Levels[0].TrackX->value(), DEFAULT_CPI_LEVELS[0]);
    EXPECT_TRUE(form.State().SettingsChanged);
    // Its DPI table is in the mouse already; nothing else was sent.
    TDeviceCPITable table{};
    EncodeCPITable(*factory, table);
    EXPECT_EQ(Mem(hkt::sim::DpiTableAddr(p), 42), std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&table),
                                                                      reinterpret_cast<uint8_t *>(&table) + 42));
    // No refresh was sent; the button map waits for APPLY.
    EXPECT_EQ(m_mouse->Live().refreshCount, 0u);
    // And the next APPLY sends the factory button.
    ASSERT_TRUE(Apply());
    // The factory button 5 is id 1502, whose device code in kMenuCases is 24, so APPLY writes {24,
    // 0, 0, 0}.
    EXPECT_EQ(MapBytes(p, 5), (std::array<uint8_t, 4>{24, 0, 0, 0}));
}

TEST_F(MainConfigPagesTest, ResetAllEndsOnTheFifthProfile)
{
    MonitorPeer monitor(Runtime());
    THKT75CFGMAIN &form = Form();
    Buttons().BtnSet1Click(5);
    Buttons().kwMenuEx1ItemsClick(16);
    // Cleared so that after RESET ALL every changed flag shows the reset itself marked that
    // profile.
    for (int p = 0; p < PROFILE_COUNT; ++p)
        Dm().SetProfileChanged(p, false);
    m_dialogAnswer = 1;
    QTest::mouseClick(form.BtnRestoreall, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].title, QStringLiteral("RESET ALL PROFILES"));
    // The reset ends on profile index 4; the mouse, the profile buttons and the monitor all agree
    // on it.
    EXPECT_EQ(Dm().FProfileIndex, 4);
    EXPECT_TRUE(form.BtnProfile[4]->isChecked());
    EXPECT_EQ(Mem(0x43, 1)[0], 4);
    ASSERT_TRUE(monitor.Last(WM_PROFILE_CHANGED));
    EXPECT_EQ(monitor.Last(WM_PROFILE_CHANGED)->l, 4);
    for (int p = 0; p < PROFILE_COUNT; ++p)
        EXPECT_TRUE(Dm().IsProfileChanged(p)) << p;
    // Profile 2's button 5 is back to the factory 1502 instead of the 16 chosen above.
    EXPECT_EQ(Stored(2).ConfigInfo.ButtonFuncInfo[5].MenuID, 1502);
    // The next APPLY writes all five factory button maps.
    m_mouse->ClearLog();
    ASSERT_TRUE(Apply());
    for (int p = 0; p < PROFILE_COUNT; ++p) {
        auto factory = std::make_unique<TMouseProfileInfo>();
        RestoreProfileDefaults(*factory, p);
        // The expected map is encoded from the factory record with ButtonCount set to 14, then
        // compared with the 57 bytes APPLY wrote for each profile.
        factory->ConfigInfo.ButtonCount = 14;
        TDeviceButtonMap map{};
        EncodeButtonMap(*factory, map);
        EXPECT_EQ(Mem(hkt::sim::ButtonMapAddr(p), 57),
                  std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&map), reinterpret_cast<uint8_t *>(&map) + 57))
            << p;
    }
}

TEST_F(MainConfigPagesTest, SaveAsAndLoadFile)
{
    THKT75CFGMAIN &form = Form();
    auto dialogs = std::make_shared<ScriptedFileDialogs>();
    SetProfileFileDialogs(dialogs);
    Light().Rectangle10Click(1); // red, kept in the profile
    const QString file = m_tmp.path() + "/saved.pfd";
    // The same path is used for saving and loading. The save answer is used once; the open answer
    // stays for every load.
    dialogs->answer = file;
    dialogs->saveAnswer = file;
    QTest::mouseClick(form.BtnSave, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(file));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // A saved file is exactly one profile record long.
        ASSERT_EQ(bytes.size(), qsizetype(PROFILE_RECORD_SIZE));
        TMouseProfileInfo saved{};
        std::memcpy(&saved, bytes.constData(), sizeof saved);
        EXPECT_EQ(saved.ConfigInfo.LEDConfig.R, 0xFE) << "SAVE AS writes the colour the mouse shows";
    }

    // Change the profile, then load the file back.
    Buttons().BtnSet1Click(5);
    Buttons().kwMenuEx1ItemsClick(16);
    // LOAD reacts to the right button too. The file saved before the change brings back 1502 on
    // button 5.
    QTest::mouseClick(form.BtnLoad, Qt::RightButton); // any mouse button
    EXPECT_EQ(Config().ButtonFuncInfo[5].MenuID, 1502);
    EXPECT_EQ(Buttons().BtnSet[5]->text(), QStringLiteral("REPORT RATE -"));

    // A file of another version is refused with the message.
    QByteArray wrong(int(PROFILE_RECORD_SIZE), 0);
    const int32_t v = 258;
    std::memcpy(wrong.data(), &v, 4);
    QFile w(m_tmp.path() + "/old.pfd");
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write(wrong);
    w.close();
    dialogs->answer = w.fileName();
    m_dialogs.clear();
    QTest::mouseClick(form.BtnLoad, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].text, QStringLiteral("GAMING MOUSE PROFILE VERSION INCORRECT!"));
    EXPECT_EQ(Config().ButtonFuncInfo[5].MenuID, 1502);

    // A file that is gone by the time it is read (or cannot be read) is no
    // question of versions: the message says it cannot be opened.
    dialogs->answer = m_tmp.path() + "/gone.pfd";
    m_dialogs.clear();
    QTest::mouseClick(form.BtnLoad, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].title, QStringLiteral("WARNING"));
    EXPECT_EQ(m_dialogs[0].text, QStringLiteral("THE PROFILE FILE CANNOT BE OPENED!"));
    EXPECT_EQ(Config().ButtonFuncInfo[5].MenuID, 1502);

    // Cancelled: nothing.
    dialogs->answer.reset();
    m_dialogs.clear();
    QTest::mouseClick(form.BtnLoad, Qt::LeftButton);
    EXPECT_TRUE(m_dialogs.empty());
}

TEST_F(MainConfigPagesTest, InformationLayoutFollowsConfigIni)
{
    WriteConfig("[OtherConfig]\nhelppagestyle=1\n");
    THKT75CFGMAIN &form = Form();
    form.show();
    QTest::mouseClick(form.BSBTNINFO, Qt::LeftButton);
    EXPECT_TRUE(form.LayoutInfo->isVisible());
    EXPECT_FALSE(form.LayoutInfoOEM->isVisible());
    // Rewritten while the page is shown. Leaving for the main page and coming back shows the OEM
    // layout, so the file is read again when INFO is shown.
    WriteConfig("[OtherConfig]\nhelppagestyle=2\n");
    QTest::mouseClick(form.BtnMainConfig, Qt::LeftButton);
    QTest::mouseClick(form.BSBTNINFO, Qt::LeftButton);
    EXPECT_FALSE(form.LayoutInfo->isVisible());
    EXPECT_TRUE(form.LayoutInfoOEM->isVisible());
}

TEST_F(MainConfigPagesTest, HelpOpensFilesAndLinksByLanguage)
{
    ASSERT_NO_FATAL_FAILURE(MakeProgramFile("manual.pdf"));
    // English uses the 0409 entries. The help link is a program-folder file name, and the help
    // file names a file that does not exist.
    WriteConfig("[HelpLinks]\n0804=https://example.com/cn\n0409=manual.pdf\n[HelpFiles]\n0409=gone.pdf\n");
    Form();
    std::vector<QUrl> opened;
    // Replaces the desktop opening; returning true means the desktop took it.
    Info().OpenUrl = [&opened](const QUrl &u) {
        opened.push_back(u);
        return true;
    };
    QTest::mouseClick(Info().BSBTNHELPLINK, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(ProgramFolder() + "manual.pdf"));
    // gone.pdf does not exist: nothing is opened and the not-found message is shown.
    Info().BTNHELPClick();
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].text, QStringLiteral("THE HELP FILE WAS NOT FOUND!"));
    QTest::mouseClick(Info().bsbtnopenwebsite, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("https"));
    // Without any entry (the shipped config.ini) nothing reaches the
    // desktop and the user is told that no help is set up, for either list.
    Dm().FOtherConfig.HelpFile.clear();
    Dm().FOtherConfig.HelpLinks.clear();
    m_dialogs.clear();
    Info().BTNHELPClick();
    QTest::mouseClick(Info().BSBTNHELPLINK, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2u);
    ASSERT_EQ(m_dialogs.size(), 2u);
    for (const DialogCall &d : m_dialogs) {
        EXPECT_EQ(d.title, QStringLiteral("WARNING"));
        EXPECT_EQ(d.text, QStringLiteral("NO HELP IS CONFIGURED!"));
    }
}

// The desktop finds nothing to open an address or a document with: each OPEN
// says so instead of doing nothing.
TEST_F(MainConfigPagesTest, AnOpeningTheDesktopRefusesIsSaid)
{
    ASSERT_NO_FATAL_FAILURE(MakeProgramFile("manual.pdf"));
    // The entries are swapped from the previous test: the link names a file and the help names an
    // address, so each message is chosen by what is opened, not by which button was clicked.
    WriteConfig("[HelpLinks]\n0409=manual.pdf\n[HelpFiles]\n0409=https://example.com/help\n");
    Form();
    int asked = 0;
    // Returning false means the desktop refused; every attempt is counted.
    Info().OpenUrl = [&asked](const QUrl &) {
        ++asked;
        return false;
    };
    const char *const browser = "THE PAGE CANNOT BE OPENED: NO WEB BROWSER WAS FOUND!";
    const char *const program = "THE HELP FILE CANNOT BE OPENED: NO PROGRAM WAS FOUND FOR IT!";
    const struct {
        const char *what;
        std::function<void()> open;
        const char *text;
    } cases[] = {
        {"website OPEN", [this] { QTest::mouseClick(Info().bsbtnopenwebsite, Qt::LeftButton); }, browser},
        {"the OEM page's address", [this] { Info().lblwebsiteClick(); }, browser},
        {"help link naming a file", [this] { QTest::mouseClick(Info().BSBTNHELPLINK, Qt::LeftButton); }, program},
        {"help naming an address", [this] { Info().BTNHELPClick(); }, browser},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.clear();
        const int before = asked;
        c.open();
        // Each OPEN asks the desktop exactly once before saying it failed.
        EXPECT_EQ(asked, before + 1);
        ASSERT_EQ(m_dialogs.size(), 1u);
        EXPECT_EQ(m_dialogs[0].title, QStringLiteral("WARNING"));
        EXPECT_EQ(m_dialogs[0].text, QString::fromLatin1(c.text));
    }
    // An opening the desktop takes says nothing.
    Info().OpenUrl = [](const QUrl &) { return true; };
    m_dialogs.clear();
    QTest::mouseClick(Info().bsbtnopenwebsite, Qt::LeftButton);
    EXPECT_TRUE(m_dialogs.empty());
}

TEST_F(MainConfigPagesTest, LanguageChoiceReachesTheMonitor)
{
    UseLanguageFile();
    MonitorPeer monitor(Runtime());
    THKT75CFGMAIN &form = Form();
    QComboBox *box = form.PopBoxLanguage;
    // The language file lists three languages; the window starts on the first.
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentIndex(), 0);
    form.State().SettingsChanged = false;
    // Index 1 selects 0804, is stored as CurrentLanguage 1 and is sent to the monitor as
    // WM_LANGUAGE_CHANGED with w = 1 and l = 0.
    box->setCurrentIndex(1);
    EXPECT_EQ(form.Language().Lang(), QStringLiteral("0804"));
    EXPECT_EQ(Dm().FAllProfileSettingInfo.CurrentLanguage, 1);
    TDM other(TDMRoots{m_store, ProgramFolder(), Documents()});
    EXPECT_EQ(other.FAllProfileSettingInfo.CurrentLanguage, 1);
    ASSERT_TRUE(monitor.Last(WM_LANGUAGE_CHANGED));
    EXPECT_EQ(monitor.Last(WM_LANGUAGE_CHANGED)->w, 1);
    EXPECT_EQ(monitor.Last(WM_LANGUAGE_CHANGED)->l, 0);
    EXPECT_TRUE(form.State().SettingsChanged);
    EXPECT_EQ(Translate(QStringLiteral("MACRO MANAGER")), QString::fromUtf8("宏管理器"));
    // Button captions follow the new dictionary at once.
    EXPECT_EQ(Buttons().BtnSet[0]->text(), Translate(QStringLiteral("CLICK")));
    EXPECT_NE(Buttons().BtnSet[0]->text(), QStringLiteral("CLICK"));
    // No selection changes nothing.
    const auto sent = monitor.got.size();
    // Index -1 (no selection) is ignored: nothing is stored and no message is sent.
    box->setCurrentIndex(-1);
    EXPECT_EQ(Dm().FAllProfileSettingInfo.CurrentLanguage, 1);
    EXPECT_EQ(monitor.got.size(), sent);
    box->setCurrentIndex(0);
    EXPECT_EQ(Buttons().BtnSet[0]->text(), QStringLiteral("CLICK"));
}

TEST_F(MainConfigPagesTest, DialogItemsStoreOnOKAndDropAnAnswerForAnotherProfile)
{
    THKT75CFGMAIN &form = Form();
    int answer = 2;
    // Stands in for the single-key dialog. It fills in the key and returns `answer`: 2 for CANCEL
    // and 1 for OK, as with the fixture's dialogs.
    Buttons().Dialogs.SingleKey = [&answer](TSINGLEKEYINFO &k) {
        k.nKeyValue1 = 0x41; // A
        k.nKey1Extended = 0;
        return answer;
    };
    const TBUTTONFUNCINFO before = Config().ButtonFuncInfo[5];
    Buttons().BtnSet1Click(5);
    Buttons().kwMenuEx1ItemsClick(6);
    // A cancelled dialog leaves the entry unchanged byte for byte.
    EXPECT_EQ(std::memcmp(&before, &Config().ButtonFuncInfo[5], sizeof before), 0);
    EXPECT_TRUE(form.State().SettingsChanged) << "a cancelled dialog still marks the settings";

    answer = 1;
    Buttons().BtnSet1Click(5);
    Buttons().kwMenuEx1ItemsClick(6);
    EXPECT_EQ(Config().ButtonFuncInfo[5].MenuID, 6);
    EXPECT_EQ(Buttons().BtnSet[5]->text(), QStringLiteral("A"));
    ASSERT_TRUE(Apply());
    // The key 0x41 set by the hook goes out as the HID keyboard usage 0x04 (A), after the function
    // code 16.
    EXPECT_EQ(MapBytes(Dm().FProfileIndex, 5), (std::array<uint8_t, 4>{16, 0, 0x04, 0}));

    // The monitor switches the profile while the dialog is open.
    const int p = Dm().FProfileIndex;
    // This time the dialog switches to profile 0 before answering OK, so the answer belongs to a
    // profile that is no longer current.
    Buttons().Dialogs.SingleKey = [this](TSINGLEKEYINFO &k) {
        k.nKeyValue1 = 0x42;
        EXPECT_TRUE(Profiles().BtnProfile1Click(0));
        return 1;
    };
    const TBUTTONFUNCINFO other = Stored(0).ConfigInfo.ButtonFuncInfo[6];
    Buttons().BtnSet1Click(6);
    Buttons().kwMenuEx1ItemsClick(6);
    EXPECT_EQ(Dm().FProfileIndex, 0);
    // The dropped answer reaches neither profile 0's entry nor profile p's store.
    EXPECT_EQ(std::memcmp(&other, &Config().ButtonFuncInfo[6], sizeof other), 0);
    EXPECT_NE(Stored(p).ConfigInfo.ButtonFuncInfo[6].SingleKey.nKeyValue1, 0x42);
}

// Pictures of every page with a non-default profile, in English and Chinese,
// and of the function menu open over a button. Written when
// HKT75_PAGE_GRAB_DIR names a folder; always checked to be drawn.
TEST_F(MainConfigPagesTest, PagesAndMenuPictures)
{
    UseLanguageFile();
    // The result of the link is not checked; the images only change how the pages look.
    QFile::link(QStringLiteral(HKT75_BIN_DIR "/images"), ProgramFolder() + "images");
    THKT75CFGMAIN &form = Form();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // A profile that is not the factory one: other functions, levels, colour.
    Buttons().BtnSet1Click(4);
    Buttons().kwMenuEx1ItemsClick(1102);
    Buttons().BtnSet1Click(6);
    Buttons().kwMenuEx1ItemsClick(802);
    Buttons().BtnSet1Click(7);
    Buttons().kwMenuEx1ItemsClick(1301);
    DPI().Levels[2].TrackX->setValue(5400);
    QTest::mouseClick(DPI().Levels[3].BtnCPI, Qt::LeftButton);
    QTest::mouseClick(DPI().Levels[1].CheckCPI, Qt::LeftButton);
    DPI().Levels[1].TrackY->setValue(2400);
    Light().Rectangle10Click(20);
    QTest::mouseClick(Light().RadioLevel[2], Qt::LeftButton);
    QTest::mouseClick(Light().RadioSP[3], Qt::LeftButton);
    WriteConfig("[OtherConfig]\nhelppagestyle=1\n");

    const QString dir = qEnvironmentVariable("HKT75_PAGE_GRAB_DIR");
    // Each picture is always checked to be non-null; it is written only when the folder is named.
    auto save = [&dir](const QImage &img, const QString &name) {
        EXPECT_FALSE(img.isNull());
        if (!dir.isEmpty())
            img.save(QDir(dir).filePath(name));
    };
    StateButton *tabs[] = {form.BtnMainConfig, form.BtnCPI, form.BtnColor, form.BSBTNINFO};
    const char *names[] = {"general", "dpi", "light", "info"};
    for (int lang = 0; lang < 2; ++lang) {
        form.PopBoxLanguage->setCurrentIndex(lang);
        const QString suffix = lang == 0 ? QStringLiteral("en") : QStringLiteral("zh");
        for (int t = 0; t < 4; ++t) {
            QTest::mouseClick(tabs[t], Qt::LeftButton);
            save(form.grab().toImage(), QStringLiteral("page-%1-%2.png").arg(QLatin1String(names[t]), suffix));
        }
        QTest::mouseClick(tabs[0], Qt::LeftButton);
        // The other mouse view of the general page is grabbed, then the page returns to view 0 for
        // the menu picture.
        Buttons().ShowMouseView(1);
        save(form.grab().toImage(), QStringLiteral("page-general-side-%1.png").arg(suffix));
        Buttons().ShowMouseView(0);

        // The menu over button 4, its MACRO sub-menu open.
        TkwMenuEx &menu = form.FunctionMenu();
        // The menu opens at the pointer: over the button, as a user's click has it.
        StateButton *b4 = Buttons().BtnSet[4];
        // The cursor is placed on the button's centre because the menu opens at the pointer.
        QCursor::setPos(b4->mapToGlobal(b4->rect().center()));
        QTest::mouseClick(b4, Qt::LeftButton);
        ASSERT_TRUE(menu.IsMenuOpen());
        TkwMenuItemsEx &top = menu.Items();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<TkwMenuBox *>(w); box && box->Collection() == &top)
                QTest::mouseMove(box, menu.Controller().RowRect(top, MENU_ID_MACRO - 1).center().toPoint());
        // The picture covers the window and every open menu level. Parts that neither covers stay
        // black from the fill below.
        QRect area = form.frameGeometry();
        for (TkwMenuItemsEx *c : menu.Controller().OpenLevels())
            area |= c->Level()->Geometry;
        QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        {
            QPainter painter(&img);
            // Screen positions are shifted by the area's top-left corner into picture coordinates.
            painter.drawPixmap(form.frameGeometry().topLeft() - area.topLeft(), form.grab());
            for (TkwMenuItemsEx *c : menu.Controller().OpenLevels())
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *box = qobject_cast<TkwMenuBox *>(w); box && box->Collection() == c)
                        painter.drawPixmap(c->Level()->Geometry.topLeft() - area.topLeft(), box->grab());
        }
        save(img, QStringLiteral("menu-%1.png").arg(suffix));
        // Closed before the next language, so that language's click opens a fresh menu.
        menu.Controller().CloseMenuTree(menu.Items());
    }
}

TEST_F(MainConfigPagesTest, StoredCountsAndIndexesNeverIndexATable)
{
    UseLanguageFile();
    // A stored language past the file's list and a profile with odd counts.
    Dm().FAllProfileSettingInfo.CurrentLanguage = 200;
    TMOUSECONFIGINFO &cfg = Config();
    cfg.ButtonCount = 5000;
    cfg.CPILevel = 60000;
    cfg.CurrentCPIIndex = 77;
    cfg.ButtonFuncInfo[4].MenuID = 99999;
    cfg.ButtonFuncInfo[5].MenuID = 0;
    cfg.ButtonFuncInfo[5].FunctionIndex = 4000;
    THKT75CFGMAIN &form = Form();
    // No language is selected, and the image folder falls back to images/0409/.
    EXPECT_EQ(form.PopBoxLanguage->currentIndex(), -1);
    EXPECT_TRUE(GlobalImageDataBase().ImageDBPath().endsWith(QStringLiteral("images/0409/")))
        << GlobalImageDataBase().ImageDBPath().toStdString();
    // An unknown menu id (99999), and menu id 0 with row 4000, both give an empty caption.
    EXPECT_EQ(Buttons().BtnSet[4]->text(), QString());
    EXPECT_EQ(Buttons().BtnSet[5]->text(), QString());
    // CurrentCPIIndex 77 matches none of the five levels, so no level is checked.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(DPI().Levels[size_t(i)].DPIL->isChecked()) << "no level is current";
    // A choice on a button with such an entry still works.
    Buttons().BtnSet1Click(5);
    // Assigning over such an entry still works: id 2 gives RIGHT CLICK.
    Buttons().kwMenuEx1ItemsClick(2);
    EXPECT_EQ(Config().ButtonFuncInfo[5].MenuID, 2);
    EXPECT_EQ(Buttons().BtnSet[5]->text(), QStringLiteral("RIGHT CLICK"));
}

} // namespace

// A macro of 50 characters on a function button: its caption keeps its
// beginning and is cut at its end with an ellipsis; the hint has it whole.
TEST_F(MainConfigPagesTest, ALongMacroNameIsCutAtItsEndOnTheButtonAndWholeInItsHint)
{
    // The skin's pictures, for the screenshot.
    QFile::link(QStringLiteral(HKT75_BIN_DIR "/images"), ProgramFolder() + "images");
    THKT75CFGMAIN &form = Form();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Fifty characters, checked so the cut below is really needed.
    const QString longName = QStringLiteral("A long macro name to check clipping at both ends!!");
    ASSERT_EQ(longName.size(), 50);
    ASSERT_EQ(form.MacroSet().CreateNewMacro(longName), 1);
    // The macro's index in the current list; its menu id is 1102 + m, as in the sub-menu built
    // below.
    const int m = form.MacroSet().CurrentMacroClass()->IndexOfMacroName(longName);
    ASSERT_GE(m, 0);
    Buttons().BuildMacroSubmenu();
    Buttons().BtnSet1Click(4);
    Buttons().kwMenuEx1ItemsClick(uint32_t(1102 + m));
    ASSERT_EQ(Config().ButtonFuncInfo[4].FunctionType, FUNCTION_TYPE_MACRO);

    StateButton *b = Buttons().BtnSet[4];
    // shownText is the whole caption and drawnText what fits the button. The drawn text minus its
    // trailing ellipsis must be the caption's beginning.
    const QString caption = b->shownText();
    ASSERT_TRUE(caption.contains(longName)) << caption.toStdString();
    const QString drawn = b->drawnText();
    ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    EXPECT_TRUE(caption.startsWith(drawn.chopped(1))) << drawn.toStdString();
    EXPECT_TRUE(drawn.startsWith(Translate(QStringLiteral("MACRO")) + QStringLiteral(" #"))) << drawn.toStdString();
    // The cut text fits the button's width in its own font.
    EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(drawn), b->width());
    EXPECT_TRUE(b->toolTip().contains(longName)) << b->toolTip().toStdString();
    // A caption that fits is drawn as it is.
    EXPECT_EQ(Buttons().BtnSet[0]->drawnText(), Buttons().BtnSet[0]->shownText());

    const QString dir = qEnvironmentVariable("HKT75_PAGE_GRAB_DIR");
    if (!dir.isEmpty())
        form.grab().save(QDir(dir).filePath(QStringLiteral("page-general-long-macro.png")));
}

// The factory profiles store a text for some of their buttons (FAST FORWARD,
// CLOSE TAB ...); the window shows it translated, so each has a translation
// in every language but the first: no English on a Chinese screen the user
// did not type.
TEST(FactoryButtonTexts, EveryTextAFactoryProfileStoresIsTranslated)
{
    TkwLanguage lang(nullptr, QStringLiteral(HKT75_BIN_DIR));
    // At least three languages are required, since the loop below checks every one after the
    // first.
    ASSERT_GE(lang.Resources().size(), 3);
    QStringList texts;
    for (int p = 0; p < PROFILE_COUNT; ++p) {
        auto info = std::make_unique<TMouseProfileInfo>();
        ASSERT_TRUE(RestoreProfileDefaults(*info, p));
        // Collects the single-key and combo-key texts of every factory button of all profiles,
        // each text once and empty ones left out.
        for (const TBUTTONFUNCINFO &b : info->ConfigInfo.ButtonFuncInfo)
            for (const QString &t : {FieldText(b.SingleKey.SingleKeyText), FieldText(b.ComboKey.ComboKeyText)})
                if (!t.isEmpty() && !texts.contains(t))
                    texts.append(t);
    }
    ASSERT_GE(texts.size(), 7);
    // Starts at 1: the first language shows the stored texts as they are.
    for (qsizetype l = 1; l < lang.Resources().size(); ++l) {
        lang.SetLang(lang.Resources()[l].ID);
        for (const QString &t : texts)
            EXPECT_NE(Translate(t), t) << lang.Lang().toStdString() << " " << t.toStdString();
    }
    // Set back to en, because the dictionary in force belongs to the whole process.
    lang.SetLang(QStringLiteral("en"));
}
