/*
 * Drives the message dialogs the way a user or the program would and checks what they return,
 * show, where their parts sit and whether their windows are released afterwards. Most tests call
 * ShowDialog or ShowDialog2, which block in a modal loop, so whenShown first queues a zero-delay
 * timer that fires inside that loop. The timer finds the active modal dialog, copies its texts,
 * size and picture state into a Seen record, and then runs one way of ending it. The Endings table
 * pairs each way of ending with the result the call must return. Tests that change the translator,
 * style sheet or skin folder set them back before they finish.
 */
#include "config/ui/ImageDataBaseUnit.h"
#include "config/ui/kwLanguage.h"
#include "config/ui/showdialog.h"
#include "config/ui/showdialog2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHash>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>

using hkt::skin::SetTranslator;

namespace {

// Runs `act` on the message dialog once it is up, records what it showed.
struct Seen
{
    // Filled by whenShown from the dialog's labels; text2 and hadText2 are set only when the
    // dialog is a TFrmDialog2.
    QString title, text, text2;
    bool hadText2 = false;
    // A QPointer clears itself when the dialog is deleted, so a null form after the call shows the
    // window was released and not just hidden.
    QPointer<TFrmDialog> form;
    QSize size;
    // True only when both pictures tested are present: OK's normal picture and CANCEL's pressed
    // picture.
    bool okPicture = false, backPicture = false;
};

// Must be called before the blocking Show call. The timer's zero delay makes it fire only once
// that call's modal loop is processing events. seen is captured by reference, so it must outlive
// the call.
void whenShown(Seen &seen, std::function<void(TFrmDialog &)> act)
{
    QTimer::singleShot(0, [&seen, act] {
        // The dialog is found as the application's active modal widget, so this only works while a
        // modal dialog is up.
        auto *form = qobject_cast<TFrmDialog *>(QApplication::activeModalWidget());
        // An ASSERT inside the lambda ends only the lambda, not the test, and act is then never
        // run.
        ASSERT_NE(form, nullptr);
        seen.form = form;
        seen.size = form->size();
        seen.title = form->LabelTitle->text();
        seen.text = form->LabelText->text();
        if (auto *two = qobject_cast<TFrmDialog2 *>(form)) {
            seen.hadText2 = true;
            seen.text2 = two->LabelText2->text();
        }
        // Both button pictures must be present, so one missing file is enough to make okPicture
        // false.
        seen.okPicture = !form->BTNOK->pictures().normal.isNull() && !form->BTNCANCEL->pictures().pressed.isNull();
        seen.backPicture = !form->ImageBack->picture().isNull();
        act(*form);
    });
}

// One way of closing the dialog, with the result the Show call must return for it: 1 for OK, 2 for
// every way of cancelling.
struct Ending
{
    const char *name;
    std::function<void(TFrmDialog &)> act;
    int result;
};

const Ending Endings[] = {
    {"OK", [](TFrmDialog &f) { QTest::mouseClick(f.BTNOK, Qt::LeftButton); }, 1},
    {"CANCEL", [](TFrmDialog &f) { QTest::mouseClick(f.BTNCANCEL, Qt::LeftButton); }, 2},
    {"Escape", [](TFrmDialog &f) { QTest::keyClick(&f, Qt::Key_Escape); }, 2},
    {"close", [](TFrmDialog &f) { f.close(); }, 2},
    {"reject", [](TFrmDialog &f) { f.reject(); }, 2},
    {"OK by keyboard", [](TFrmDialog &f) { QTest::keyClick(f.BTNOK, Qt::Key_Space); }, 1},
    {"Escape on the focused OK", [](TFrmDialog &f) { QTest::keyClick(f.BTNOK, Qt::Key_Escape); }, 2},
    {"close request from the window manager", [](TFrmDialog &f) {
         // A bare close event is sent directly, as a window manager's close request would arrive,
         // without calling close() on the widget.
         QCloseEvent e;
         QApplication::sendEvent(&f, &e);
     }, 2},
};

} // namespace

