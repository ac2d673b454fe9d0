/*
 * Checks the skin widget kit: StateButton's states, pictures and clicks, TrackBar's snapping,
 * NumberBox, SkinListBox, SkinImage and style names. It also covers the style file read by
 * LoadStyleFile, and captions translated through SetTranslator or a TkwLanguage. The helpers below
 * send enter, leave and move events straight to a widget and read back one pixel of a grab, so a
 * state is seen both in state() and in the picture drawn. The style-file tests write one file per
 * case into a temporary folder, then compare what LoadStyleFile returns with what it logs through
 * WarningLines.
 */
#include "config/ui/kwLanguage.h"
#include "config/ui/kwSkinKit.h"
#include "support/RandomStyleFiles.h"
#include "support/WarningLines.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QEnterEvent>
#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace hkt::skin;

namespace {

// A picture of one colour, by default the size of the 40×20 buttons the tests make, so it fills
// them.
QImage solid(QColor c, QSize size = {40, 20})
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// Sends the event a widget gets when the pointer comes over it, at (2, 2), with the screen
// positions mapped from the widget's.
void enter(QWidget *w)
{
    QEnterEvent e(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// A move while `held` is down, as in a drag; the button causing the event is NoButton, as for any
// move.
void moveTo(QWidget *w, QPoint pos, Qt::MouseButtons held)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Reads the pixel at half the width on row 2, which for a 40-wide button is (20, 2).
QRgb centre(QWidget *w)
{
    return w->grab().toImage().pixel(w->width() / 2, 2);
}

} // namespace

// Normal, Hot and Pressed show the first, second and third pictures. A press counts as a click
// only when the left button is released over the button, and never while it is disabled.
TEST(SkinKit, StateButtonFollowsPointerAndClicksOnlyOnReleaseInside)
{
    StateButton b;
    b.resize(40, 20);
    b.setPictures({solid(Qt::red), solid(Qt::green), solid(Qt::blue)});
    QSignalSpy clicks(&b, &StateButton::clicked);

    EXPECT_EQ(b.state(), ButtonState::Normal);
    EXPECT_EQ(centre(&b), QColor(Qt::red).rgb());
    enter(&b);
    EXPECT_EQ(b.state(), ButtonState::Hot);
    EXPECT_EQ(centre(&b), QColor(Qt::green).rgb());
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b.state(), ButtonState::Pressed);
    EXPECT_EQ(centre(&b), QColor(Qt::blue).rgb());
    // Dragged off while held: not pressed; back on: pressed again.
    moveTo(&b, QPoint(60, 5), Qt::LeftButton);
    EXPECT_EQ(b.state(), ButtonState::Normal);
    moveTo(&b, QPoint(6, 6), Qt::LeftButton);
    EXPECT_EQ(b.state(), ButtonState::Pressed);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(6, 6));
    // Released inside, the pointer is still over the button, so it goes back to Hot.
    EXPECT_EQ(b.state(), ButtonState::Hot);
    EXPECT_EQ(clicks.count(), 1);

    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    // Released at x 70, outside the 40-wide button, so there is no click.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(70, 5));
    EXPECT_EQ(clicks.count(), 1);
    // With no position given the click is at the middle, but with the right button, which never
    // clicks.
    QTest::mouseClick(&b, Qt::RightButton);
    EXPECT_EQ(clicks.count(), 1);
    leave(&b);
    EXPECT_EQ(b.state(), ButtonState::Normal);

