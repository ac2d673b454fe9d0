// The macro manager window, driven by real clicks and by real key events
// that reach the recorder through the hook library (libkwHook.so in the bin
// folder), with the database in a private folder.
#include "config/app/macrocreat.h"
#include "config/app/macrofrm.h"
#include "config/ui/ImageDataBaseUnit.h"
#include "config/ui/kwLanguage.h"
#include "config/ui/kwMenuBox.h"
#include "config/ui/showdialog.h"
#include "core/kwHook.h"

#include "support/EventLoopWait.h"
#include "support/MacroSetBytes.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using hkt::skin::StateButton;
using hkt::testfixtures::MacroSetObjectBytes;
using hkt::testfixtures::WaitUntil;

namespace {

// One macro step as the tests see it: type, state and two values, widened to int so literals such
// as {4, 1, 0x41, 0} compare directly with what Give stores and SetSteps reads back.
struct S {
    int type, state, v1, v2;
    // Field-by-field equality, so EXPECT_EQ on a std::vector<S> compares whole step lists, order
    // included.
    bool operator==(const S &o) const
    {
        return type == o.type && state == o.state && v1 == o.v1 && v2 == o.v2;
    }
};

// gtest finds this printer beside S and uses it in failure messages, so a wrong step shows as
// {type,state,v1,v2}.
void PrintTo(const S &s, std::ostream *os)
{
    *os << "{" << s.type << "," << s.state << "," << s.v1 << "," << s.v2 << "}";
}

// Answers the suite's message dialogs as they come up, in order (2 once the
// script runs out; a message with OK alone takes OK), and keeps their texts
// and whether they offered CANCEL.
class DialogAnswers : public QObject {
public:
    // The 5 ms timer keeps firing while a modal dialog runs its own event loop. That lets Poll see
    // and click a dialog that a QTest::mouseClick opened and is still blocked on.
    explicit DialogAnswers(std::vector<int> answers) : FAnswers(std::move(answers))
    {
        connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start(5);
    }
    // The label text of each dialog answered, one entry per dialog, in the order they came up.
    QStringList texts;

private:
    // Acts only on a TFrmDialog that is the active modal widget and is not the one answered last.
    // FLast keeps one dialog from being clicked twice while its closing is still pending. Answer 1
    // clicks OK and any other value clicks CANCEL. A dialog whose CANCEL is hidden gets OK
    // whatever the script says. With answers {2}, for example, the first dialog and every later
    // one get CANCEL.
    void Poll()
    {
        auto *d = qobject_cast<TFrmDialog *>(QApplication::activeModalWidget());
        if (!d || d == FLast)
            return;
        FLast = d;
        texts << d->LabelText->text();
        withCancel << d->BTNCANCEL->isVisible();
        const int a = FNext < FAnswers.size() ? FAnswers[FNext++] : 2;
        QTest::mouseClick(a == 1 || !d->BTNCANCEL->isVisible() ? d->BTNOK : d->BTNCANCEL, Qt::LeftButton);
    }
public:
    // Parallel to texts: for each answered dialog, whether its CANCEL button was visible.
    QList<bool> withCancel;
private:
    std::vector<int> FAnswers;
    // Index of the next scripted answer; once it passes the end, every answer is 2.
    size_t FNext = 0;
    // A QPointer becomes null when its dialog is deleted, so a later dialog never compares equal
    // to a deleted one.
    QPointer<TFrmDialog> FLast;
    QTimer FTimer;
};

// Answers the macro name dialog with a name, typed and confirmed with OK
// (the next of `names` each time it comes up, the last one again once they
// run out; a null name answers CANCEL), and keeps what its text box held
// when it came up.
class NameAnswer : public QObject {
public:
    // A single name is a list of one, so every showing of the dialog gets it.
    explicit NameAnswer(QString name) : NameAnswer(QStringList{std::move(name)}) {}
    explicit NameAnswer(QStringList names) : FNames(std::move(names))
    {
        // Polls the same way DialogAnswers does, but for the TFrmCreat name dialog. Each new
        // instance is handled once.
        connect(&FTimer, &QTimer::timeout, this, [this] {
            auto *d = qobject_cast<TFrmCreat *>(QApplication::activeModalWidget());
            if (!d || d == FLast)
                return;
            FLast = d;
            // Records what the text box held when the dialog came up, before anything is typed.
            found << d->TextboxMacroName->text();
            // The index is clamped to the last name. With {"Macro1", "Macro4"}, a third showing
            // would get "Macro4" again.
            const QString name = FNames.value(std::min<qsizetype>(shown, FNames.size() - 1));
            ++shown;
            // Only a null QString cancels. A name of spaces, as in the trimming case, is typed and
            // confirmed.
            if (name.isNull()) {
                QTest::mouseClick(d->BTNCANCEL, Qt::LeftButton);
                return;
            }
            // What stands there is selected: typing replaces it.
            QTest::keyClicks(d->TextboxMacroName, name);
            // Confirms the typed name. The click returns once the dialog's handler has run, which
            // may raise a message that DialogAnswers then answers.
            QTest::mouseClick(d->BTNOK, Qt::LeftButton);
        });
        FTimer.start(5);
    }
    // How many times the name dialog came up. Tests use it to tell "asked again" from "never
    // asked".
    int shown = 0;
    QStringList found;

private:
    QStringList FNames;
    QPointer<TFrmCreat> FLast;
    QTimer FTimer;
};

// A window outside the manager, to see whether keys still get through.
class PlainWindow : public QWindow {
public:
    // Shown at once so that it is a real window that can receive the key events sent to it.
    PlainWindow()
    {
        resize(50, 50);
        show();
    }
    int keys = 0;

protected:
    // Counts presses only. Tests send one press and expect exactly 1.
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

// Builds a key event that carries a native scan code and a timestamp, and delivers it
// synchronously. Recorded delays come from timestamp differences: a press at 1000 and its release
// at 1040 give a 40 ms delay step.
void Key(QWindow *w, bool down, int key, quint32 scan, ulong time)
{
    // Native virtual key and modifiers are 0; only the Qt key and the scan code identify the key.
    QKeyEvent ev(down ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, scan, 0, 0);
    ev.setTimestamp(time);
    QCoreApplication::sendEvent(w, &ev);
}

// Key events for A and B carry these scan codes. Recorded steps for them come back with values
// 0x41 and 0x42.
constexpr quint32 kScanA = 30 + 8, kScanB = 48 + 8;

// Each test gets a fresh temporary folder and a database object. That object holds one set,
// "DefaultMacroSet", with Macro1 and Macro2, both empty, and Macro1 current.
class MacroManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a valid folder DbPath would point nowhere, so the test stops before anything is
        // written.
        ASSERT_TRUE(tmp.isValid());
        TkwHook::SetLibraryPath(QString());
        // The skinned widgets take their images from the build's bin folder.
        GlobalImageDataBase().SetImageBasePath(QStringLiteral(HKT75_BIN_DIR "/images/0409"));
        // Binds the database object to the file in the private folder. Later tests write there on
        // OK and read it back from there.
        db.LoadMacrosetDB(DbPath());
        // CreateNewMacroSet and CreateNewMacro answer 1 when they make the entry. Any other answer
        // stops the test here.
        ASSERT_EQ(db.CreateNewMacroSet(QStringLiteral("DefaultMacroSet")), 1);
        ASSERT_TRUE(db.SwitchToMacroSet(QStringLiteral("DefaultMacroSet")));
        ASSERT_EQ(db.CreateNewMacro(QStringLiteral("Macro1")), 1);
        ASSERT_EQ(db.CreateNewMacro(QStringLiteral("Macro2")), 1);
        // Macro1 is current, so forms open on it unless a test changes the index.
        db.CurrentMacroClass()->SetMacroListIndex(0);
    }
    QString DbPath() const { return tmp.filePath(QStringLiteral("MacroSet.MSDB")); }

    std::unique_ptr<TFrmMacro> Open()
    {
        // The form works on the fixture's db. FillMacroList runs before show so both lists are
        // filled when the window appears.
        auto form = std::make_unique<TFrmMacro>(db);
        form->FillMacroList();
        form->show();
        // Key sends to the QWindow, so a form without a native window handle could not take the
        // tests' key events. EXPECT is used because gtest's ASSERT cannot return a value.
        EXPECT_NE(form->windowHandle(), nullptr);
        return form;
    }
    // Gives macro i these steps, as a database would hold them.
    void Give(int i, const std::vector<S> &steps)
    {
        // Works on a copy of the list: edits entry i, then writes the whole list back.
        std::vector<TMACROKEYINFO> macros = db.CurrentMacroClass()->MacroKeyInfoList();
        TMACROKEYINFO &m = macros[static_cast<size_t>(i)];
        // Only the first steps.size() entries are overwritten. MacroListCount, set below, hides
        // anything after them, so Give(i, {}) empties macro i.
        for (size_t k = 0; k < steps.size(); ++k)
            m.MacroList[k] = {static_cast<uint16_t>(steps[k].type), static_cast<uint16_t>(steps[k].state),
                              static_cast<uint8_t>(steps[k].v1), static_cast<uint8_t>(steps[k].v2)};
        m.MacroListCount = static_cast<int32_t>(steps.size());
        db.CurrentMacroClass()->SetMacroKeyInfoList(macros);
        // Leaves macro i current. A test that gives steps to two macros therefore gives the one it
        // means to open on last: Give(1, ...) and then Give(0, ...) opens on macro 0.
        db.CurrentMacroClass()->SetMacroListIndex(i);
        // Copies the current macro's data into the set list, which is where SetSteps reads.
        db.SaveBackCurrentMacroClassDataToCurrentMacroList();
    }
    // Gives macro 0 as many steps as a slot holds: delays of 1 to 59 ms.
    void GiveFullSlotOfDelays()
    {
        // 59 delays of 1 to 59 ms. Their total is 59 * 60 / 2 = 1770, the figure the scroll test
        // expects.
        std::vector<S> steps;
        for (int i = 0; i < 59; ++i)
            steps.push_back({6, 0, i + 1, 0});
        Give(0, steps);
    }
    // Reads macro i of set 0 straight from the set list. It shows what has been stored back, not
    // what the form's lists display.
    std::vector<S> SetSteps(int i) const
    {
        const TMACROKEYINFO &m = db.MacroSetList()[0].MacroArrays[i];
        std::vector<S> v;
        for (int k = 0; k < m.MacroListCount; ++k)
            v.push_back({m.MacroList[k].nKeyType, m.MacroList[k].nKeyState, m.MacroList[k].VALUE1,
                         m.MacroList[k].VALUE2});
        return v;
    }
    static QStringList Rows(hkt::skin::SkinListBox *list)
    {
        QStringList rows;
        // Takes the text of every row, including rows scrolled out of view.
        for (int i = 0; i < list->count(); ++i)
            rows << list->row(i)->text;
        return rows;
    }
    static void ClickRow(hkt::skin::SkinListBox *list, int row)
    {
        // Scrolls first so that rowRect gives coordinates on screen. A click at a row outside the
        // view would miss it.
        list->ensureVisible(row);
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, list->rowRect(row).center());
    }
    // Declared before db, so it is built first and destroyed after db.
    QTemporaryDir tmp;
    TkwMacroSetClass db;
};

} // namespace