// Each ending is run against both dialog kinds. The Seen records are fresh on every pass, so a
// form left from an earlier pass cannot hide a window that stayed alive.
TEST(showdialog, EveryEndingGivesItsResultAndReleasesTheWindow)
{
    for (const Ending &e : Endings) {
        SCOPED_TRACE(e.name);
        Seen one, two;
        whenShown(one, e.act);
        EXPECT_EQ(ShowDialog(QStringLiteral("WARNING"), QStringLiteral("x")), e.result);
        EXPECT_TRUE(one.form.isNull());
        whenShown(two, e.act);
        EXPECT_EQ(ShowDialog2(QStringLiteral("WARNING"), QStringLiteral("x"), QStringLiteral("y")), e.result);
        EXPECT_TRUE(two.form.isNull());
        EXPECT_TRUE(two.hadText2);
    }
}

// A question that must not take a step back for "no": the buttons answer,
// every other close (the program hiding it among them) is a dismissal, 0.
TEST(showdialog, AQuestionTellingDismissalsGivesZeroForEveryCloseButTheButtons)
{
    std::vector<Ending> endings(std::begin(Endings), std::end(Endings));
    endings.push_back({"hidden by the program", [](TFrmDialog &f) { f.hide(); }, 2});
    for (const Ending &e : endings) {
        SCOPED_TRACE(e.name);
        const QString name = QString::fromLatin1(e.name);
        // The three endings that press a button keep their 1 or 2 under TDialogDismissal::Tell.
        // Every other ending must give 0.
        const bool button = name == QLatin1String("OK") || name == QLatin1String("CANCEL") ||
                            name == QLatin1String("OK by keyboard");
        Seen seen;
        whenShown(seen, e.act);
        EXPECT_EQ(ShowDialog(QStringLiteral("WARNING"), QStringLiteral("x"), TDialogButtons::OkCancel,
                             TDialogDismissal::Tell),
                  button ? e.result : 0);
        EXPECT_TRUE(seen.form.isNull());
        // Asked the usual way, the same close is CANCEL.
        whenShown(seen, e.act);
        EXPECT_EQ(ShowDialog(QStringLiteral("WARNING"), QStringLiteral("x")), e.result);
    }
}

// A message that only informs: OK alone, in the middle; any close is OK's.
TEST(showdialog, AMessageThatOnlyInformsHasOkAloneInTheMiddle)
{
    // With CANCEL hidden, the ending that clicks CANCEL cannot happen, so it is skipped by name.
    // The Escape and close endings still run and must close the dialog.
    for (const Ending &e : Endings) {
        if (QLatin1String(e.name).contains(QLatin1String("CANCEL")))
            continue;
        SCOPED_TRACE(e.name);
        Seen seen;
        bool cancelShown = true;
        QRect ok;
        int width = 0;
        // The button state is read before act runs, because act may delete the dialog.
        whenShown(seen, [&](TFrmDialog &f) {
            cancelShown = f.BTNCANCEL->isVisible();
            ok = f.BTNOK->geometry();
            width = f.width();
            e.act(f);
        });
        ShowInformation(QStringLiteral("WARNING"), QStringLiteral("x"));
        EXPECT_TRUE(seen.form.isNull());
        EXPECT_FALSE(cancelShown);
        EXPECT_EQ(ok.size(), QSize(94, 34));
        EXPECT_EQ(ok.y(), 210);
        // center().x()*2+1 equals left+right+1, that is 2*left+94 for this button. It equals the
        // window width when the left and right margins match. Example: a width of 478 needs left
        // near 192, where 2*192+94 = 478.
        EXPECT_LE(std::abs(ok.center().x() * 2 + 1 - width), 1) << ok.center().x();
    }
}