    b.setEnabled(false);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

// With staysPressed set, each click flips checked, and the pressed picture is shown while checked.
// toggled carries the new value, so its first signal is true.
TEST(SkinKit, StaysPressedButtonTogglesAndShowsPressedWhileChecked)
{
    StateButton b;
    b.resize(14, 12);
    b.setStaysPressed(true);
    // Normal and hot are both red, so only the blue pressed picture shows that the button is
    // checked.
    b.setPictures({solid(Qt::red, {14, 12}), solid(Qt::red, {14, 12}), solid(Qt::blue, {14, 12})});
    QSignalSpy toggles(&b, &StateButton::toggled);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_TRUE(b.isChecked());
    EXPECT_EQ(b.state(), ButtonState::Pressed);
    EXPECT_EQ(centre(&b), QColor(Qt::blue).rgb());
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_FALSE(b.isChecked());
    ASSERT_EQ(toggles.count(), 2);
    EXPECT_TRUE(toggles.at(0).at(0).toBool());
    b.setChecked(false); // no change, no signal
    EXPECT_EQ(toggles.count(), 2);
}

// A missing hot picture borrows the normal one. With no pictures at all, something neither white
// nor clear is still painted at the middle.
TEST(SkinKit, MissingPicturesFallBackToNormalThenToPaintedFace)
{
    StateButton b;
    b.resize(40, 20);
    b.setPictures({solid(Qt::red), QImage(), QImage()});
    enter(&b);
    EXPECT_EQ(centre(&b), QColor(Qt::red).rgb()); // hot borrows the normal picture

    StateButton bare;
    bare.resize(100, 34);
    const QImage shot = bare.grab().toImage();
    EXPECT_GT(qAlpha(shot.pixel(50, 17)), 0); // something was painted
    EXPECT_NE(shot.pixel(50, 17), QColor(Qt::white).rgb());
}

// Widgets keep their source text and translate it again on each translator change. So the second
// table maps from OK, never from the first table's output.
TEST(SkinKit, CaptionIsTranslatedFromItsSourceEveryTime)
{
    StateButton b;
    b.setText(QStringLiteral("OK"));
    SkinLabel label(QStringLiteral("OK"));
    auto gone = std::make_unique<SkinLabel>(QStringLiteral("OK"));
    gone.reset(); // a destroyed label must not be reached by the change below

    // The second table would turn the first table's output into garbage if a
    // translation were ever translated again.
    const QHash<QString, QString> first{{QStringLiteral("OK"), QStringLiteral("\u786E\u5B9A")}};
    const QHash<QString, QString> second{{QStringLiteral("OK"), QStringLiteral("\u78BA\u5B9A")},
                                         {QStringLiteral("\u786E\u5B9A"), QStringLiteral("WRONG")}};
    SetTranslator([first](const QString &s) { return first.value(s, s); });
    EXPECT_EQ(label.text(), QStringLiteral("\u786E\u5B9A"));
    EXPECT_EQ(b.shownText(), QStringLiteral("\u786E\u5B9A"));
    SetTranslator([second](const QString &s) { return second.value(s, s); });
    EXPECT_EQ(label.text(), QStringLiteral("\u78BA\u5B9A"));
    EXPECT_EQ(b.shownText(), QStringLiteral("\u78BA\u5B9A"));
    // With auto-translation turned off, the label shows its source even while a translator is set.
    label.setAutoTranslate(false);
    EXPECT_EQ(label.text(), QStringLiteral("OK"));
    // A null translator shows sources as they are.
    SetTranslator(nullptr);
    EXPECT_EQ(b.shownText(), QStringLiteral("OK"));
    EXPECT_EQ(label.sourceText(), QStringLiteral("OK"));
}

// Each pixel of the 100 px travel is 16350 / 100 = 163.5 units, snapped to the nearest step of 50
// from the minimum. x 7 gives 213.5, which snaps to 200; x 8 gives 377, which snaps to 400; x 56
// gives 8225, exactly halfway, which comes out 8250.
TEST(SkinKit, TrackBarSnapsUserMovesAndReportsOnlyChanges)
{
    TrackBar bar(Qt::Horizontal);
    bar.resize(112, 20); // the thumb's centre travels 100 px, from x 6 to x 106
    bar.setRange(50, 16400);
    bar.setFrequency(50);
    QSignalSpy changes(&bar, &TrackBar::valueChanged);
    EXPECT_EQ(bar.value(), 50); // clamped into the new range
    const struct { int x, value; } rows[] = {
        {-10, 50}, {6, 50}, {56, 8250}, {106, 16400}, {500, 16400}, {7, 200}, {8, 400},
    };
    for (const auto &r : rows)
        EXPECT_EQ(bar.valueAt(QPoint(r.x, 10)), r.value) << r.x;

    changes.clear();
    // 99999 clamps to 16400 with one signal, and setting 16400 again sends none.
    bar.setValue(99999);
    EXPECT_EQ(bar.value(), 16400);
    bar.setValue(16400);
    EXPECT_EQ(changes.count(), 1);

    // The press at 56 and the drag to 6 add two changes, three in all; the release adds none.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(56, 10));
    EXPECT_EQ(bar.value(), 8250);
    moveTo(&bar, QPoint(6, 10), Qt::LeftButton);
    EXPECT_EQ(bar.value(), 50);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_EQ(changes.count(), 3);

    // A key moves one step of the frequency, from 50 to 100.
    QTest::keyClick(&bar, Qt::Key_Right);
    EXPECT_EQ(bar.value(), 100);
}

// y 111, the bottom row, is the minimum and y 0 the maximum, and the thumb sits flush with the
// matching end.
TEST(SkinKit, VerticalTrackBarHasItsMinimumAtTheBottom)
{
    TrackBar bar(Qt::Vertical);
    bar.resize(20, 112);
    bar.setRange(0, 100);
    EXPECT_EQ(bar.valueAt(QPoint(10, 111)), 0);
    EXPECT_EQ(bar.valueAt(QPoint(10, 0)), 100);
    bar.setValue(0);
    EXPECT_EQ(bar.thumbRect().bottom(), 111);
    bar.setValue(100);
    EXPECT_EQ(bar.thumbRect().top(), 0);
}

// Values outside 1 to 255 clamp to its ends. Hiding the buttons sets the spin box's NoButtons, and
// the box carries the numberbox style name.
TEST(SkinKit, NumberBoxClampsAndCanHideItsButtons)
{
    NumberBox box;
    box.setRange(1, 255);
    box.setValue(0);
    EXPECT_EQ(box.value(), 1);
    box.setValue(1000);
    EXPECT_EQ(box.value(), 255);
    box.setButtonsVisible(false);
    EXPECT_EQ(box.buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(SkinStyleOf(&box), QStringLiteral("numberbox"));
}

// Rows of 23 px in a 46 px box show two at a time. Indexes out of range are ignored and send no
// signal.
TEST(SkinKit, ListBoxSelectsScrollsAndIgnoresBadIndexes)
{
    SkinListBox list;
    list.resize(200, 46); // two rows of 23 fit
    for (int i = 0; i < 5; ++i) {
        ListRow r;
        r.text = QStringLiteral("MACRO %1").arg(i);
        r.height = 23;
        list.addRow(r);
    }
    QSignalSpy changes(&list, &SkinListBox::currentRowChanged);
    list.setCurrentRow(7);
    list.setCurrentRow(-2);
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(list.row(5), nullptr);

    // y 30 falls in the second row, 23 to 45.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(10, 30));
    EXPECT_EQ(list.currentRow(), 1);
    list.setCurrentRow(4); // scrolled so that the row is whole in view
    // Rows 3 and 4 are now shown, so y 30 falls on row 4.
    EXPECT_EQ(list.topRow(), 3);
    EXPECT_EQ(list.rowAt(QPoint(10, 30)), 4);
    // Scrolling past the top stops at row 0.
    list.scrollBy(-10);
    EXPECT_EQ(list.topRow(), 0);
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.currentRow(), 4);
    // Clearing leaves no current row, and the last signal says so with -1.
    list.clear();
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_EQ(changes.last().at(0).toInt(), -1);
}

// Fit scales 40×40 to the height, 50×50, centred at x (100 − 50) / 2 = 25. Center keeps 40×40, at
// x 30 and y 5. Without a picture, a placeholder is still drawn.
TEST(SkinKit, ImageFitsCentresAndPaintsPlaceholderWithoutPicture)
{
    SkinImage img;
    img.resize(100, 50);
    img.setMode(SkinImage::Mode::Fit);
    img.setPicture(solid(Qt::red, {40, 40}));
    EXPECT_EQ(img.pictureRect(), QRectF(25, 0, 50, 50));
    img.setMode(SkinImage::Mode::Center);
    EXPECT_EQ(img.pictureRect(), QRectF(30, 5, 40, 40));
    img.setPicture(QImage());
    const QImage shot = img.grab().toImage();
    EXPECT_GT(qAlpha(shot.pixel(50, 25)), 0);
}

// Style names are stored lower-cased, whatever case they are given in.
TEST(SkinKit, StyleNamesAreMatchedInLowerCase)
{
    QWidget w;
    SetSkinStyle(&w, QStringLiteral("MYSTATEBTN"));
    EXPECT_EQ(SkinStyleOf(&w), QStringLiteral("mystatebtn"));
}

// The shipped style file is the built-in style; one that cannot be used is
// named once, and the built-in style stands in for it (never no style: the
// kit's texts would be black on the skin). The file is the application's
// sheet: whether it parses is Qt's verdict on an application's sheet (which,
// unlike a widget's, is never retried as declarations alone), and a sheet Qt
// takes must still leave every text of the kit readable on the skin.
TEST(SkinKit, AStyleFileThatCannotBeUsedIsNamedOnceAndTheBuiltInStyleIsUsed)
{
    const QString builtIn = QString::fromUtf8(SkinStyleSheet());
    {
        // The shipped file must be byte for byte what SkinStyleSheet returns.
        QFile shipped(QStringLiteral(HKT75_BIN_DIR "/images/kw.vgstyle"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        EXPECT_EQ(shipped.readAll(), SkinStyleSheet());
    }
    // The kit's text colour as the sheet writes it: the low 24 bits in upper-case hex after #. One
    // case replaces it, so the sheet must contain it.
    const QByteArray text = QByteArray::number(colour::Text & 0xFFFFFF, 16).toUpper().prepend('#');
    ASSERT_TRUE(SkinStyleSheet().contains(text));
    // Each case gives the file's bytes, or no file, and the words the single log line must hold.
    // An empty problem means the file is taken as written.
    const struct Case {
        const char *name;
        std::optional<QByteArray> content; // none: no file
        const char *problem;               // in the line; empty: used as it is
    } cases[] = {
        {"missing", std::nullopt, "is missing"},
        {"empty", QByteArray(), "is empty"},
        {"blanks only", QByteArray(" \n\t\r\n"), "is empty"},
        {"a block opened twice", QByteArray("QLabel {{ color: #123456; }"), "is not a style sheet"},
        {"a block never closed", QByteArray("QLabel { color: #123456; } QRadioButton { color: red;"),
         "is not a style sheet"},
        {"bytes of no text", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR{{}", 20), "is not a style sheet"},
        {"declarations alone", QByteArray("color: #F2F4F7;"), "is not a style sheet"},
        {"two lines of prose", QByteArray("This file holds the colours of the window.\nEdit it with care.\n"),
         "is not a style sheet"},
        {"a sheet that leaves the texts dark", QByteArray("QLabel { color: #123456; }"), "leaves text unreadable"},
        {"the shipped sheet with one named style's text black",
         SkinStyleSheet() + "*[skinStyle=\"mymainbutton\"] { color: #000000; }\n", "leaves text unreadable"},
        {"the shipped sheet with its texts in another light colour",
         SkinStyleSheet().replace(text, "#FFE08A"), ""},
        {"the shipped sheet with dark labels on a light back of their own",
         SkinStyleSheet() + "*[skinStyle=\"wlabel\"] { color: #101010; background: #FFE08A; }\n", ""},
    };
    // The application's own sheet is as it was after every trial.
    const QString appSheet = qApp->styleSheet();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(QDir().mkpath(folder.path() + "/images"));
        const QString path = folder.path() + "/images/kw.vgstyle";
        if (c.content) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.content);
        }
        // Loaded twice, so that the second call for the same file must add no line.
        QString sheet;
        const QStringList said = hkt::testfixtures::WarningLines([&] {
            sheet = LoadStyleFile(folder.path());
            LoadStyleFile(folder.path());
        });
        // Trying a sheet leaves the application's own sheet as it was.
        EXPECT_EQ(qApp->styleSheet(), appSheet);
        if (*c.problem == '\0') {
            EXPECT_EQ(sheet, QString::fromUtf8(*c.content));
            EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        // Every rejected file, whatever the cause, yields the whole built-in sheet and exactly one
        // line naming the file and its cause.
        EXPECT_EQ(sheet, builtIn);
        EXPECT_EQ(said, QStringList{QStringLiteral("hkt75: style file %1 %2; the built-in style is used instead")
                                        .arg(path, QLatin1String(c.problem))});
    }
    // The folder the shipped file sits in loads the built-in style.
    EXPECT_EQ(LoadStyleFile(QStringLiteral(HKT75_BIN_DIR)), builtIn);
}

// Random bytes as the style file: Qt refuses most as the application's
// sheet, and takes some for a sheet of no rules, which says nothing and
// leaves every text black. Either way the built-in style stands in, said
// in one line.
TEST(SkinKit, AStyleFileOfRandomBytesIsNamedOnceAndTheBuiltInStyleIsUsed)
{
    // Each seed's bytes fail in one of two ways, and either way the built-in sheet comes back with
    // exactly one line naming the file.
    const QString builtIn = QString::fromUtf8(SkinStyleSheet());
    for (const unsigned seed : hkt::testfixtures::kRandomStyleSeeds) {
        SCOPED_TRACE(seed);
        QTemporaryDir folder;
        ASSERT_TRUE(QDir().mkpath(folder.path() + "/images"));
        const QString path = folder.path() + "/images/kw.vgstyle";
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(hkt::testfixtures::RandomStyleFile(seed));
        }
        QString sheet;
        const QStringList said = hkt::testfixtures::WarningLines([&] { sheet = LoadStyleFile(folder.path()); });
        EXPECT_EQ(sheet, builtIn);
        const QString line = QStringLiteral("hkt75: style file %1 %2; the built-in style is used instead");
        EXPECT_TRUE(said == QStringList{line.arg(path, QStringLiteral("is not a style sheet"))} ||
                    said == QStringList{line.arg(path, QStringLiteral("leaves text unreadable"))})
            << said.join(QLatin1Char('\n')).toStdString();
    }
}

// Translations come from a kw.local file written by kwSaveLangFile. TkwLanguage retranslates the
// label and button from their sources on each SetLang. en has no table here, so the sources show
// again.
TEST(SkinKit, LanguageComponentSwitchesKitTextsFromTheirSources)
{
    const QString han = QStringLiteral("\u8B66\u544A");
    const QString hant = QStringLiteral("\u8B66\u544A!");
    // The second language maps the first one's translation too: a control that
    // translated its own output would show "WRONG".
    const TkwLangData data{kwSortedUnique({QStringLiteral("WARNING")}),
                           {{QStringLiteral("0804"), kwSortedUnique({QStringLiteral("WARNING=") + han})},
                            {QStringLiteral("0404"), kwSortedUnique({QStringLiteral("WARNING=") + hant,
                                                                     han + QStringLiteral("=WRONG")})}}};
    QTemporaryDir dir;
    ASSERT_TRUE(kwSaveLangFile(dir.filePath(QStringLiteral("kw.local")), data));

    QWidget window;
    auto *label = new SkinLabel(QStringLiteral("WARNING"), &window);
    auto *button = new StateButton(&window);
    button->setText(QStringLiteral("WARNING"));
    TkwLanguage lang(&window, dir.path()); // walks `window` on every change
    lang.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(label->text(), han);
    EXPECT_EQ(button->shownText(), han);
    lang.SetLang(QStringLiteral("0404"));
    EXPECT_EQ(label->text(), hant);
    EXPECT_EQ(button->shownText(), hant);
    lang.SetLang(QStringLiteral("en"));
    EXPECT_EQ(label->text(), QStringLiteral("WARNING"));
}

// With no pictures, the MYDPIBTNA, MYDPIBTN and MYDPIBTNCURRENTA styles paint three different
// colours at a button's middle.
TEST(SkinKit, LevelStylesChooseThePaintedLook)
{
    const auto shot = [](const char *style) {
        StateButton b;
        b.resize(60, 30);
        SetSkinStyle(&b, QString::fromLatin1(style));
        return b.grab().toImage().pixel(30, 15);
    };
    const QRgb on = shot("MYDPIBTNA"), off = shot("MYDPIBTN"), current = shot("MYDPIBTNCURRENTA");
    EXPECT_NE(on, off);
    EXPECT_NE(on, current);
    EXPECT_NE(off, current);
}