TEST_F(MacroManager, RecordsAKeyboardMacroWithItsDelays)
{
    auto form = Open();
    // Clicking Macro2's row makes it the current macro.
    ClickRow(form->ListBoxMacroList, 1);
    ASSERT_EQ(form->Model().CurrentMacro(), 1);
    // A new macro has the option off; it is stored with the macro.
    ASSERT_FALSE(form->BtnAutoDelay->isChecked());
    // The click must reach the macro's stored data at once, as the nAutoAddDelay check shows.
    QTest::mouseClick(form->BtnAutoDelay, Qt::LeftButton);
    ASSERT_TRUE(form->BtnAutoDelay->isChecked());
    EXPECT_EQ(db.MacroSetList()[0].MacroArrays[1].nAutoAddDelay, 1);
    QTest::mouseClick(form->BtnMacroStart, Qt::LeftButton);
    ASSERT_TRUE(form->Model().Recording());
    // Only STOP takes clicks; the macro list is locked.
    EXPECT_TRUE(form->BtnMacroStop->isEnabled());
    // The object name of each widget goes into the failure message, so a widget left enabled is
    // named.
    for (QWidget *w : std::initializer_list<QWidget *>{form->BTNOK, form->BTNCANCEL, form->BSBTNNEWMACRO,
                                                       form->BSBTNDELETEMACRO, form->ListBoxMacroList,
                                                       form->bsbtnCutAction, form->BtnAutoDelay})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The list is disabled, so this click must leave Macro2 current.
    ClickRow(form->ListBoxMacroList, 0);
    EXPECT_EQ(form->Model().CurrentMacro(), 1) << "a click on the locked list switches nothing";

    // Four key events to the manager's own window: press A, release A, press B, release B. The
    // gaps between them are 40, 60 and 30 ms.
    QWindow *win = form->windowHandle();
    Key(win, true, Qt::Key_A, kScanA, 1000);
    Key(win, false, Qt::Key_A, kScanA, 1040);
    Key(win, true, Qt::Key_B, kScanB, 1100);
    Key(win, false, Qt::Key_B, kScanB, 1130);
    // Rows appear while recording: 4 key steps plus 3 delays make 7, with the delays at rows 1, 3
    // and 5.
    const QStringList live = Rows(form->ListBoxMacroKey);
    ASSERT_EQ(live.size(), 7);
    EXPECT_EQ(live[1], QStringLiteral("40"));
    EXPECT_EQ(live[3], QStringLiteral("60"));
    EXPECT_EQ(form->lableTotalActions->text(), QStringLiteral("7"));

    // STOP ends the recording and unlocks everything; the steps are already in the set list.
    QTest::mouseClick(form->BtnMacroStop, Qt::LeftButton);
    EXPECT_FALSE(form->Model().Recording());
    EXPECT_FALSE(form->BtnMacroStop->isEnabled());
    EXPECT_TRUE(form->ListBoxMacroList->isEnabled());
    // Each key step is type 4, with state 1 for press and 0 for release and the key in v1. Each
    // delay is type 6 with its milliseconds in v1.
    const std::vector<S> want{{4, 1, 0x41, 0}, {6, 0, 40, 0}, {4, 0, 0x41, 0}, {6, 0, 60, 0},
                              {4, 1, 0x42, 0}, {6, 0, 30, 0}, {4, 0, 0x42, 0}};
    EXPECT_EQ(SetSteps(1), want);
    // Macro1 was never touched.
    EXPECT_EQ(SetSteps(0), std::vector<S>{});
    EXPECT_EQ(Rows(form->ListBoxMacroKey),
              (QStringList{QStringLiteral(" A"), QStringLiteral("40"), QStringLiteral(" A"), QStringLiteral("60"),
                           QStringLiteral(" B"), QStringLiteral("30"), QStringLiteral(" B")}));
    // The total delay is 40 + 60 + 30 = 130.
    EXPECT_EQ(form->LabelAllDelayTime->text(), QStringLiteral("130"));

    // Without RECORD DELAYS BETWEEN ACTION: keys only.
    QTest::mouseClick(form->BtnAutoDelay, Qt::LeftButton);
    // With the option off, the option's state is stored as 0 on the macro.
    ASSERT_FALSE(form->BtnAutoDelay->isChecked());
    // START replaces Macro2's steps rather than adding to them, as the two-step result shows.
    QTest::mouseClick(form->BtnMacroStart, Qt::LeftButton);
    Key(win, true, Qt::Key_A, kScanA, 2000);
    Key(win, false, Qt::Key_A, kScanA, 2040);
    QTest::mouseClick(form->BtnMacroStop, Qt::LeftButton);
    EXPECT_EQ(SetSteps(1), (std::vector<S>{{4, 1, 0x41, 0}, {4, 0, 0x41, 0}}));
    EXPECT_EQ(db.MacroSetList()[0].MacroArrays[1].nAutoAddDelay, 0);
}

TEST_F(MacroManager, MouseActionFromItsMenu)
{
    auto form = Open();
    // A new macro has auto delay off, so this click turns it on for Macro1.
    QTest::mouseClick(form->BtnAutoDelay, Qt::LeftButton);
    ASSERT_TRUE(form->BtnAutoDelay->isChecked());
    QTest::mouseClick(form->bsbtnMouseEvent, Qt::LeftButton);
    TkwMenuEx &menu = *form->kwMenuExMouseEvent;
    ASSERT_TRUE(menu.IsMenuOpen());
    TkwMenuBox *box = nullptr;
    // The menu pops up as its own top-level TkwMenuBox. The right box is the one whose collection
    // is this menu's item list.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<TkwMenuBox *>(w); b && b->Collection() == &menu.Items())
            box = b;
    ASSERT_NE(box, nullptr);
    // Row 1 of the menu is RIGHT BUTTON. The mouse moves there first so the box sees the pointer
    // over that row before the click.
    const QPoint right = menu.Controller().RowRect(menu.Items(), 1).center().toPoint(); // RIGHT BUTTON
    QTest::mouseMove(box, right);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, right);
    // The steps arrive after the click returns, so the test waits up to 3000 ms for the three
    // rows.
    EXPECT_TRUE(WaitUntil([&] { return form->ListBoxMacroKey->count() == 3; }, 3000));
    // Press and release with value 2 and a 10 ms delay between them. The delay is the macro's only
    // one, so the total is 10.
    EXPECT_EQ(SetSteps(0), (std::vector<S>{{1, 1, 2, 0}, {6, 0, 10, 0}, {1, 0, 2, 0}}));
    ASSERT_EQ(form->ListBoxMacroKey->count(), 3);
    EXPECT_EQ(form->LabelAllDelayTime->text(), QStringLiteral("10"));
}

TEST_F(MacroManager, EditCutPasteAndTimeSteps)
{
    // Three delays of 1, 2 and 3 ms, each listed by its value.
    Give(0, {{6, 0, 1, 0}, {6, 0, 2, 0}, {6, 0, 3, 0}});
    auto form = Open();
    ASSERT_EQ(Rows(form->ListBoxMacroKey), (QStringList{"1", "2", "3"}));
    // Cut takes the highlighted step "3" out and puts it on the clipboard.
    ClickRow(form->ListBoxMacroKey, 2);
    QTest::mouseClick(form->bsbtnCutAction, Qt::LeftButton);
    EXPECT_EQ(Rows(form->ListBoxMacroKey), (QStringList{"1", "2"}));
    ClickRow(form->ListBoxMacroKey, 0);
    // Paste puts the clipboard step before the highlighted row, so "3" lands before "1".
    QTest::mouseClick(form->BSBTNPasteaction, Qt::LeftButton);
    EXPECT_EQ(Rows(form->ListBoxMacroKey), (QStringList{"3", "1", "2"}));
    EXPECT_EQ(SetSteps(0), (std::vector<S>{{6, 0, 3, 0}, {6, 0, 1, 0}, {6, 0, 2, 0}}));
    ClickRow(form->ListBoxMacroKey, 2);
    // Rows are 3, 1, 2. Moving row 2 ("2") up gives 3, 2, 1, and the highlight follows the moved
    // step. DELETE then removes "2".
    QTest::mouseClick(form->bsbtnMoveUpAction, Qt::LeftButton);
    EXPECT_EQ(Rows(form->ListBoxMacroKey), (QStringList{"3", "2", "1"}));
    QTest::mouseClick(form->bsbtnDeleteAction, Qt::LeftButton);
    EXPECT_EQ(SetSteps(0), (std::vector<S>{{6, 0, 3, 0}, {6, 0, 1, 0}}));

    // Timing: a double-click opens the delay in place; typed values are
    // kept inside 1..65535.
    struct Case {
        const char *typed;
        int stored;
    } cases[] = {{"0", 1}, {"70000", 65535}, {"250", 250}};
    // Each case types into the delay of row 1 and checks the clamped result: 0 rises to 1 and
    // 70000 falls to 65535.
    for (const Case &c : cases) {
        // Row 1 holds the delay that was 1 ms; after each case it holds that case's stored value.
        QTest::mouseDClick(form->ListBoxMacroKey, Qt::LeftButton, Qt::NoModifier,
                           form->ListBoxMacroKey->rowRect(1).center());
        ASSERT_TRUE(form->TextEditDelay->isVisible()) << c.typed;
        QTest::keyClicks(form->TextEditDelay, QString::fromLatin1(c.typed));
        // Return confirms the value and closes the editor.
        QTest::keyClick(form->TextEditDelay, Qt::Key_Return);
        EXPECT_FALSE(form->TextEditDelay->isVisible());
        // A delay's milliseconds are split across two values: the low byte in v1, the high byte in
        // v2. 65535 gives 255 and 255; 250 gives 250 and 0.
        EXPECT_EQ(SetSteps(0)[1], (S{6, 0, c.stored & 0xFF, c.stored >> 8})) << c.typed;
        EXPECT_EQ(form->ListBoxMacroKey->row(1)->text, QString::number(c.stored));
        // The other delay is 3 ms, so the totals are 4, 65538 and 253.
        EXPECT_EQ(form->LabelAllDelayTime->text(), QString::number(3 + c.stored));
    }
}