// Opened without a loop of its own (the monitor's way): the caller runs on,
// the window stands centred on the screen, and it is gone once answered.
TEST(showdialog, AnInformationOpenedWithoutALoopReturnsAtOnceAndGoesWhenAnswered)
{
    // Returns at once with the window already shown. The QPointer tracks its deletion.
    QPointer<TFrmDialog> form = OpenInformation(QStringLiteral("WARNING"), QStringLiteral("x"));
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowModality(), Qt::NonModal);
    EXPECT_FALSE(form->BTNCANCEL->isVisible());
    EXPECT_EQ(form->LabelText->text(), QStringLiteral("x"));
    const auto centred = hkt::skin::CentredPosition(nullptr, form->size());
    ASSERT_TRUE(centred.has_value());
    EXPECT_EQ(form->pos(), *centred);
    QTest::mouseClick(form->BTNOK, Qt::LeftButton);
    // After the click the window may already be gone or only hidden; either counts as not visible.
    EXPECT_FALSE(form.isNull() ? false : form->isVisible());
    // The window is deleted through deleteLater, so deferred deletes are flushed here to let the
    // QPointer clear.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST(showdialog, PressOnOkReleasedOutsideDoesNotClose)
{
    Seen seen;
    whenShown(seen, [](TFrmDialog &f) {
        QTest::mousePress(f.BTNOK, Qt::LeftButton);
        // The release at (-20,-20), relative to the button, lies outside it, so the press is
        // abandoned and no click happens.
        QTest::mouseRelease(f.BTNOK, Qt::LeftButton, {}, QPoint(-20, -20));
        EXPECT_TRUE(f.isVisible());
        QTest::mouseClick(f.BTNCANCEL, Qt::LeftButton);
    });
    // Only the CANCEL click inside the action closes the dialog, so 2 proves the abandoned press
    // on OK did nothing.
    EXPECT_EQ(ShowDialog(QStringLiteral("WARNING"), QStringLiteral("x")), 2);
}

TEST(showdialog, MessagesAreShownExactlyAsGiven)
{
    // A null text2 selects the one-text dialog. An empty but non-null text2 still goes through
    // ShowDialog2, and so does the empty main text in the last row.
    const struct { const char *title, *text, *text2; } messages[] = {
        {"WARNING", "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!", nullptr},
        {"WARNING", "AT LEAST ONE \"CLICK\" FUNCTION TO BE RETAINED.", nullptr},
        {"WARNING!", "YOU CAN ASSIGN MACROS TO BUTTONS SHALL NOT EXCEED 5 .", nullptr},
        {"RESET ALL PROFILES", "ARE YOU SURE YOU WANT TO RESET ALL PROFILES BACK TO FACTORY SETTINGS  ?", ""},
        {"RESET THIS PROFILE", "ARE YOU SURE YOU WANT TO RESET THIS PROFILE ?",
         "RESET THE CURRENT PROFILE BACK TO FACTORY SETTING."},
        {"DELETE THIS MACRO?", "", nullptr},
    };
    for (const auto &m : messages) {
        SCOPED_TRACE(m.text);
        Seen seen;
        whenShown(seen, [](TFrmDialog &f) { f.reject(); });
        if (m.text2)
            ShowDialog2(QString::fromUtf8(m.title), QString::fromUtf8(m.text), QString::fromUtf8(m.text2));
        else
            ShowDialog(QString::fromUtf8(m.title), QString::fromUtf8(m.text));
        EXPECT_EQ(seen.title, QString::fromUtf8(m.title));
        EXPECT_EQ(seen.text, QString::fromUtf8(m.text));
        if (m.text2) {
            EXPECT_EQ(seen.text2, QString::fromUtf8(m.text2));
        }
        // The window size stays the same whatever the message length.
        EXPECT_EQ(seen.size, QSize(478, 292));
    }
}

