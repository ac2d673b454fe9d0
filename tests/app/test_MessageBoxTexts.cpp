// Every text the suite's message boxes can show, in every language of the
// shipped language file, drawn whole in its box with the suite's fonts and
// style file: nothing cut at an edge, nothing over the buttons.
#include "config/app/ButtonFunctions.h"
#include "config/app/DeviceWriteGuard.h"
#include "config/app/HelpAndLanguage.h"
#include "config/app/KeyCaptureDialog.h"
#include "config/app/MainConfigApply.h"
#include "config/app/MainConfigProfiles.h"
#include "config/ui/ImageDataBaseUnit.h"
#include "config/ui/kwLanguage.h"
#include "config/ui/showdialog2.h"
#include "core/Function_ProfileFiles.h"
#include "core/kwHook.h"
#include "monitor/MouseMonitor.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

using namespace hkt::skin;

namespace {

// One box's title and texts as source strings, before translation. A non-null text2 sends the box
// through ShowDialog2 rather than OpenInformation, and an empty text2 such as RESET_ALL's still
// counts as non-null.
struct BoxText
{
    const char *title;
    const char *text;
    const char *text2 = nullptr; // the box of two texts
};

// What the suite shows in its boxes: the window's, the macro manager's, the
// profile files', the key hook's and the monitor's messages.
const std::vector<BoxText> &ShownTexts()
{
    // Built once on the first call and shared by both tests. The first test checks the language
    // file's message groups against exactly this list, so a text the suite shows must be added
    // here too.
    static const std::vector<BoxText> texts = {
        {"WARNING", kApplyNoMouseText},
        {"WARNING", kApplyFailedText},
        {"WARNING", kApplyStoreFailedText},
        {"WARNING", kMouseHeldElsewhereText},
        {"WARNING", kMouseHeldElsewhereReadText},
        {"WARNING", "THE FOLDERS FOR PROFILES AND MACROS CANNOT BE CREATED, THEY WILL NOT BE SAVED THERE!"},
        {"WARNING", "THE SETTINGS WAS CHANGED, SAVE THE CURRENT SETTING ANYWAY?"},
        {"WARNING", HELP_FILE_MISSING_TEXT},
        {"WARNING", HELP_NOT_CONFIGURED_TEXT},
        {"WARNING", NO_WEB_BROWSER_TEXT},
        {"WARNING", NO_HELP_PROGRAM_TEXT},
        {CLICK_REFUSAL_TITLE, CLICK_REFUSAL_TEXT},
        {MACRO_LIMIT_TITLE, MACRO_LIMIT_TEXT},
        {RESTORE_TITLE, RESTORE_TEXT, RESTORE_TEXT2},
        {RESET_ALL_TITLE, RESET_ALL_TEXT, ""},
        {"WARNING", PROFILE_VERSION_INCORRECT_TEXT},
        {"WARNING", PROFILE_FILE_UNREADABLE_TEXT},
        {"WARNING", PROFILE_SAVE_REFUSED_TEXT},
        {"WARNING", PROFILE_SAVE_NO_FOLDER_TEXT},
        {"WARNING", PROFILE_SAVE_REPLACE_TEXT},
        {"WARNING", "TOO MANY MACROS TO BE CREATE!"},
        {"WARNING", "A MACRO WITH THIS NAME ALREADY EXISTS!"},
        {"WARNING", "NO MACRO SET IS SELECTED."},
        {"DELETE THIS MACRO?", "ARE YOU SURE YOU WANT TO DELETE THIS MACRO?"},
        {"WARNING", "UNREASONABLE MACRO DETECTED,", "DO YOU WISH TO CONTINUE?"},
        {"WARNING", "THE MACRO DATABASE COULD NOT BE SAVED."},
        {"WARNING", "DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?"},
        {"WARNING", "A MACRO CAN HOLD NO MORE THAN 59 ACTIONS."},
        {"Error", HOOK_LIBRARY_MISSING_TEXT},
        {"Error", HOOK_MISSING_NO_CAPTURE_TEXT},
        {"WARNING", kMicNoMuteSwitchText},
        {"WARNING", kMicNotFoundText},
        {"WARNING", kMicSwitchFailedText},
    };
    return texts;
}

// The source texts of a group of the English language file (from its
// heading to the next one).
QStringList LanguageFileGroup(const QString &heading)
{
    // If the file cannot be opened, the list comes back empty, and the first test then fails its
    // size check with "group not found".
    QFile file(QStringLiteral(HKT75_SOURCE_DIR "/data/lang/0409.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    bool inGroup = false;
    // Any line starting with '#' is a heading, and it turns the group on only when it equals "# "
    // plus the heading, so the next heading ends the group. Lines before the first heading and
    // blank lines are skipped. Only the part before the first tab is kept, so "A\tB" yields "A".
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')))
            inGroup = line == QStringLiteral("# ") + heading;
        else if (inGroup && !line.isEmpty())
            texts.append(line.section(QLatin1Char('\t'), 0, 0));
    }
    return texts;
}

// The pixels of `label`'s text that fall outside the label when it is
// drawn as the label draws it (its font, alignment, wrapping and width) but
// not clipped: none for a text drawn whole.
int InkOutside(const QLabel &label)
{
    // An empty text paints nothing, so it returns 0 without building an image.
    if (label.text().isEmpty())
        return 0;
    // A 200-pixel margin on every side catches ink that spills past the label. For a 300x40
    // content rect the image is 700x440, and ink more than 200 pixels out is not counted.
    constexpr int margin = 200;
    const QRect inside(QPoint(margin, margin), label.contentsRect().size());
    QImage image(inside.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(label.font());
        p.setPen(Qt::white);
        // TextDontClip lets the text run past the rectangle. The alignment and word-wrap flags
        // repeat the label's own layout, so the ink lands where the label would put it.
        p.drawText(inside, int(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextDontClip,
                   label.text());
    }
    // Counts every pixel with nonzero alpha outside the content rect. Any such pixel means the
    // label would cut that part of the text.
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0 && !inside.contains(x, y))
                ++outside;
    return outside;
}

// Runs `look` on the box the suite's show routine opens for `t` (its texts
// translated first, as every caller does), then closes it.
void InShownBox(const BoxText &t, const std::function<void(TFrmDialog &)> &look)
{
    // Translated with whatever language the caller last set through SetLang, as the show routines'
    // callers do.
    const QString title = TranslateText(QString::fromUtf8(t.title));
    const QString text = TranslateText(QString::fromUtf8(t.text));
    if (!t.text2) {
        // OpenInformation returns the box, so it is checked at once and then closed.
        TFrmDialog *box = OpenInformation(title, text);
        look(*box);
        box->close();
        return;
    }
    // ShowDialog2 gives no box back, so a zero-delay timer finds it as the active modal widget
    // once the event loop runs. Then it checks the box and rejects it. The lambda holds look by
    // reference, so it has to fire before this function returns.
    QTimer::singleShot(0, [&look] {
        auto *box = qobject_cast<TFrmDialog *>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only the lambda, so the test fails without calling look.
        ASSERT_NE(box, nullptr);
        look(*box);
        box->reject();
    });
    ShowDialog2(title, text, TranslateText(QString::fromUtf8(t.text2)));
}

class MessageBoxTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test lays out its boxes with the shipped style file and English images. TearDown
        // clears the style and sets the language back to "en" so later tests start the same way.
        qApp->setStyleSheet(LoadStyleFile(QStringLiteral(HKT75_BIN_DIR)));
        GlobalImageDataBase().SetImageBasePath(QStringLiteral(HKT75_BIN_DIR "/images/0409"));
    }
    void TearDown() override
    {
        lang.SetLang(QStringLiteral("en"));
        qApp->setStyleSheet(QString());
    }
    TkwLanguage lang{nullptr, QStringLiteral(HKT75_BIN_DIR)};
};

} // namespace