TEST_F(MacroManager, UnknownStepsKeepTheirRowsSoEditsHitTheRightStep)
{
    // Type 5 and state 7 are values the form does not list as key or delay steps. Each still gets
    // its own row, so row 2 maps to the third step.
    Give(0, {{5, 1, 0x41, 0}, {4, 7, 0x42, 0}, {6, 0, 20, 0}});
    auto form = Open();
    ASSERT_EQ(form->ListBoxMacroKey->count(), 3);
    // A double-click on such a step opens no delay editor.
    QTest::mouseDClick(form->ListBoxMacroKey, Qt::LeftButton, Qt::NoModifier,
                       form->ListBoxMacroKey->rowRect(0).center());
    EXPECT_FALSE(form->TextEditDelay->isVisible()) << "an unknown step is no delay";
    QTest::mouseDClick(form->ListBoxMacroKey, Qt::LeftButton, Qt::NoModifier,
                       form->ListBoxMacroKey->rowRect(2).center());
    ASSERT_TRUE(form->TextEditDelay->isVisible());
    QTest::keyClicks(form->TextEditDelay, QStringLiteral("77"));
    QTest::keyClick(form->TextEditDelay, Qt::Key_Return);
    // Only the third step changed. The first two keep their values exactly.
    EXPECT_EQ(SetSteps(0), (std::vector<S>{{5, 1, 0x41, 0}, {4, 7, 0x42, 0}, {6, 0, 77, 0}}));
}

TEST_F(MacroManager, NewMacroAndTheLimitOfThirty)
{
    auto form = Open();
    {
        // Each block's answerers are destroyed at the block's end, which stops their timers before
        // the next block starts.
        NameAnswer name(QStringLiteral("Macro3"));
        // The click returns only after the name dialog has closed and the macro is made.
        QTest::mouseClick(form->BSBTNNEWMACRO, Qt::LeftButton);
        EXPECT_EQ(name.shown, 1);
    }
    EXPECT_EQ(db.MacroSetList()[0].MacroArrayCount, 3);
    EXPECT_EQ(form->ListBoxMacroList->count(), 3);
    EXPECT_EQ(form->ListBoxMacroList->currentRow(), 2);
    EXPECT_EQ(form->Model().CurrentMacroName(), QStringLiteral("Macro3"));
    {
        // A name that is taken is said so, and comes back to be corrected.
        NameAnswer name(QStringList{QStringLiteral("Macro1"), QStringLiteral("Macro4")});
        // "Macro1" is refused with a message that offers only OK. The dialog then comes back
        // holding "Macro1", and "Macro4" is typed over it.
        DialogAnswers answers({});
        QTest::mouseClick(form->BSBTNNEWMACRO, Qt::LeftButton);
        EXPECT_EQ(answers.texts, QStringList{QStringLiteral("A MACRO WITH THIS NAME ALREADY EXISTS!")});
        EXPECT_EQ(answers.withCancel, QList<bool>{false});
        // The first showing's box was empty; the second still held the refused name.
        EXPECT_EQ(name.found, (QStringList{QString(), QStringLiteral("Macro1")}));
    }
    EXPECT_EQ(form->ListBoxMacroList->count(), 4);
    EXPECT_EQ(form->ListBoxMacroList->currentRow(), 3);
    EXPECT_EQ(form->Model().CurrentMacroName(), QStringLiteral("Macro4"));
    {
        // CANCEL on the second asking makes nothing, and the selection stays.
        NameAnswer name(QStringList{QStringLiteral("Macro2"), QString()});
        // "Macro2" is refused, and the null second name cancels the dialog.
        DialogAnswers answers({});
        QTest::mouseClick(form->BSBTNNEWMACRO, Qt::LeftButton);
        EXPECT_EQ(answers.texts, QStringList{QStringLiteral("A MACRO WITH THIS NAME ALREADY EXISTS!")});
        EXPECT_EQ(name.shown, 2);
    }
    EXPECT_EQ(form->ListBoxMacroList->count(), 4);
    EXPECT_EQ(form->ListBoxMacroList->currentRow(), 3);
    {
        // Spaces around a name are no part of it: " Macro1 " is taken, and
        // a name of spaces makes nothing, as an empty one.
        NameAnswer name(QStringList{QStringLiteral(" Macro1 "), QStringLiteral("   ")});
        // " Macro1 " is trimmed and refused. The name of spaces then ends the dialog without
        // making a macro, and no second message appears.
        DialogAnswers answers({});
        QTest::mouseClick(form->BSBTNNEWMACRO, Qt::LeftButton);
        EXPECT_EQ(answers.texts, QStringList{QStringLiteral("A MACRO WITH THIS NAME ALREADY EXISTS!")});
        EXPECT_EQ(name.shown, 2);
    }
    EXPECT_EQ(form->ListBoxMacroList->count(), 4);
    EXPECT_EQ(db.MacroSetList()[0].MacroArrayCount, 4);
    // Macro4 is removed through the database directly, and the list is refilled so the form
    // matches it.
    ASSERT_EQ(db.DeleteMacro(QStringLiteral("Macro4")), true);
    form->FillMacroList();

    // Three macros plus M4 to M30 (27 more) make 30, the limit.
    for (int i = 4; i <= 30; ++i)
        ASSERT_EQ(db.CreateNewMacro(QStringLiteral("M%1").arg(i)), 1);
    form->FillMacroList();
    NameAnswer name(QStringLiteral("one too many"));
    // The one scripted answer is OK for the limit message.
    DialogAnswers answers({1});
    QTest::mouseClick(form->BSBTNNEWMACRO, Qt::LeftButton);
    EXPECT_EQ(answers.texts, QStringList{QStringLiteral("TOO MANY MACROS TO BE CREATE!")});
    EXPECT_EQ(answers.withCancel, QList<bool>{false}) << "a message that only informs has OK alone";
    EXPECT_EQ(name.shown, 0) << "no name is asked for";
    EXPECT_EQ(db.MacroSetList()[0].MacroArrayCount, 30);
}

TEST_F(MacroManager, RecordAfterAndPasteStopAtTheSlotLimit)
{
    GiveFullSlotOfDelays();
    auto form = Open();
    // Any row will do, since the slot is already full.
    ClickRow(form->ListBoxMacroKey, 3);
    // Two OK answers, one for each "full" message.
    DialogAnswers answers({1, 1});
    // RECORD AFTER refuses to start when the macro is full, and shows a message instead.
    QTest::mouseClick(form->BSBTNInsertAction, Qt::LeftButton);
    EXPECT_FALSE(form->Model().Recording());
    // Copy works, but paste is refused with the same message.
    QTest::mouseClick(form->bsbtnCopyAction, Qt::LeftButton);
    QTest::mouseClick(form->BSBTNPasteaction, Qt::LeftButton);
    const QString full = QStringLiteral("A MACRO CAN HOLD NO MORE THAN 59 ACTIONS.");
    EXPECT_EQ(answers.texts, (QStringList{full, full}));
    EXPECT_EQ(SetSteps(0).size(), 59u);
    EXPECT_EQ(form->ListBoxMacroKey->count(), 59);

    // With room for two: RECORD AFTER keeps what fits.
    ClickRow(form->ListBoxMacroKey, 0);
    // With row 0 highlighted, two DELETEs remove the 1 ms and 2 ms delays, leaving room for two
    // steps.
    QTest::mouseClick(form->bsbtnDeleteAction, Qt::LeftButton);
    QTest::mouseClick(form->bsbtnDeleteAction, Qt::LeftButton);
    ASSERT_EQ(SetSteps(0).size(), 57u);
    // Macro1's auto delay is off, so only key steps are recorded.
    ASSERT_FALSE(form->BtnAutoDelay->isChecked()); // keys only
    ClickRow(form->ListBoxMacroKey, 0);
    // Recording after row 0 puts new steps at rows 1 and 2.
    QTest::mouseClick(form->BSBTNInsertAction, Qt::LeftButton);
    ASSERT_TRUE(form->Model().Recording());
    EXPECT_FALSE(form->ListBoxMacroList->isEnabled()) << "RECORD AFTER locks the macro list too";
    QWindow *win = form->windowHandle();
    // Four key events arrive, but only two fit. Press A and release A are kept, and the B steps
    // are dropped.
    Key(win, true, Qt::Key_A, kScanA, 1000);
    Key(win, false, Qt::Key_A, kScanA, 1010);
    Key(win, true, Qt::Key_B, kScanB, 1020);
    Key(win, false, Qt::Key_B, kScanB, 1030);
    // This line becomes visible once the slot fills during recording.
    EXPECT_TRUE(form->LayoutActionsFull->isVisible());
    QTest::mouseClick(form->BtnMacroStop, Qt::LeftButton);
    const std::vector<S> now = SetSteps(0);
    ASSERT_EQ(now.size(), 59u);
    EXPECT_EQ(now[1], (S{4, 1, 0x41, 0}));
    EXPECT_EQ(now[2], (S{4, 0, 0x41, 0}));
    EXPECT_EQ(form->ListBoxMacroKey->count(), 59);
}

TEST_F(MacroManager, DeleteAsksAndRemovesTheSelectedMacro)
{
    auto form = Open();
    ClickRow(form->ListBoxMacroList, 1);
    {
        // Answer 2 (CANCEL) keeps the macro.
        DialogAnswers answers({2});
        QTest::mouseClick(form->BSBTNDELETEMACRO, Qt::LeftButton);
        EXPECT_EQ(answers.texts, QStringList{QStringLiteral("ARE YOU SURE YOU WANT TO DELETE THIS MACRO?")});
    }
    EXPECT_EQ(db.MacroSetList()[0].MacroArrayCount, 2);
    {
        DialogAnswers answers({1});
        // OK deletes Macro2, leaving Macro1 alone and selected.
        QTest::mouseClick(form->BSBTNDELETEMACRO, Qt::LeftButton);
    }
    ASSERT_EQ(db.MacroSetList()[0].MacroArrayCount, 1);
    EXPECT_EQ(MacroNameText(db.MacroSetList()[0].MacroArrays[0]), QStringLiteral("Macro1"));
    EXPECT_EQ(Rows(form->ListBoxMacroList), QStringList{QStringLiteral("Macro1")});
    EXPECT_EQ(form->ListBoxMacroList->currentRow(), 0);

    // The last macro gone: an empty, disabled list and no step rows.
    {
        // Deletes the only macro left.
        DialogAnswers answers({1});
        QTest::mouseClick(form->BSBTNDELETEMACRO, Qt::LeftButton);
    }
    EXPECT_EQ(form->ListBoxMacroList->count(), 0);
    EXPECT_FALSE(form->ListBoxMacroList->isEnabled());
    EXPECT_EQ(form->ListBoxMacroKey->count(), 0);
    EXPECT_FALSE(form->BSBTNDELETEMACRO->isEnabled());
}

