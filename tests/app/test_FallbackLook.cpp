// The window's look when its skin is not as shipped: the style file missing,
// not a style sheet (prose, random bytes) or the whole images folder gone.
// Whatever is used instead, every text the window shows stands out from
// what is painted under it, in English and in Chinese, and what was not
// used is said in one line naming it (never by Qt's line naming no file).
#include "MainConfigFixture.h"

#include "config/ui/kwLanguage.h"
#include "support/FileTree.h"
#include "support/RandomStyleFiles.h"
#include "support/WarningLines.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace hkt::testapp;

namespace {

// The shipped style with its first block left open: Qt's parser refuses it,
// also when it tries the text as the declarations of one block.
QByteArray UnparsableStyle()
{
    QFile f(QStringLiteral(HKT75_BIN_DIR "/images/kw.vgstyle"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray style = f.readAll();
    return style.replace("QWidget { font-family", "QWidget {{ font-family");
}

struct SkinCase {
    std::string name;
    // Changes the copy of the shipped images folder in `folder`.
    std::function<bool(const QString &folder)> breakIt;
    // The line that names what was not used ("@" for the program folder),
    // one of them; none: no line.
    std::vector<const char *> says;
};

constexpr char kStyleNotASheet[] = "style file @images/kw.vgstyle is not a style sheet; the built-in style is used instead";
constexpr char kStyleUnreadable[] =
    "style file @images/kw.vgstyle leaves text unreadable; the built-in style is used instead";

const SkinCase kSkinCases[] = {
    {"Shipped", [](const QString &) { return true; }, {}},
    {"StyleMissing", [](const QString &f) { return QFile::remove(f + "images/kw.vgstyle"); },
     {"style file @images/kw.vgstyle is missing; the built-in style is used instead"}},
    {"StyleNotParsable",
     [](const QString &f) {
         const QByteArray style = UnparsableStyle();
         return !style.isEmpty() && hkt::testfixtures::Replace(f + "images/kw.vgstyle", style);
     },
     {kStyleNotASheet}},
    // Qt retries a widget's sheet as declarations, never the application's.
    {"StyleProse",
     [](const QString &f) {
         return hkt::testfixtures::Replace(f + "images/kw.vgstyle",
                                           "This file holds the colours of the window.\nEdit it with care.\n");
     },
     {kStyleNotASheet}},
    {"ImagesGone", [](const QString &f) { return QDir(f + "images").removeRecursively(); },
     {"skin folder @images is missing; the built-in look is used instead"}},
};

// Random bytes: Qt refuses most as a sheet and takes some for a sheet of
// no rules, which leaves the texts black.
std::vector<SkinCase> RandomStyleCases()
{
    std::vector<SkinCase> cases;
    for (const unsigned seed : hkt::testfixtures::kRandomStyleSeeds)
        cases.push_back({"StyleRandom" + std::to_string(seed),
                         [seed](const QString &f) {
                             return hkt::testfixtures::Replace(f + "images/kw.vgstyle",
                                                               hkt::testfixtures::RandomStyleFile(seed));
                         },
                         {kStyleNotASheet, kStyleUnreadable}});
    return cases;
}

// WCAG's relative luminance and contrast ratio: 1 for the same colour, 21
// for black on white; 3 is the least for large text to be read.
double Luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
constexpr double kLeastContrast = 3.0;

// A text of the window: its widget, what it shows, and how to take it away
// and give it back.
struct ShownText {
    QWidget *widget;
    QString text;
    std::function<void(bool)> show;
};

template <class W, class Get, class Set>
ShownText TextOf(W *w, Get get, Set set)
{
    const QString text = (w->*get)();
    return {w, text, [w, set, text](bool on) { (w->*set)(on ? text : QString()); }};
}

std::vector<ShownText> TextsShown(QWidget &window)
{
    std::vector<ShownText> texts;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            texts.push_back(TextOf(b, &QAbstractButton::text, &QAbstractButton::setText));
        else if (auto *b = qobject_cast<hkt::skin::StateButton *>(w)) {
            // The source goes back; what counts is what it shows.
            texts.push_back(TextOf(b, &hkt::skin::StateButton::text, &hkt::skin::StateButton::setText));
            texts.back().text = b->shownText();
        } else if (auto *l = qobject_cast<QLabel *>(w))
            texts.push_back(TextOf(l, &QLabel::text, &QLabel::setText));
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            texts.push_back(TextOf(g, &QGroupBox::title, &QGroupBox::setTitle));
    }
    std::erase_if(texts, [](const ShownText &t) { return t.text.trimmed().isEmpty(); });
    return texts;
}

// How far the text's ink stands out from what is painted under it: the
// window's picture of the widget with its text, against the same picture
// without it, pixel by pixel where they differ (the most contrasting ink
// pixel; 1 when the text changes no pixel at all).
double InkContrast(QWidget &window, const ShownText &t)
{
    const QRect area(t.widget->mapTo(&window, QPoint(0, 0)), t.widget->size());
    const QImage with = window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    t.show(false);
    const QImage without = window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    t.show(true);
    double most = 1.0;
    for (int y = 0; y < with.height() && y < without.height(); ++y)
        for (int x = 0; x < with.width() && x < without.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                most = std::max(most, Contrast(with.pixel(x, y), without.pixel(x, y)));
    return most;
}

class FallbackLook : public MainConfigTest,
                     public ::testing::WithParamInterface<std::tuple<SkinCase, int>> {
protected:
    void SetUp() override
    {
        MainConfigTest::SetUp();
        m_appStyle = qApp->styleSheet();
        // No sheet from an earlier window: the window takes what it loads.
        qApp->setStyleSheet(QString());
    }
    void TearDown() override
    {
        MainConfigTest::TearDown();
        qApp->setStyleSheet(m_appStyle);
        // The dictionary is the process's: the next test starts without one.
        TkwLanguage none;
        none.SetLang(QStringLiteral("en"));
    }
    QString m_appStyle;
};

} // namespace

TEST_P(FallbackLook, EveryTextStandsOutFromWhatIsPaintedUnderIt)
{
    const auto &[skin, language] = GetParam();
    ASSERT_TRUE(QFile::copy(QStringLiteral(HKT75_BIN_DIR "/kw.local"), ProgramFolder() + "kw.local"));
    ASSERT_TRUE(hkt::testfixtures::CopyTree(QStringLiteral(HKT75_BIN_DIR "/images"), ProgramFolder() + "images"));
    ASSERT_TRUE(skin.breakIt(ProgramFolder()));
    Dm().FAllProfileSettingInfo.CurrentLanguage = std::uint8_t(language);
    // What the window says from its start to its every page shown.
    const QStringList lines = hkt::testfixtures::WarningLines([&] {
        THKT75CFGMAIN &form = Form();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return;
        for (int page = 0; page < 4; ++page) {
            form.ShowPage(page);
            QApplication::processEvents();
        }
    });
    THKT75CFGMAIN &form = Form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QStringList said;
    for (const QString &line : lines) {
        if (line.contains(ProgramFolder()))
            said << line;
        // Qt's own line about a style sheet names no file.
        EXPECT_FALSE(line.contains(QLatin1String("Could not parse"))) << line.toStdString();
    }
    QStringList expected;
    for (const char *says : skin.says)
        expected << QStringLiteral("hkt75: ") + QString::fromUtf8(says).replace(QLatin1Char('@'), ProgramFolder());
    EXPECT_TRUE(expected.isEmpty() ? said.isEmpty() : said.size() == 1 && expected.contains(said[0]))
        << "expected one of:\n" << expected.join(QLatin1Char('\n')).toStdString() << "\nsaid:\n"
        << said.join(QLatin1Char('\n')).toStdString();

    const char *pages[] = {"GENERAL", "DPI", "LIGHT", "INFO"};
    // The texts the window's pages show, each page's own and those around
    // them, among them the ones every page must show readably.
    QStringList checked;
    for (int page = 0; page < 4; ++page) {
        form.ShowPage(page);
        QApplication::processEvents();
        for (const ShownText &t : TextsShown(form)) {
            const double contrast = InkContrast(form, t);
            EXPECT_GE(contrast, kLeastContrast)
                << pages[page] << ": \"" << t.text.toStdString() << "\" (" << t.widget->metaObject()->className()
                << " " << t.widget->objectName().toStdString() << ") stands out only " << contrast << ":1";
            checked << t.widget->metaObject()->className();
        }
    }
    // Among them the texts the fallback look lost: the rate and light
    // radios, the level boxes' LINK XY, on every page the tabs and the
    // command buttons.
    EXPECT_GE(checked.count(QStringLiteral("QRadioButton")), 4 + 8);
    EXPECT_GE(checked.count(QStringLiteral("QCheckBox")), 5);
    EXPECT_GE(checked.count(QStringLiteral("hkt::skin::StateButton")), 4 * (4 + 7));
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<SkinCase, int>> &i)
{
    return std::get<0>(i.param).name + (std::get<1>(i.param) == 0 ? "English" : "Chinese");
}

INSTANTIATE_TEST_SUITE_P(SkinAndLanguage, FallbackLook,
                         ::testing::Combine(::testing::ValuesIn(kSkinCases), ::testing::Values(0, 1)), CaseName);
// The style decides colours alone, whatever the language: English only.
INSTANTIATE_TEST_SUITE_P(RandomStyleFile, FallbackLook,
                         ::testing::Combine(::testing::ValuesIn(RandomStyleCases()), ::testing::Values(0)), CaseName);