TEST_F(MessageBoxTexts, EveryMessageOfTheLanguageFileIsAmongTheTextsLaidOut)
{
    // Gathers every source string used as a title or text, skipping a null text2.
    QSet<QString> laidOut;
    for (const BoxText &t : ShownTexts())
        for (const char *s : {t.title, t.text, t.text2})
            if (s)
                laidOut.insert(QString::fromUtf8(s));
    for (const QString &group :
         {QStringLiteral("Message dialogs: titles and texts"), QStringLiteral("Error messages")}) {
        const QStringList texts = LanguageFileGroup(group);
        // Needing at least five texts keeps a renamed heading or missing file from passing with
        // nothing checked.
        EXPECT_GE(texts.size(), 5) << group.toStdString() << ": group not found";
        for (const QString &text : texts)
            EXPECT_TRUE(laidOut.contains(text)) << text.toStdString();
    }
}

TEST_F(MessageBoxTexts, EveryTextIsDrawnWholeInItsBoxInEveryLanguage)
{
    // Fewer than three languages would mean the language resources were not found under the bin
    // directory.
    ASSERT_GE(lang.Resources().size(), 3);
    for (const TkwLangEntry &language : lang.Resources()) {
        lang.SetLang(language.ID);
        for (const BoxText &t : ShownTexts()) {
            // Each failure is labelled with the language ID and the source text.
            SCOPED_TRACE(language.ID.toStdString() + ": " + t.text);
            InShownBox(t, [](TFrmDialog &box) {
                // The two-text box adds its second text label to the ones checked.
                std::vector<QLabel *> labels{box.LabelTitle, box.LabelText};
                if (auto *two = qobject_cast<TFrmDialog2 *>(&box))
                    labels.push_back(two->LabelText2);
                // Each label must have no ink outside it and must lie inside the panel. It must
                // not touch OK or Cancel. Each pair of labels is checked once for overlap, since j
                // starts after i.
                const QRect panel = box.panelRect();
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    const QLabel &l = *labels[i];
                    EXPECT_EQ(InkOutside(l), 0) << "cut: " << l.text().toStdString();
                    EXPECT_TRUE(panel.contains(l.geometry())) << l.text().toStdString();
                    for (const QWidget *button : std::initializer_list<QWidget *>{box.BTNOK, box.BTNCANCEL})
                        EXPECT_FALSE(l.geometry().intersects(button->geometry())) << l.text().toStdString();
                    for (std::size_t j = i + 1; j < labels.size(); ++j)
                        EXPECT_FALSE(l.geometry().intersects(labels[j]->geometry())) << l.text().toStdString();
                }
            });
        }
    }
}