namespace {

// Runs `act` on the manager once ShowMacroManager has it up.
void WhenManagerShown(std::function<void(TFrmMacro &)> act)
{
    // A zero-delay singleShot fires once an event loop runs, which is ShowMacroManager's modal
    // loop. The lambda holds its own copy of act. ASSERT_NE inside it returns only from the
    // lambda.
    QTimer::singleShot(0, [act] {
        auto *form = qobject_cast<TFrmMacro *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(*form);
    });
}

} // namespace

TEST_F(MacroManager, OkWritesTheDatabaseAndReturnsTheSelectedMacro)
{
    // Give(1) leaves Macro2 current with one 9 ms delay, which is checked after the file is
    // reread.
    Give(1, {{6, 0, 9, 0}});
    QString name = QStringLiteral("Macro2");
    bool needUpdate = true;
    int selectedAtOpen = -1;
    // This answerer lives for the whole call, so the name dialog opened inside the lambda is
    // answered.
    NameAnswer newName(QStringLiteral("Fresh"));
    WhenManagerShown([&](TFrmMacro &f) {
        selectedAtOpen = f.ListBoxMacroList->currentRow();
        // The click returns once the new macro "Fresh" is made and selected.
        QTest::mouseClick(f.BSBTNNEWMACRO, Qt::LeftButton); // returns once the name is given
        QTest::mouseClick(f.BTNOK, Qt::LeftButton);
    });
    // OK makes ShowMacroManager return 1. name comes back as the macro selected at that time, and
    // needUpdate comes back false.
    EXPECT_EQ(ShowMacroManager(nullptr, db, name, needUpdate), 1);
    EXPECT_EQ(selectedAtOpen, 1);
    EXPECT_EQ(name, QStringLiteral("Fresh"));
    EXPECT_FALSE(needUpdate);

    // A second database object reads the file back. The file has the fixed database size, three
    // names in order, and Macro2's one step.
    TkwMacroSetClass reread;
    ASSERT_EQ(reread.LoadMacrosetDB(DbPath()), TMacroSetDbLoad::Loaded);
    EXPECT_EQ(QFileInfo(DbPath()).size(), static_cast<qint64>(MACRO_SET_DB_SIZE));
    EXPECT_EQ(reread.GetMacroListNamesByMacroSetName(QStringLiteral("DefaultMacroSet")),
              (QStringList{QStringLiteral("Macro1"), QStringLiteral("Macro2"), QStringLiteral("Fresh")}));
    EXPECT_EQ(reread.MacroSetList()[0].MacroArrays[1].MacroListCount, 1);
}

TEST_F(MacroManager, OkWithAnEmptyListReturnsNoName)
{
    QString name = QStringLiteral("Macro1");
    bool needUpdate = false;
    WhenManagerShown([&](TFrmMacro &f) {
        // Owned by the form, so it answers both delete questions and goes away with the form.
        auto *answers = new DialogAnswers({1, 1});
        answers->setParent(&f);
        QTest::mouseClick(f.BSBTNDELETEMACRO, Qt::LeftButton);
        QTest::mouseClick(f.BSBTNDELETEMACRO, Qt::LeftButton);
        QTest::mouseClick(f.BTNOK, Qt::LeftButton);
    });
    EXPECT_EQ(ShowMacroManager(nullptr, db, name, needUpdate), 1);
    // With no macros left, OK hands back a null name.
    EXPECT_EQ(name, QString());
    TkwMacroSetClass reread;
    ASSERT_EQ(reread.LoadMacrosetDB(DbPath()), TMacroSetDbLoad::Loaded);
    EXPECT_TRUE(reread.GetMacroListNamesByMacroSetName(QStringLiteral("DefaultMacroSet")).isEmpty());
}

TEST_F(MacroManager, OkThatCannotWriteTellsTheUserAndStaysOpen)
{
    // The database's folder is gone: the write fails.
    ASSERT_TRUE(QDir(tmp.path()).removeRecursively());
    QString name = QStringLiteral("Macro1");
    bool needUpdate = false;
    QStringList seen;
    bool stayedOpen = false;
    WhenManagerShown([&](TFrmMacro &f) {
        {
            // The save-failure message is answered OK. The answerer is scoped so it stops before
            // CANCEL.
            DialogAnswers answers({1});
            QTest::mouseClick(f.BTNOK, Qt::LeftButton);
            seen = answers.texts;
        }
        // The window must still be visible after the failed write.
        stayedOpen = f.isVisible();
        // Answers OK to any question CANCEL raises, so the manager leaves.
        auto *answers = new DialogAnswers({1});
        answers->setParent(&f);
        QTest::mouseClick(f.BTNCANCEL, Qt::LeftButton);
    });
    // Leaving by CANCEL returns 2, and the caller's name is not replaced.
    EXPECT_EQ(ShowMacroManager(nullptr, db, name, needUpdate), 2);
    EXPECT_EQ(seen, QStringList{QStringLiteral("THE MACRO DATABASE COULD NOT BE SAVED.")});
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(name, QStringLiteral("Macro1"));
}

TEST_F(MacroManager, CancelAsksAndKeepsTheCallersName)
{
    QString name = QStringLiteral("Macro2");
    bool needUpdate = false;
    bool openAfterNo = false;
    QStringList seen;
    WhenManagerShown([&](TFrmMacro &f) {
        ClickRow(f.ListBoxMacroList, 0);
        // Toggling REPEAT RUN counts as an edit, so CANCEL has something to ask about.
        QTest::mouseClick(f.BTNLOOPRUN, Qt::LeftButton); // an edit, so there is something to lose
        {
            // Answer 2 (CANCEL) on the question keeps the manager open.
            DialogAnswers answers({2});
            QTest::mouseClick(f.BTNCANCEL, Qt::LeftButton);
            seen = answers.texts;
        }
        openAfterNo = f.isVisible();
        // The second CANCEL's question is answered OK, and the manager closes.
        auto *answers = new DialogAnswers({1});
        answers->setParent(&f);
        QTest::mouseClick(f.BTNCANCEL, Qt::LeftButton);
    });
    EXPECT_EQ(ShowMacroManager(nullptr, db, name, needUpdate), 2);
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(seen, QStringList{QStringLiteral("DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?")});
    EXPECT_EQ(name, QStringLiteral("Macro2"));
}

// Nothing to lose, nothing asked: CANCEL and Escape leave at once when at
// most the selection changed since the manager opened; any edit makes them
// ask first.
TEST_F(MacroManager, CancelAsksOnlyWhenSomethingWasEdited)
{
    // Macro1 holds press B, 30 ms, release B. Every case and ending must leave these steps in
    // place.
    Give(0, {{4, 1, 0x42, 0}, {6, 0, 30, 0}, {4, 0, 0x42, 0}});
    const struct Case {
        const char *name;
        std::function<void(TFrmMacro &)> act;
        bool asks;
    } cases[] = {
        {"nothing", [](TFrmMacro &) {}, false},
        {"another macro and a step selected",
         [](TFrmMacro &f) {
             ClickRow(f.ListBoxMacroList, 1);
             ClickRow(f.ListBoxMacroList, 0);
             ClickRow(f.ListBoxMacroKey, 1);
         },
         false},
        {"an option", [](TFrmMacro &f) { QTest::mouseClick(f.BTNLOOPRUN, Qt::LeftButton); }, true},
        {"a macro made",
         [](TFrmMacro &f) {
             NameAnswer name(QStringLiteral("Fresh"));
             QTest::mouseClick(f.BSBTNNEWMACRO, Qt::LeftButton);
         },
         true},
        {"a step cut",
         [](TFrmMacro &f) {
             ClickRow(f.ListBoxMacroKey, 1);
             QTest::mouseClick(f.bsbtnCutAction, Qt::LeftButton);
         },
         true},
        {"a recording",
         [](TFrmMacro &f) {
             QTest::mouseClick(f.BtnMacroStart, Qt::LeftButton);
             Key(f.windowHandle(), true, Qt::Key_A, kScanA, 1000);
             Key(f.windowHandle(), false, Qt::Key_A, kScanA, 1050);
             QTest::mouseClick(f.BtnMacroStop, Qt::LeftButton);
         },
         true},
    };
    // Each case runs twice, once ending with CANCEL and once with Escape. The same db is reused,
    // so each run relies on the run before having left it unchanged.
    for (const bool escape : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (escape ? ", Escape" : ", CANCEL"));
            QString name = QStringLiteral("Macro1");
            bool needUpdate = false;
            QStringList seen;
            // For an asking case the OK answer leaves the manager. For the others no dialog comes,
            // and texts stays empty.
            WhenManagerShown([&](TFrmMacro &f) {
                c.act(f);
                DialogAnswers answers({1});
                if (escape)
                    Key(f.windowHandle(), true, Qt::Key_Escape, 9, 5000);
                else
                    QTest::mouseClick(f.BTNCANCEL, Qt::LeftButton);
                seen = answers.texts;
            });
            EXPECT_EQ(ShowMacroManager(nullptr, db, name, needUpdate), 2);
            EXPECT_EQ(seen, c.asks ? QStringList{QStringLiteral("DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?")}
                                   : QStringList{});
            EXPECT_EQ(SetSteps(0), (std::vector<S>{{4, 1, 0x42, 0}, {6, 0, 30, 0}, {4, 0, 0x42, 0}}));
            // The set still holds two macros, so "a macro made" was undone too.
            EXPECT_EQ(db.CurrentMacroClass()->MacroListCount(), 2);
        }
    }
}