TEST(showdialog, LabelsAndCaptionsShowTheirTranslation)
{
    const QHash<QString, QString> zh{{QStringLiteral("WARNING"), QStringLiteral("\u8B66\u544A")},
                                     {QStringLiteral("CANCEL"), QStringLiteral("\u53D6\u6D88")}};
    // Strings missing from the table map to themselves, so untranslated text shows unchanged.
    SetTranslator([zh](const QString &s) { return zh.value(s, s); });
    Seen seen;
    QString cancelShown;
    whenShown(seen, [&cancelShown](TFrmDialog &f) {
        cancelShown = f.BTNCANCEL->shownText();
        f.reject();
    });
    ShowDialog(QStringLiteral("WARNING"), QStringLiteral("NOT IN THE TABLE"));
    // The translator is cleared before the checks, so later tests see untranslated text.
    SetTranslator(nullptr);
    EXPECT_EQ(seen.title, QStringLiteral("\u8B66\u544A"));
    EXPECT_EQ(seen.text, QStringLiteral("NOT IN THE TABLE"));
    EXPECT_EQ(cancelShown, QStringLiteral("\u53D6\u6D88"));
}

TEST(showdialog, SkinPicturesComeFromTheCacheAndTheirAbsenceIsNoFault)
{
    // The shipped skin beside the test executable.
    GlobalImageDataBase().SetImageBasePath(QStringLiteral(HKT75_BIN_DIR "/images/0409"));
    Seen with;
    whenShown(with, [](TFrmDialog &f) { f.reject(); });
    ShowDialog(QStringLiteral("WARNING"), QStringLiteral("x"));
    EXPECT_TRUE(with.okPicture);
    EXPECT_TRUE(with.backPicture);

    // An empty skin folder: the dialog still opens, draws and closes.
    QTemporaryDir empty;
    GlobalImageDataBase().SetImageBasePath(empty.path());
    Seen without;
    QImage shot;
    whenShown(without, [&shot](TFrmDialog &f) {
        // The dialog is grabbed before OK is clicked, while it is still drawn without any skin
        // pictures.
        shot = f.grab().toImage();
        QTest::mouseClick(f.BTNOK, Qt::LeftButton);
    });
    EXPECT_EQ(ShowDialog2(QStringLiteral("WARNING"), QStringLiteral("x"), QStringLiteral("y")), 1);
    EXPECT_FALSE(without.okPicture);
    EXPECT_FALSE(without.backPicture);
    ASSERT_EQ(shot.size(), QSize(478, 292));
    // The drawn fallback of the OK button differs from the window behind it.
    EXPECT_NE(shot.pixel(130 + 47, 210 + 4), shot.pixel(130 + 47, 200));
    // Puts the image path back to the program folder, so later tests and windows do not read the
    // deleted temporary folder.
    GlobalImageDataBase().SetImageBasePath(hkt::skin::ProgramFolder() + QStringLiteral("Images/0409"));
}

namespace {

// An expected rectangle with a name, which is printed when a geometry check fails.
struct Box
{
    const char *what;
    int x, y, w, h;
};

QRect RectOf(const Box &b)
{
    return QRect(b.x, b.y, b.w, b.h);
}

} // namespace