// Every ending stops the recorder, and every ending but OK leaves the macro
// as the window found it.
TEST_F(MacroManager, ClosingWhileRecordingStopsTheRecorderAndDiscardsTheSteps)
{
    struct Ending {
        const char *name;
        std::function<void(TFrmMacro &)> close;
    } endings[] = {
        {"reject", [](TFrmMacro &f) { f.reject(); }},
        {"window manager", [](TFrmMacro &f) { f.close(); }},
        {"CANCEL handler", [](TFrmMacro &f) {
             // BtnCancelClick is called directly, and its question is answered OK.
             DialogAnswers answers({1});
             f.BtnCancelClick();
         }},
        {"destroyed", [](TFrmMacro &) {}},
    };
    for (const Ending &e : endings) {
        // Empties Macro1 each round, so each ending starts from no steps.
        Give(0, {});
        {
            auto form = Open();
            // The option is clicked only if it is off. Each ending undoes it, so it is off again
            // in every round.
            if (!form->BtnAutoDelay->isChecked())
                QTest::mouseClick(form->BtnAutoDelay, Qt::LeftButton);
            QTest::mouseClick(form->BtnMacroStart, Qt::LeftButton);
            ASSERT_TRUE(form->Model().Recording()) << e.name;
            Key(form->windowHandle(), true, Qt::Key_A, kScanA, 1000);
            Key(form->windowHandle(), false, Qt::Key_A, kScanA, 1020);
            e.close(*form);
            // For "destroyed" the form is still open and recording here; it ends only when the
            // unique_ptr leaves the block.
            if (std::string(e.name) != "destroyed") {
                EXPECT_FALSE(form->Model().Recording()) << e.name;
            }
        }
        // Once the form is gone, neither the recorded press, delay and release nor the auto-delay
        // option may remain in the set.
        EXPECT_EQ(SetSteps(0), std::vector<S>{}) << e.name;
        EXPECT_EQ(db.MacroSetList()[0].MacroArrays[0].nAutoAddDelay, 0) << e.name;
        // The recorder is gone: keys reach other windows again.
        PlainWindow other;
        // The key reaches the other window, so the recorder no longer takes keys.
        Key(&other, true, Qt::Key_B, kScanB, 5000);
        EXPECT_EQ(other.keys, 1) << e.name;
    }
}

TEST_F(MacroManager, OptionsFollowEachOtherAndTheMacro)
{
    auto form = Open();
    // Turning REPEAT RUN on stores nLoopRunWhenPressed = 1.
    QTest::mouseClick(form->BTNLOOPRUN, Qt::LeftButton);
    EXPECT_EQ(db.MacroSetList()[0].MacroArrays[0].nLoopRunWhenPressed, 1);
    // Turning LOOPS on turns REPEAT RUN off, enables the count box at 1 and stores 1. The two
    // options exclude each other.
    QTest::mouseClick(form->BtnMacroLoop, Qt::LeftButton);
    EXPECT_FALSE(form->BTNLOOPRUN->isChecked());
    EXPECT_TRUE(form->BoxMacroLoop->isEnabled());
    EXPECT_EQ(form->BoxMacroLoop->value(), 1);
    EXPECT_EQ(db.MacroSetList()[0].MacroArrays[0].nLoopCount, 1);
    EXPECT_EQ(db.MacroSetList()[0].MacroArrays[0].nLoopRunWhenPressed, 0);
    // The box writes its value to nLoopCount at once.
    form->BoxMacroLoop->setValue(12);
    EXPECT_EQ(db.MacroSetList()[0].MacroArrays[0].nLoopCount, 12);
    // Turning LOOPS off stores a count of 0.
    QTest::mouseClick(form->BtnMacroLoop, Qt::LeftButton);
    EXPECT_EQ(db.MacroSetList()[0].MacroArrays[0].nLoopCount, 0);
    // Custom delay enables its number box. Turning auto delay off then turns custom delay off and
    // disables that box.
    QTest::mouseClick(form->BtnCustomDelay, Qt::LeftButton);
    EXPECT_TRUE(form->NumBoxDelay->isEnabled());
    QTest::mouseClick(form->BtnAutoDelay, Qt::LeftButton);
    EXPECT_FALSE(form->BtnCustomDelay->isChecked());
    EXPECT_FALSE(form->NumBoxDelay->isEnabled());
    EXPECT_EQ(db.MacroSetList()[0].MacroArrays[0].nAutoAddDelay, 0);

    // Another macro shows its own options.
    form->BoxMacroLoop->setEnabled(true);
    // The box is enabled by hand before LOOPS goes on again; then 5 is stored for Macro1.
    QTest::mouseClick(form->BtnMacroLoop, Qt::LeftButton);
    form->BoxMacroLoop->setValue(5);
    // Macro2 shows its own option, which is off. Back on Macro1, LOOPS is on again with 5.
    ClickRow(form->ListBoxMacroList, 1);
    EXPECT_FALSE(form->BtnMacroLoop->isChecked());
    ClickRow(form->ListBoxMacroList, 0);
    EXPECT_TRUE(form->BtnMacroLoop->isChecked());
    EXPECT_EQ(form->BoxMacroLoop->value(), 5);
}

TEST_F(MacroManager, ScreenshotsInEnglishAndChinese)
{
    // The language object and the style sheet both come from the bin folder. The style sheet
    // applies to the whole application, so the shots look as the window does in use.
    TkwLanguage lang(nullptr, QStringLiteral(HKT75_BIN_DIR));
    qApp->setStyleSheet(hkt::skin::LoadStyleFile(QStringLiteral(HKT75_BIN_DIR)));
    for (const char *id : {"0409", "0804"}) {
        lang.SetLang(QString::fromLatin1(id));
        // Each language starts from an empty Macro1.
        Give(0, {});
        auto form = Open();
        // A macro recorded through the hook, with a mouse click after it.
        if (!form->BtnAutoDelay->isChecked())
            QTest::mouseClick(form->BtnAutoDelay, Qt::LeftButton);
        QTest::mouseClick(form->BtnMacroStart, Qt::LeftButton);
        QWindow *win = form->windowHandle();
        // Gaps of 35, 120 and 35 ms between the four key events give 7 rows.
        Key(win, true, Qt::Key_A, kScanA, 1000);
        Key(win, false, Qt::Key_A, kScanA, 1035);
        Key(win, true, Qt::Key_B, kScanB, 1155);
        Key(win, false, Qt::Key_B, kScanB, 1190);
        QTest::mouseClick(form->BtnMacroStop, Qt::LeftButton);
        // Row 6 is the last row. Menu item 1 adds a press, a delay and a release after it: 10 rows
        // in all.
        ClickRow(form->ListBoxMacroKey, 6);
        form->kwMenuExMouseEventItemsClick(1);
        ASSERT_EQ(form->ListBoxMacroKey->count(), 10);
        const QImage shot = form->grab().toImage();
        ASSERT_EQ(shot.size(), QSize(757, 582));
        const QString title = form->LabelTitle->text();
        EXPECT_EQ(title, Translate(QStringLiteral("MACRO MANAGER")));
        if (QString::fromLatin1(id) == QStringLiteral("0804")) {
            EXPECT_EQ(title, QString::fromUtf8("宏管理器"));
        }
        // The window's own title (what a task list shows) too.
        EXPECT_EQ(form->windowTitle(), title);
        // Images are written only when HKT75_SHOT_DIR is set; otherwise the test only checks.
        const QString dir = qEnvironmentVariable("HKT75_SHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(dir + QStringLiteral("/macro-manager-%1.png").arg(QString::fromLatin1(id)));
        }
    }
    // Restores English and no style sheet, so later tests run without this test's look.
    lang.SetLang(QStringLiteral("0409"));
    qApp->setStyleSheet(QString());
}

TEST_F(MacroManager, StopStopsEvenWithoutASelectedMacro)
{
    auto form = Open();
    if (!form->BtnAutoDelay->isChecked())
        QTest::mouseClick(form->BtnAutoDelay, Qt::LeftButton);
    QTest::mouseClick(form->BtnMacroStart, Qt::LeftButton);
    ASSERT_TRUE(form->Model().Recording());
    Key(form->windowHandle(), true, Qt::Key_A, kScanA, 1000);
    Key(form->windowHandle(), false, Qt::Key_A, kScanA, 1010);
    // Clears the macro list's selection before STOP. The recording still lands in Macro1, and the
    // recorder still stops.
    form->ListBoxMacroList->setCurrentRow(-1);
    QTest::mouseClick(form->BtnMacroStop, Qt::LeftButton);
    EXPECT_FALSE(form->Model().Recording());
    EXPECT_FALSE(form->BtnMacroStop->isEnabled());
    // With auto delay on, a press at 1000 and a release at 1010 give a 10 ms delay.
    EXPECT_EQ(SetSteps(0), (std::vector<S>{{4, 1, 0x41, 0}, {6, 0, 10, 0}, {4, 0, 0x41, 0}}));
    PlainWindow other;
    Key(&other, true, Qt::Key_B, kScanB, 5000);
    EXPECT_EQ(other.keys, 1) << "the recorder no longer swallows keys";
}

TEST_F(MacroManager, OpensWithTheMacroOfTheCallerAndItsErrorMarks)
{
    // Macro2 left pressed, as a database may hold it.
    Give(1, {{4, 1, 0x41, 0}});
    // Macro2 is left holding a press with no release and is marked as having errors.
    std::vector<TMACROKEYINFO> macros = db.CurrentMacroClass()->MacroKeyInfoList();
    macros[1].HaveErrors = 1;
    db.CurrentMacroClass()->SetMacroKeyInfoList(macros);
    db.SaveBackCurrentMacroClassDataToCurrentMacroList();
    // Caller names: "Macro2" selects row 1; an unknown name or a null one falls back to row 0.
    struct Case {
        QString name;
        int selected;
    } cases[] = {{QStringLiteral("Macro2"), 1}, {QStringLiteral("nobody"), 0}, {QString(), 0}};
    for (const Case &c : cases) {
        // The index is reset to 0 each round, so the selection comes from the name and not from
        // the round before.
        db.CurrentMacroClass()->SetMacroListIndex(0);
        QString name = c.name;
        bool needUpdate = false;
        int selected = -2, rows = -1;
        bool marks[2] = {};
        WhenManagerShown([&](TFrmMacro &f) {
            selected = f.ListBoxMacroList->currentRow();
            rows = f.ListBoxMacroKey->count();
            marks[0] = f.ListBoxMacroList->row(0)->showError;
            marks[1] = f.ListBoxMacroList->row(1)->showError;
            // The close button ends the manager without OK.
            f.BTNCLOSE->click();
        });
        EXPECT_EQ(ShowMacroManager(nullptr, db, name, needUpdate), 2);
        EXPECT_EQ(selected, c.selected) << c.name.toStdString();
        // Macro2's one step shows as one row; Macro1 is empty.
        EXPECT_EQ(rows, c.selected == 1 ? 1 : 0);
        EXPECT_FALSE(marks[0]);
        // Only Macro2 carries the error mark.
        EXPECT_TRUE(marks[1]);
        EXPECT_EQ(name, c.name) << "the close button leaves the caller's name";
    }

    // An empty set: an empty, disabled list and no rows.
    ASSERT_TRUE(db.DeleteMacro(1));
    ASSERT_TRUE(db.DeleteMacro(0));
    auto form = Open();
    EXPECT_EQ(form->ListBoxMacroList->count(), 0);
    EXPECT_FALSE(form->ListBoxMacroList->isEnabled());
    EXPECT_EQ(form->ListBoxMacroKey->count(), 0);
}