// The spacer and title rows fill the width: 20+438+20 and 50+378+50 both equal 478.
TEST(showdialog, ElementsSitWhereTheLayoutPutsThem)
{
    TFrmDialog one;
    TFrmDialog2 two;
    // Spacer: top, padding 20,10,20,0, height 26; title under it: padding 50,0,50,0, height 31.
    const Box common[] = {
        {"ImageBack", 5, 5, 468, 282}, {"spacer", 20, 10, 438, 26}, {"LabelTitle", 50, 36, 378, 31},
    };
    // The spacer is reached through the member sdf234234.
    const QWidget *const oneWidgets[] = {one.ImageBack, one.sdf234234, one.LabelTitle};
    const QWidget *const twoWidgets[] = {two.ImageBack, two.sdf234234, two.LabelTitle};
    for (size_t i = 0; i < std::size(common); ++i) {
        EXPECT_EQ(oneWidgets[i]->geometry(), RectOf(common[i])) << common[i].what;
        EXPECT_EQ(twoWidgets[i]->geometry(), RectOf(common[i])) << common[i].what;
    }
    EXPECT_EQ(one.size(), QSize(478, 292));
    EXPECT_EQ(two.size(), QSize(478, 292));
    EXPECT_EQ(one.Btnimage->geometry(), QRect(20, 83, 125, 115));
    EXPECT_EQ(two.Btnimage->geometry(), QRect(13, 81, 126, 115));
    EXPECT_EQ(one.LabelText->geometry(), QRect(123, 83, 284, 96));
    EXPECT_EQ(two.LabelText->geometry(), QRect(121, 95, 301, 46));
    EXPECT_EQ(two.LabelText2->geometry(), QRect(123, 147, 280, 40));
    // OK and CANCEL 2 px apart, the pair in the middle of the box.
    EXPECT_EQ(one.BTNOK->geometry(), QRect(141, 210, 94, 34));
    EXPECT_EQ(one.BTNCANCEL->geometry(), QRect(237, 210, 100, 34));
    // In the two-text dialog the wider CANCEL moves the pair left: 136+94+2+110 = 342, leaving 136
    // px on each side.
    EXPECT_EQ(two.BTNOK->geometry(), QRect(136, 210, 94, 34));
    EXPECT_EQ(two.BTNCANCEL->geometry(), QRect(232, 210, 110, 34));

    EXPECT_TRUE(one.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(one.BTNOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(one.BTNCANCEL->text(), QStringLiteral("CANCEL"));
    EXPECT_EQ(one.BTNOK->modalResult(), 1);
    EXPECT_EQ(one.BTNCANCEL->modalResult(), 2);
    EXPECT_EQ(one.LabelTitle->alignment(), Qt::AlignCenter);
    EXPECT_EQ(one.LabelText->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(two.LabelText2->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(one.LabelTitle->font().pixelSize(), 16);
    EXPECT_TRUE(one.LabelTitle->font().bold() && one.LabelTitle->font().italic());
    EXPECT_EQ(one.LabelText->font().pixelSize(), 14);
    EXPECT_EQ(two.LabelText->font().pixelSize(), 13);
}

TEST(showdialog, CentredOnTheWindowThatOpensIt)
{
    // The opener is made the active window, so the dialog has a parent to centre on and to be
    // transient for.
    QWidget main;
    main.setGeometry(100, 60, 1000, 700);
    main.show();
    QApplication::setActiveWindow(&main);
    QPoint centre;
    QWindow *owner = nullptr;
    Seen seen;
    whenShown(seen, [&centre, &owner](TFrmDialog &f) {
        centre = f.geometry().center();
        // Without a native window there is no transient parent to compare.
        owner = f.windowHandle() ? f.windowHandle()->transientParent() : nullptr;
        f.reject();
    });
    EXPECT_EQ(ShowDialog(QStringLiteral("WARNING"), QStringLiteral("x")), 2);
    // The centres may differ by up to 2 px in total, to allow for rounding.
    EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_EQ(owner, main.windowHandle()); // stacked with the window that opened it
}

// Every message the suite shows through the two dialogs, in every language of
// the shipped language file, fits its labels and buttons: nothing is cut off.
// With HKT75_SHOT_DIR set the dialogs are saved there to be looked at.
TEST(showdialog, EveryShippedMessageFitsInEveryShippedLanguage)
{
    const struct { const char *title, *text, *text2; } messages[] = {
        {"WARNING", "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!", nullptr},
        {"WARNING", "GAMING MOUSE PROFILE VERSION INCORRECT!", nullptr},
        {"WARNING", "THE PROFILE FILE CANNOT BE OPENED!", nullptr},
        {"WARNING", "THE PAGE CANNOT BE OPENED: NO WEB BROWSER WAS FOUND!", nullptr},
        {"WARNING", "THE HELP FILE CANNOT BE OPENED: NO PROGRAM WAS FOUND FOR IT!", nullptr},
        {"WARNING", "AT LEAST ONE \"CLICK\" FUNCTION TO BE RETAINED.", nullptr},
        {"WARNING!", "YOU CAN ASSIGN MACROS TO BUTTONS SHALL NOT EXCEED 5 .", nullptr},
        {"WARNING", "THE SETTINGS WAS CHANGED, SAVE THE CURRENT SETTING ANYWAY?", nullptr},
        {"RESET THIS PROFILE", "ARE YOU SURE YOU WANT TO RESET THIS PROFILE ?",
         "RESET THE CURRENT PROFILE BACK TO FACTORY SETTING."},
        {"RESET ALL PROFILES", "ARE YOU SURE YOU WANT TO RESET ALL PROFILES BACK TO FACTORY SETTINGS  ?", ""},
        {"WARNING", "TOO MANY MACROS TO BE CREATE!", nullptr},
        {"DELETE THIS MACRO?", "ARE YOU SURE YOU WANT TO DELETE THIS MACRO?", nullptr},
        {"WARNING", "DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?", nullptr},
        {"WARNING", "UNREASONABLE MACRO DETECTED,", "DO YOU WISH TO CONTINUE?"},
        {"WARNING", "A MACRO WITH THIS NAME ALREADY EXISTS!", nullptr},
        {"WARNING", "No permission to save file!please change directory!", nullptr},
        {"WARNING", "THE FOLDER DOES NOT EXIST! PLEASE CHOOSE ANOTHER FOLDER.", nullptr},
        {"WARNING", "THE FILE ALREADY EXISTS. DO YOU WANT TO REPLACE IT?", nullptr},
        {"Error", "libkwHook.so can not be found!", nullptr},
        {"WARNING", "THE MICROPHONE CANNOT BE MUTED: IT HAS NO MUTE SWITCH!", nullptr},
        {"WARNING", "THE MICROPHONE CANNOT BE MUTED: NO SOUND SERVER OR MICROPHONE WAS FOUND!", nullptr},
        {"WARNING", "THE MICROPHONE'S MUTE SWITCH DID NOT ANSWER: NOTHING WAS CHANGED!", nullptr},
        {"Error", "libkwHook.so can not be found! KEYS CANNOT BE CAPTURED: NO KEY CAN BE RECORDED OR ASSIGNED.", nullptr},
    };
    // The shipped style sheet and skin are loaded, so the fonts and sizes measured are the ones
    // users get.
    qApp->setStyleSheet(hkt::skin::LoadStyleFile(QStringLiteral(HKT75_BIN_DIR)));
    GlobalImageDataBase().SetImageBasePath(QStringLiteral(HKT75_BIN_DIR "/images/0409"));
    TkwLanguage lang(nullptr, QStringLiteral(HKT75_BIN_DIR));
    ASSERT_GE(lang.Resources().size(), 3);
    const QString shots = qEnvironmentVariable("HKT75_SHOT_DIR");

    // A label fits when it is empty, when its wrapped height fits its height, or when its single
    // line fits its width.
    const auto fits = [](const QLabel *l) {
        if (l->text().isEmpty())
            return true;
        if (l->wordWrap())
            return l->heightForWidth(l->width()) <= l->height();
        return QFontMetrics(l->font()).horizontalAdvance(l->text()) <= l->width();
    };
    for (const TkwLangEntry &language : lang.Resources()) {
        lang.SetLang(language.ID);
        int n = 0;
        for (const auto &m : messages) {
            SCOPED_TRACE(language.ID.toStdString() + " " + m.text);
            // The dialogs are built and shown directly, without a modal loop, so each one can be
            // measured and then destroyed with the unique_ptr.
            std::unique_ptr<TFrmDialog> form;
            QLabel *second = nullptr;
            if (m.text2) {
                auto two = std::make_unique<TFrmDialog2>();
                // setSourceText keeps the untranslated text, and the label shows the translation
                // for the current language.
                two->LabelText2->setSourceText(QString::fromUtf8(m.text2));
                second = two->LabelText2;
                form = std::move(two);
            } else {
                form = std::make_unique<TFrmDialog>();
            }
            form->LabelTitle->setSourceText(QString::fromUtf8(m.title));
            form->LabelText->setSourceText(QString::fromUtf8(m.text));
            form->show();
            // Processes pending events so the labels and layout have settled before they are
            // measured.
            QApplication::processEvents();
            // Outside 0409, the source language here, a label showing the untranslated text counts
            // as a missing translation.
            if (language.ID != QLatin1String("0409")) { // every text has a translation
                EXPECT_NE(form->LabelText->text(), QString::fromUtf8(m.text));
            }
            EXPECT_TRUE(fits(form->LabelTitle)) << form->LabelTitle->text().toStdString();
            EXPECT_TRUE(fits(form->LabelText)) << form->LabelText->text().toStdString();
            if (second) {
                EXPECT_TRUE(fits(second)) << second->text().toStdString();
            }
            for (const hkt::skin::StateButton *b : {form->BTNOK, form->BTNCANCEL}) {
                QFont f = b->font();
                // The button text needs 8 px of room beyond its drawn width.
                EXPECT_LE(QFontMetrics(f).horizontalAdvance(b->shownText()) + 8, b->width());
            }
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                // Files are named by language and a two-digit message index, for example
                // dialog-<ID>-03.png for the fourth message.
                form->grab().save(QStringLiteral("%1/dialog-%2-%3.png").arg(shots, language.ID).arg(n, 2, 10, QLatin1Char('0')));
            }
            ++n;
        }
    }
    // Sets the shared language, style and skin path back for the tests that follow.
    lang.SetLang(QStringLiteral("en"));
    qApp->setStyleSheet(QString());
    GlobalImageDataBase().SetImageBasePath(hkt::skin::ProgramFolder() + QStringLiteral("Images/0409"));
}

TEST(showdialog, ChineseTitlesStandUprightLatinTitlesStayItalic)
{
    qApp->setStyleSheet(hkt::skin::LoadStyleFile(QStringLiteral(HKT75_BIN_DIR)));
    const QString han = QStringLiteral("\u8B66\u544A"); // 警告
    SetTranslator([han](const QString &s) { return s == QLatin1String("WARNING") ? han : s; });
    TFrmDialog form;
    form.show();
    form.LabelTitle->setSourceText(QStringLiteral("WARNING"));
    EXPECT_EQ(form.LabelTitle->text(), han);
    // A Han translation drops the slant but keeps the bold. designItalic still records that the
    // designed title is italic.
    EXPECT_FALSE(form.LabelTitle->font().italic());
    EXPECT_TRUE(form.LabelTitle->font().bold());
    EXPECT_TRUE(form.LabelTitle->designItalic());

    SetTranslator(nullptr); // back to English: the title slants again
    EXPECT_EQ(form.LabelTitle->text(), QStringLiteral("WARNING"));
    // With the translator gone the label shows English again and the designed italic comes back
    // without a new setFont.
    EXPECT_TRUE(form.LabelTitle->font().italic());

    // A new font given by the window is the new design, whatever the text.
    form.LabelTitle->setFont(hkt::skin::SkinFont(QStringLiteral("Myriad Pro"), 16, true, false));
    form.LabelTitle->setSourceText(QStringLiteral("WARNING!"));
    // The font given explicitly replaces the design, so designItalic follows it and a Latin text
    // is no longer slanted.
    EXPECT_FALSE(form.LabelTitle->font().italic());
    EXPECT_FALSE(form.LabelTitle->designItalic());
    qApp->setStyleSheet(QString());
}