TEST_F(MacroManager, RenameAndOrderFromTheMacroMenuReachTheSet)
{
    auto form = Open();
    ClickRow(form->ListBoxMacroList, 1);
    // Menu item 1 makes the selected macro's name box editable.
    form->kwMenuMacroItemsClick(1); // RENAME
    ASSERT_TRUE(form->TextBoxSelectedMacroName->isEnabled());
    // Selecting all lets the typed text replace the name.
    form->TextBoxSelectedMacroName->selectAll();
    QTest::keyClicks(form->TextBoxSelectedMacroName, QStringLiteral("Jump"));
    QTest::keyClick(form->TextBoxSelectedMacroName, Qt::Key_Return);
    EXPECT_EQ(Rows(form->ListBoxMacroList), (QStringList{QStringLiteral("Macro1"), QStringLiteral("Jump")}));
    EXPECT_EQ(MacroNameText(db.MacroSetList()[0].MacroArrays[1]), QStringLiteral("Jump"));
    EXPECT_TRUE(form->ListBoxMacroList->isEnabled());

    // A name another macro has is refused: two macros of one name would make
    // every by-name lookup reach the first.
    form->kwMenuMacroItemsClick(1);
    // Tries to give the macro Macro1's name.
    form->TextBoxSelectedMacroName->selectAll();
    QTest::keyClicks(form->TextBoxSelectedMacroName, QStringLiteral("Macro1"));
    QTest::keyClick(form->TextBoxSelectedMacroName, Qt::Key_Return);
    // The refused rename leaves "Jump" in the set.
    EXPECT_EQ(MacroNameText(db.MacroSetList()[0].MacroArrays[1]), QStringLiteral("Jump"));

    // UP moves "Jump" to row 0 in both the list and the set, and the selection follows it.
    form->kwMenuMacroItemsClick(2); // UP
    EXPECT_EQ(Rows(form->ListBoxMacroList), (QStringList{QStringLiteral("Jump"), QStringLiteral("Macro1")}));
    EXPECT_EQ(MacroNameText(db.MacroSetList()[0].MacroArrays[0]), QStringLiteral("Jump"));
    EXPECT_EQ(form->ListBoxMacroList->currentRow(), 0);
    // DOWN moves it back to index 1.
    form->kwMenuMacroItemsClick(3); // DOWN
    EXPECT_EQ(MacroNameText(db.MacroSetList()[0].MacroArrays[1]), QStringLiteral("Jump"));
}

// An option click stores into the macro; the step the list highlights stays
// the one DELETE and the other tools act on.
TEST_F(MacroManager, OptionClicksKeepTheHighlightedStepCurrent)
{
    const struct Case {
        const char *name;
        std::function<void(TFrmMacro &)> before; // once, before the row is chosen
        std::function<void(TFrmMacro &)> option;
    } cases[] = {
        {"RECORD DELAYS BETWEEN ACTION", [](TFrmMacro &) {},
         [](TFrmMacro &f) { QTest::mouseClick(f.BtnAutoDelay, Qt::LeftButton); }},
        {"LOOPS TIMES", [](TFrmMacro &) {}, [](TFrmMacro &f) { QTest::mouseClick(f.BtnMacroLoop, Qt::LeftButton); }},
        {"REPEAT RUN WHEN KEY DOWN", [](TFrmMacro &) {},
         [](TFrmMacro &f) { QTest::mouseClick(f.BTNLOOPRUN, Qt::LeftButton); }},
        {"the loop count", [](TFrmMacro &f) { QTest::mouseClick(f.BtnMacroLoop, Qt::LeftButton); },
         [](TFrmMacro &f) {
             // Types 7 into the count box and confirms with Return. The ASSERT makes sure 7 was
             // stored before the highlight is checked.
             f.BoxMacroLoop->setFocus();
             f.BoxMacroLoop->selectAll();
             QTest::keyClicks(f.BoxMacroLoop, QStringLiteral("7"));
             QTest::keyClick(f.BoxMacroLoop, Qt::Key_Return);
             ASSERT_EQ(f.FMacroSetClass.MacroSetList()[0].MacroArrays[0].nLoopCount, 7);
         }},
    };
    // Each case gets a fresh form on a macro with delays of 1, 2 and 3 ms.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Give(0, {{6, 0, 1, 0}, {6, 0, 2, 0}, {6, 0, 3, 0}});
        auto form = Open();
        c.before(*form);
        // Highlights the step "3".
        ClickRow(form->ListBoxMacroKey, 2);
        c.option(*form);
        EXPECT_EQ(form->ListBoxMacroKey->currentRow(), 2);
        // The model's current step index matches the highlighted row, not just the list.
        EXPECT_EQ(form->Model().Steps()->ActionIndex(), 2);
        // DELETE removes "3", which shows that the option click did not move the current step.
        QTest::mouseClick(form->bsbtnDeleteAction, Qt::LeftButton);
        EXPECT_EQ(SetSteps(0), (std::vector<S>{{6, 0, 1, 0}, {6, 0, 2, 0}}));
        // The list shows the new current step, the last one.
        EXPECT_EQ(form->ListBoxMacroKey->currentRow(), 1);
        // The option is clicked again and must again leave row 1 current, so MOVE UP swaps 2 and
        // 1.
        c.option(*form);
        QTest::mouseClick(form->bsbtnMoveUpAction, Qt::LeftButton);
        EXPECT_EQ(SetSteps(0), (std::vector<S>{{6, 0, 2, 0}, {6, 0, 1, 0}}));
        EXPECT_EQ(form->ListBoxMacroKey->currentRow(), form->Model().Steps()->ActionIndex());
    }
}

// While a recording runs nothing but STOP edits the macro: the loop count
// box too is locked, and a count set anyway neither lands in the macro nor
// moves where RECORD AFTER puts the keys.
TEST_F(MacroManager, RecordAfterLocksTheNumberBoxesAndKeepsItsPlace)
{
    Give(0, {{6, 0, 1, 0}, {6, 0, 2, 0}, {6, 0, 3, 0}});
    auto form = Open();
    ASSERT_FALSE(form->BtnAutoDelay->isChecked());
    // LOOPS on, then custom delay on.
    QTest::mouseClick(form->BtnMacroLoop, Qt::LeftButton);
    QTest::mouseClick(form->BtnCustomDelay, Qt::LeftButton);
    // Row 1 is highlighted: RECORD AFTER will put the keys after "2".
    ClickRow(form->ListBoxMacroKey, 1);
    form->BoxMacroLoop->setFocus();
    form->BoxMacroLoop->selectAll();
    QTest::keyClicks(form->BoxMacroLoop, QStringLiteral("4"));
    QTest::keyClick(form->BoxMacroLoop, Qt::Key_Return);
    ASSERT_EQ(db.MacroSetList()[0].MacroArrays[0].nLoopCount, 4);
    // Custom delays need the auto-delay option, which the click turned on; off again.
    QTest::mouseClick(form->BtnAutoDelay, Qt::LeftButton);
    ASSERT_FALSE(form->BtnAutoDelay->isChecked());

    // Starts RECORD AFTER at row 1.
    QTest::mouseClick(form->BSBTNInsertAction, Qt::LeftButton);
    ASSERT_TRUE(form->Model().Recording());
    EXPECT_FALSE(form->BoxMacroLoop->isEnabled());
    EXPECT_FALSE(form->NumBoxDelay->isEnabled());
    EXPECT_FALSE(form->BtnMacroLoop->isEnabled());
    // A value set from code while the box is locked must not reach nLoopCount.
    form->BoxMacroLoop->setValue(9); // as a wheel or a script would
    EXPECT_EQ(db.MacroSetList()[0].MacroArrays[0].nLoopCount, 4);
    QWindow *win = form->windowHandle();
    Key(win, true, Qt::Key_A, kScanA, 1000);
    // Press and release share one timestamp. Auto delay is off, so no delay step is recorded
    // either way.
    Key(win, false, Qt::Key_A, kScanA, 1000);
    QTest::mouseClick(form->BtnMacroStop, Qt::LeftButton);
    ASSERT_FALSE(form->Model().Recording());
    // The keys land after "2" and before "3"; the count change did not move the insertion place.
    EXPECT_EQ(SetSteps(0), (std::vector<S>{{6, 0, 1, 0}, {6, 0, 2, 0}, {4, 1, 0x41, 0}, {4, 0, 0x41, 0}, {6, 0, 3, 0}}));
    EXPECT_EQ(db.MacroSetList()[0].MacroArrays[0].nLoopCount, 4);
    EXPECT_TRUE(form->BoxMacroLoop->isEnabled());
    // After STOP the box is unlocked and shows 4 again.
    EXPECT_EQ(form->BoxMacroLoop->value(), 4);
}

// A cut step waits on the clipboard through option clicks and a switch to
// another macro, and lands there; a copied one can be pasted again.
TEST_F(MacroManager, CutAndCopiedStepsPasteIntoAnotherMacro)
{
    // Macro2 is given steps first, so Macro1 is current when the form opens.
    Give(1, {});
    Give(0, {{6, 0, 1, 0}, {6, 0, 2, 0}, {6, 0, 3, 0}});
    auto form = Open();
    ClickRow(form->ListBoxMacroKey, 1);
    // Cuts "2" from Macro1.
    QTest::mouseClick(form->bsbtnCutAction, Qt::LeftButton);
    EXPECT_EQ(SetSteps(0), (std::vector<S>{{6, 0, 1, 0}, {6, 0, 3, 0}}));
    // Option clicks in between must leave the clipboard alone.
    QTest::mouseClick(form->BtnAutoDelay, Qt::LeftButton);
    QTest::mouseClick(form->BTNLOOPRUN, Qt::LeftButton);
    ClickRow(form->ListBoxMacroList, 1);
    ASSERT_EQ(form->Model().CurrentMacro(), 1);
    // Pastes into the empty Macro2.
    QTest::mouseClick(form->BSBTNPasteaction, Qt::LeftButton);
    EXPECT_EQ(SetSteps(1), (std::vector<S>{{6, 0, 2, 0}}));
    EXPECT_EQ(Rows(form->ListBoxMacroKey), QStringList{QStringLiteral("2")});
    // A cut step is pasted once.
    QTest::mouseClick(form->BSBTNPasteaction, Qt::LeftButton);
    // A second paste does nothing: a cut step pastes only once.
    EXPECT_EQ(SetSteps(1), (std::vector<S>{{6, 0, 2, 0}}));
    EXPECT_EQ(SetSteps(0), (std::vector<S>{{6, 0, 1, 0}, {6, 0, 3, 0}}));

    // Back on Macro1, "3" is copied. In Macro2 two pastes put two copies before "2".
    ClickRow(form->ListBoxMacroList, 0);
    ClickRow(form->ListBoxMacroKey, 1);
    QTest::mouseClick(form->bsbtnCopyAction, Qt::LeftButton);
    ClickRow(form->ListBoxMacroList, 1);
    QTest::mouseClick(form->BSBTNPasteaction, Qt::LeftButton);
    QTest::mouseClick(form->BSBTNPasteaction, Qt::LeftButton);
    EXPECT_EQ(SetSteps(1), (std::vector<S>{{6, 0, 3, 0}, {6, 0, 3, 0}, {6, 0, 2, 0}}));
    EXPECT_EQ(SetSteps(0), (std::vector<S>{{6, 0, 1, 0}, {6, 0, 3, 0}}));
}

// Escape is CANCEL, question included; while recording it is a key of the macro.
TEST_F(MacroManager, EscapeAsksLikeCancelAndIsRecordedWhileRecording)
{
    QString name = QStringLiteral("Macro1");
    bool needUpdate = false;
    bool openAfterNo = false, openWhileRecording = false;
    QStringList seen;
    std::vector<S> recorded;
    // The scan code sent with the Escape events.
    constexpr quint32 kScanEscape = 9;
    WhenManagerShown([&](TFrmMacro &f) {
        QWindow *win = f.windowHandle();
        // Toggling REPEAT RUN is an edit, so Escape has something to ask about.
        QTest::mouseClick(f.BTNLOOPRUN, Qt::LeftButton); // an edit, so there is something to lose
        {
            DialogAnswers answers({2});
            // Escape after an edit asks the CANCEL question. Answer 2 keeps the window open.
            Key(win, true, Qt::Key_Escape, kScanEscape, 1000);
            Key(win, false, Qt::Key_Escape, kScanEscape, 1020);
            seen = answers.texts;
        }
        openAfterNo = f.isVisible();
        // While recording, Escape is recorded and the window stays open. Auto delay is off, so
        // only its press and release are recorded, each with value 0x1B.
        QTest::mouseClick(f.BtnMacroStart, Qt::LeftButton);
        Key(win, true, Qt::Key_Escape, kScanEscape, 2000);
        Key(win, false, Qt::Key_Escape, kScanEscape, 2020);
        openWhileRecording = f.isVisible() && f.Model().Recording();
        QTest::mouseClick(f.BtnMacroStop, Qt::LeftButton);
        recorded = SetSteps(0);
        // Answers OK to the question the last Escape raises. The manager leaves without saving, so
        // the recording is dropped.
        auto *answers = new DialogAnswers({1});
        answers->setParent(&f);
        Key(win, true, Qt::Key_Escape, kScanEscape, 3000);
    });
    EXPECT_EQ(ShowMacroManager(nullptr, db, name, needUpdate), 2);
    EXPECT_EQ(seen, QStringList{QStringLiteral("DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?")});
    EXPECT_TRUE(openAfterNo);
    EXPECT_TRUE(openWhileRecording);
    EXPECT_EQ(recorded, (std::vector<S>{{4, 1, 0x1B, 0}, {4, 0, 0x1B, 0}}));
    EXPECT_EQ(SetSteps(0), std::vector<S>{}) << "leaving without saving discards the recording";
    EXPECT_EQ(name, QStringLiteral("Macro1"));
}

// A name of 50 characters is cut at its end with an ellipsis in the list;
// the pointer resting on it shows it whole.
TEST_F(MacroManager, LongNamesAreCutAtTheirEndAndShownWholeAsAHint)
{
    const QString longName = QStringLiteral("A long macro name to check clipping at both ends!!");
    // The name is checked to be exactly 50 characters, so the case tests what its comment claims.
    ASSERT_EQ(longName.size(), 50);
    ASSERT_EQ(db.CreateNewMacro(longName), 1);
    auto form = Open();
    hkt::skin::SkinListBox *list = form->ListBoxMacroList;
    const int row = db.CurrentMacroClass()->IndexOfMacroName(longName);
    ASSERT_GE(row, 0);
    // Short names are drawn whole.
    EXPECT_EQ(list->drawnText(0), QStringLiteral("Macro1"));
    const QString drawn = list->drawnText(row);
    // A cut name ends in the ellipsis character U+2026, keeps the start of the name, keeps at
    // least 10 characters and fits the row's width.
    ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    EXPECT_TRUE(longName.startsWith(drawn.chopped(1))) << drawn.toStdString();
    EXPECT_GE(drawn.size(), 10);
    EXPECT_LE(list->fontMetrics().horizontalAdvance(drawn), list->rowRect(row).width());

    const QPoint at = list->rowRect(row).center();
    // Sends a tooltip help event straight to the list at the row's centre, as a pointer resting
    // there would.
    QHelpEvent help(QEvent::ToolTip, at, list->mapToGlobal(at));
    QCoreApplication::sendEvent(list, &help);
    EXPECT_EQ(QToolTip::text(), longName);
    // Hides the tooltip so it does not linger into later tests.
    QToolTip::hideText();

    const QString dir = qEnvironmentVariable("HKT75_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        form->grab().save(dir + QStringLiteral("/macro-manager-long-name.png"));
    }
}

namespace {

QByteArray FileBytes(const QString &path)
{
    // Gives the file's whole content, or an empty array if the file cannot be opened, for example
    // while a folder stands at its path.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Whatever was edited, a manager left without OK leaves the database object
// and its file exactly as they were when it opened; opened again it shows the
// old steps, and its OK saves them.
TEST_F(MacroManager, LeavingWithoutOkLeavesTheMacroSetAsItWasAtOpening)
{
    // Macro2 gets one 7 ms delay; Macro1 gets press B, 30 ms, release B. Saving first makes the
    // file exist with these steps.
    Give(1, {{6, 0, 7, 0}});
    Give(0, {{4, 1, 0x42, 0}, {6, 0, 30, 0}, {4, 0, 0x42, 0}});
    ASSERT_TRUE(db.SaveMacroSetDB());
    const QStringList oldRows{QStringLiteral(" B"), QStringLiteral("30"), QStringLiteral(" B")};
    // Where the file is moved while a folder blocks its path.
    const QString aside = DbPath() + QStringLiteral(".aside");
    const struct Case {
        const char *name;
        std::function<void(TFrmMacro &)> edit, leave;
    } cases[] = {
        {"a recording, CANCEL answered OK",
         [](TFrmMacro &f) {
             QTest::mouseClick(f.BtnAutoDelay, Qt::LeftButton);
             QTest::mouseClick(f.BtnMacroStart, Qt::LeftButton);
             Key(f.windowHandle(), true, Qt::Key_A, kScanA, 1000);
             Key(f.windowHandle(), false, Qt::Key_A, kScanA, 1050);
             QTest::mouseClick(f.BtnMacroStop, Qt::LeftButton);
         },
         [](TFrmMacro &f) {
             DialogAnswers answers({1});
             QTest::mouseClick(f.BTNCANCEL, Qt::LeftButton);
         }},
        {"a macro deleted, one made, an option, the close button",
         [](TFrmMacro &f) {
             // Deletes Macro2, makes "Fresh", toggles an option, and then uses the close button.
             ClickRow(f.ListBoxMacroList, 1);
             {
                 DialogAnswers answers({1});
                 QTest::mouseClick(f.BSBTNDELETEMACRO, Qt::LeftButton);
             }
             NameAnswer name(QStringLiteral("Fresh"));
             QTest::mouseClick(f.BSBTNNEWMACRO, Qt::LeftButton);
             QTest::mouseClick(f.BTNLOOPRUN, Qt::LeftButton);
         },
         [](TFrmMacro &f) { QTest::mouseClick(f.BTNCLOSE, Qt::LeftButton); }},
        {"a cut step and a mouse action, Escape answered OK",
         [](TFrmMacro &f) {
             ClickRow(f.ListBoxMacroKey, 1);
             QTest::mouseClick(f.bsbtnCutAction, Qt::LeftButton);
             // Menu item 2 adds a mouse step after the cut.
             f.kwMenuExMouseEventItemsClick(2);
         },
         [](TFrmMacro &f) {
             DialogAnswers answers({1});
             Key(f.windowHandle(), true, Qt::Key_Escape, 9, 2000);
         }},
        {"an OK that could not write, then CANCEL answered OK",
         [&](TFrmMacro &f) {
             ClickRow(f.ListBoxMacroKey, 0);
             // MOVE DOWN on row 0 is an edit, which the failed OK cannot save.
             QTest::mouseClick(f.bsbtnMoveDownAction, Qt::LeftButton);
             // A folder where the file was: the write fails.
             ASSERT_TRUE(QFile::rename(DbPath(), aside));
             // With the file moved aside and a folder of the same name made, the write fails.
             ASSERT_TRUE(QDir().mkdir(DbPath()));
             DialogAnswers answers({1});
             QTest::mouseClick(f.BTNOK, Qt::LeftButton);
             ASSERT_EQ(answers.texts, QStringList{QStringLiteral("THE MACRO DATABASE COULD NOT BE SAVED.")});
         },
         [&](TFrmMacro &f) {
             {
                 DialogAnswers answers({1});
                 QTest::mouseClick(f.BTNCANCEL, Qt::LeftButton);
             }
             // Removes the folder and puts the file back, so later checks and cases find the file
             // again.
             ASSERT_TRUE(QDir().rmdir(DbPath()));
             ASSERT_TRUE(QFile::rename(aside, DbPath()));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString name = QStringLiteral("Macro1");
        bool needUpdate = false;
        QByteArray atOpen, fileAtOpen;
        bool edited = false;
        WhenManagerShown([&](TFrmMacro &f) {
            // The object and the file are captured from inside the opened window, as they stood at
            // opening.
            atOpen = MacroSetObjectBytes(db);
            fileAtOpen = FileBytes(DbPath());
            c.edit(f);
            // Records that the edits really changed the object, so the equality after leaving
            // proves a restore rather than the absence of an edit.
            edited = MacroSetObjectBytes(db) != atOpen;
            c.leave(f);
        });
        ASSERT_EQ(ShowMacroManager(nullptr, db, name, needUpdate), 2);
        ASSERT_TRUE(edited) << "the edits reached the database object while the window was open";
        ASSERT_EQ(fileAtOpen.size(), static_cast<qsizetype>(MACRO_SET_DB_SIZE));
        // Both the object bytes and the file bytes must equal the capture taken at opening.
        EXPECT_TRUE(MacroSetObjectBytes(db) == atOpen);
        EXPECT_TRUE(FileBytes(DbPath()) == fileAtOpen);
        EXPECT_EQ(name, QStringLiteral("Macro1"));
        EXPECT_EQ(db.CurrentMacroClass()->MacroListCount(), 2);

        // Opened again: the old steps; OK saves them as they were.
        QStringList rows;
        // Reopens the manager, reads the step rows and confirms with OK.
        WhenManagerShown([&](TFrmMacro &f) {
            rows = Rows(f.ListBoxMacroKey);
            QTest::mouseClick(f.BTNOK, Qt::LeftButton);
        });
        ASSERT_EQ(ShowMacroManager(nullptr, db, name, needUpdate), 1);
        EXPECT_EQ(rows, oldRows);
        // OK writes the same bytes, so the file is unchanged.
        EXPECT_TRUE(FileBytes(DbPath()) == fileAtOpen);
    }
}

// Started as the program starts (the database read, its set made current,
// no macro chosen in the list yet) from a button without a macro: the
// highlighted macro's steps are listed, and the tools act on them.
TEST_F(MacroManager, FirstOpeningShowsTheStepsOfTheHighlightedMacro)
{
    Give(0, {{4, 1, 0x41, 0}, {6, 0, 25, 0}, {4, 0, 0x41, 0}});
    // Saved so that a second object can load it as the program would at start.
    ASSERT_TRUE(db.SaveMacroSetDB());
    // This object has the set switched to but no macro index ever set.
    TkwMacroSetClass started;
    ASSERT_EQ(started.LoadMacrosetDB(DbPath()), TMacroSetDbLoad::Loaded);
    ASSERT_TRUE(started.SwitchToMacroSet(QStringLiteral("DefaultMacroSet")));
    // A null name: the manager must pick the highlighted row 0 itself.
    QString name; // the button holds no macro
    bool needUpdate = false;
    int selected = -1;
    QStringList rows, afterDelete;
    QString entries, elapsed;
    WhenManagerShown([&](TFrmMacro &f) {
        selected = f.ListBoxMacroList->currentRow();
        rows = Rows(f.ListBoxMacroKey);
        entries = f.lableTotalActions->text();
        elapsed = f.LabelAllDelayTime->text();
        // Deletes the 25 ms delay, which shows that the tools act on the listed macro.
        ClickRow(f.ListBoxMacroKey, 1);
        QTest::mouseClick(f.bsbtnDeleteAction, Qt::LeftButton);
        afterDelete = Rows(f.ListBoxMacroKey);
        QTest::mouseClick(f.BTNOK, Qt::LeftButton);
    });
    ASSERT_EQ(ShowMacroManager(nullptr, started, name, needUpdate), 1);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(rows, (QStringList{QStringLiteral(" A"), QStringLiteral("25"), QStringLiteral(" A")}));
    EXPECT_EQ(entries, QStringLiteral("3"));
    EXPECT_EQ(elapsed, QStringLiteral("25"));
    EXPECT_EQ(afterDelete, (QStringList{QStringLiteral(" A"), QStringLiteral(" A")}));
    // OK hands back the highlighted macro's name.
    EXPECT_EQ(name, QStringLiteral("Macro1"));
}

// A key press pasted where no release of its key follows is taken out again
// by the repair: the clipboard keeps it, a line of the window says why, and
// it can be pasted where it can stand.
TEST_F(MacroManager, APasteTheRepairTakesOutStaysOnTheClipboardWithAWord)
{
    const QString notice = QStringLiteral("THIS STEP CAN'T STAND THERE: ITS KEY WOULD NEVER BE RELEASED.");
    const struct Case {
        const char *name;
        // A pointer to member that picks the cut or the copy button of the same form.
        hkt::skin::StateButton *TFrmMacro::*tool;
        int target; // the row the step is pasted before
        std::vector<S> before;
    } cases[] = {
        {"cut", &TFrmMacro::bsbtnCutAction, 1, {{4, 0, 0x41, 0}, {6, 0, 5, 0}}},
        {"copied", &TFrmMacro::bsbtnCopyAction, 2, {{4, 1, 0x41, 0}, {4, 0, 0x41, 0}, {6, 0, 5, 0}}},
    };
    // Cut case: cutting row 0 (press A) leaves release A and the delay, and pasting before row 1
    // would put the press after its release. Copied case: the steps stay, and row 2 is the delay,
    // also after the release.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Give(0, {{4, 1, 0x41, 0}, {4, 0, 0x41, 0}, {6, 0, 5, 0}});
        auto form = Open();
        ClickRow(form->ListBoxMacroKey, 0);
        // Clicks the chosen tool through the member pointer.
        QTest::mouseClick((*form).*c.tool, Qt::LeftButton);
        ASSERT_EQ(SetSteps(0), c.before);
        EXPECT_FALSE(form->LabelStepNotice->isVisible());
        ClickRow(form->ListBoxMacroKey, c.target);
        QTest::mouseClick(form->BSBTNPasteaction, Qt::LeftButton);
        // After the paste the steps are as before: the press went in and was taken out again.
        EXPECT_EQ(SetSteps(0), c.before);
        EXPECT_EQ(form->ListBoxMacroKey->count(), static_cast<int>(c.before.size()));
        // The row the paste aimed at stays highlighted.
        EXPECT_EQ(form->ListBoxMacroKey->currentRow(), c.target) << "the row the paste aimed at stays highlighted";
        EXPECT_TRUE(form->Model().HasClipboard());
        EXPECT_TRUE(form->LabelStepNotice->isVisible());
        EXPECT_EQ(form->LabelStepNotice->text(), notice);

        // Before the release it stands; the line goes with the next edit.
        ClickRow(form->ListBoxMacroKey, 0);
        // Pasting before release A, at row 0, keeps the press.
        QTest::mouseClick(form->BSBTNPasteaction, Qt::LeftButton);
        EXPECT_FALSE(form->LabelStepNotice->isVisible());
        std::vector<S> after = c.before;
        after.insert(after.begin(), S{4, 1, 0x41, 0});
        EXPECT_EQ(SetSteps(0), after);
        // A cut step leaves the clipboard once it has been pasted; a copied one stays on it.
        EXPECT_EQ(form->Model().HasClipboard(), std::string(c.name) == "copied");
    }
}

// A macro of 59 steps does not fit the step list: a scroll bar beside the
// rows says so and moves them; a short macro shows none. A new recording
// starts its total time at zero and counts the delays it records.
TEST_F(MacroManager, TheStepListScrollsWithABarAndARecordingStartsItsTotalAtZero)
{
    GiveFullSlotOfDelays();
    auto form = Open();
    hkt::skin::SkinListBox *list = form->ListBoxMacroKey;
    ASSERT_EQ(list->count(), 59);
    EXPECT_EQ(form->LabelAllDelayTime->text(), QStringLiteral("1770"));
    QScrollBar *bar = list->scrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    const int shown = list->height() / 19;
    // The bar's maximum is the number of top-row positions past 0: 59 less the rows shown.
    EXPECT_EQ(bar->maximum(), 59 - shown);
    EXPECT_EQ(bar->value(), 0);
    // Rows end left of the bar, so no row is drawn under it.
    EXPECT_LE(list->rowRect(0).right(), bar->geometry().left()) << "rows leave the bar free";

    // The bar moves the rows, and the rows move the bar.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 3));
    // The click is made 3 px above the bar's bottom, below the thumb at value 0.
    EXPECT_GT(list->topRow(), 0) << "a click under the thumb pages down";
    // At the bar's maximum the top row is 59 - shown, and row 58's bottom lies within the list.
    bar->setValue(bar->maximum());
    EXPECT_EQ(list->topRow(), 59 - shown);
    EXPECT_LE(list->rowRect(58).bottom(), list->height() - 1) << "the last step shows whole";
    // Home and End on the focused list move the bar to its ends.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Three steps fit: no bar, and the rows take the whole width.
    Give(1, {{6, 0, 1, 0}, {6, 0, 2, 0}, {6, 0, 3, 0}});
    // Macro2 gets three delays and the list is refilled; switching to it shows no bar and
    // full-width rows.
    form->FillMacroList();
    ClickRow(form->ListBoxMacroList, 1);
    ASSERT_EQ(list->count(), 3);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(list->rowRect(0).width(), list->width());

    // Back to the long macro: START replaces its steps, so the total the
    // list stands for starts at zero and counts the recorded delays.
    ClickRow(form->ListBoxMacroList, 0);
    // Back on Macro1, the total is 1770 again before recording.
    ASSERT_EQ(form->LabelAllDelayTime->text(), QStringLiteral("1770"));
    // Macro1's auto delay was off, so this click turns it on.
    QTest::mouseClick(form->BtnAutoDelay, Qt::LeftButton);
    ASSERT_TRUE(form->BtnAutoDelay->isChecked());
    QTest::mouseClick(form->BtnMacroStart, Qt::LeftButton);
    ASSERT_TRUE(form->Model().Recording());
    // START clears the steps: the total falls to 0 and the bar hides, having no rows to move.
    EXPECT_EQ(form->LabelAllDelayTime->text(), QStringLiteral("0"));
    EXPECT_FALSE(bar->isVisible());
    QWindow *win = form->windowHandle();
    Key(win, true, Qt::Key_A, kScanA, 1000);
    Key(win, false, Qt::Key_A, kScanA, 1040);
    // A press at 1000 and a release at 1040 add 40 ms to the total, and STOP keeps it.
    EXPECT_EQ(form->LabelAllDelayTime->text(), QStringLiteral("40"));
    QTest::mouseClick(form->BtnMacroStop, Qt::LeftButton);
    EXPECT_EQ(form->LabelAllDelayTime->text(), QStringLiteral("40"));
}
