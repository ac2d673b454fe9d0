// Boxes of the real HKT75 on a private X server, read on the screen in every
// display language: the warning that another program holds the mouse (while
// `flock` holds the user's device transfer lock), for the read at the start
// and for the write of APPLY, and the warning that the folders for profiles
// and macros cannot be made. Every line of their text is on the screen,
// whole, in the display language.
#include "ConfigEndToEndFixture.h"

#include "config/app/DeviceWriteGuard.h"
#include "config/ui/ImageDataBaseUnit.h"
#include "config/ui/kwLanguage.h"
#include "config/ui/showdialog.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace hkt::testapp;

namespace {

constexpr QSize kBoxSize(478, 292);
// Where a box's text can stand: right of the sign, under the title, over the
// buttons (box coordinates).
const QRect kTextArea(121, 70, 345, 137);
// The text colour the style file gives the boxes' texts.
constexpr QRgb kTextColour = 0xFFC9D0D9;

// A line of text as the eye finds it: a run of rows holding light pixels.
struct TextLine
{
    int top = 0, height = 0, left = 0, right = 0;
};

bool IsInk(QRgb c)
{
    return std::min({qRed(c), qGreen(c), qBlue(c)}) > 110;
}

std::vector<TextLine> TextLines(const QImage &image)
{
    std::vector<TextLine> lines;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (IsInk(image.pixel(x, y))) {
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left < 0) {
            inLine = false;
            continue;
        }
        if (!inLine)
            lines.push_back({y, 0, left, right});
        inLine = true;
        TextLine &line = lines.back();
        line.height = y - line.top + 1;
        line.left = std::min(line.left, left);
        line.right = std::max(line.right, right);
    }
    return lines;
}

std::string Describe(const std::vector<TextLine> &lines)
{
    std::ostringstream out;
    for (const TextLine &l : lines)
        out << "[y " << l.top << " h " << l.height << " x " << l.left << ".." << l.right << "] ";
    return out.str();
}

// The same lines, each whole: as many, of the same heights and widths, at
// the same distances (a pixel of antialiasing either way).
bool SameLines(const std::vector<TextLine> &shown, const std::vector<TextLine> &whole)
{
    if (shown.size() != whole.size() || shown.empty())
        return false;
    const auto near = [](int a, int b, int by) { return std::abs(a - b) <= by; };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const TextLine &s = shown[i], &w = whole[i];
        if (!near(s.height, w.height, 1) || !near(s.right - s.left, w.right - w.left, 2) ||
            !near(s.top - shown[0].top, w.top - whole[0].top, 1) ||
            !near(s.left - shown[0].left, w.left - whole[0].left, 2))
            return false;
    }
    return true;
}

// The parameter: the display language's position in the language file.
class BoxTextEndToEnd : public ConfigEndToEnd, public ::testing::WithParamInterface<int> {
protected:
    // The lines of `source` drawn whole, as the box lays its text out (its
    // font and width, in the display language), on the box's ground.
    std::vector<TextLine> WholeTextLines(const char *source, QRgb ground)
    {
        TkwLanguage language(nullptr, kBin);
        EXPECT_GT(language.Resources().size(), GetParam());
        language.SetLang(language.Resources().value(GetParam()).ID);
        qApp->setStyleSheet(hkt::skin::LoadStyleFile(kBin));
        TFrmDialog box;
        box.LabelText->setSourceText(hkt::skin::TranslateText(QString::fromLatin1(source)));
        box.show();
        QApplication::processEvents();
        const QLabel &label = *box.LabelText;
        QImage whole(label.width(), 600, QImage::Format_RGB32);
        whole.fill(ground);
        {
            QPainter p(&whole);
            p.setFont(label.font());
            p.setPen(QColor::fromRgba(kTextColour));
            p.drawText(whole.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label.text());
        }
        box.hide();
        language.SetLang(QStringLiteral("en"));
        qApp->setStyleSheet(QString());
        return TextLines(whole);
    }

    // The box's text area as the screen shows it.
    QImage TextAreaShown(std::uint32_t box)
    {
        const std::vector<std::uint32_t> pixels = m_probe->Pixels(box, kTextArea);
        if (pixels.size() != std::size_t(kTextArea.width()) * std::size_t(kTextArea.height()))
            return {};
        QImage image(kTextArea.size(), QImage::Format_RGB32);
        const std::size_t width = std::size_t(kTextArea.width());
        for (int y = 0; y < kTextArea.height(); ++y)
            for (int x = 0; x < kTextArea.width(); ++x)
                image.setPixel(x, y, 0xFF000000 | pixels[std::size_t(y) * width + std::size_t(x)]);
        return image;
    }

    // The box shows `source` whole (waiting for it to be drawn).
    void ExpectWholeText(std::uint32_t box, const char *source, const QString &shot)
    {
        std::vector<TextLine> whole, shown;
        const bool same = hkt::testfixtures::WaitFor([&] {
            const QImage area = TextAreaShown(box);
            if (area.isNull())
                return false;
            if (whole.empty())
                whole = WholeTextLines(source, area.pixel(0, 0));
            shown = TextLines(area);
            return SameLines(shown, whole);
        }, 20000, 200);
        Shot(shot);
        EXPECT_TRUE(same) << "shown: " << Describe(shown) << "\nwhole: " << Describe(whole);
    }
};

class MouseHeldWarningEndToEnd : public BoxTextEndToEnd {
protected:
    void TearDown() override
    {
        if (m_holder.state() != QProcess::NotRunning) {
            m_holder.kill();
            m_holder.waitForFinished(5000);
        }
        BoxTextEndToEnd::TearDown();
    }

    // Another program takes the lock on the programs' runtime folder, as
    // `flock -x "$XDG_RUNTIME_DIR/hkt75" sleep` does, and keeps it.
    void HoldTheMouse()
    {
        const QString folder = Runtime() + QStringLiteral("/hkt75");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_holder.setProcessEnvironment(m_env);
        m_holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), folder, QStringLiteral("sleep"),
                                                 QStringLiteral("600")});
        ASSERT_TRUE(m_holder.waitForStarted(10000));
        const auto held = [&] {
            const int fd = ::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(fd);
            return taken;
        };
        ASSERT_TRUE(hkt::testfixtures::WaitFor(held, 10000));
    }

    QProcess m_holder;
};

class FoldersWarningEndToEnd : public BoxTextEndToEnd {};

std::string LanguageOf(const ::testing::TestParamInfo<int> &i)
{
    return i.param == 0 ? "English" : i.param == 1 ? "SimplifiedChinese" : "TraditionalChinese";
}

} // namespace

TEST_P(MouseHeldWarningEndToEnd, TheWarningShowsItsWholeTextAfterTheStartAndAfterApply)
{
    ASSERT_NO_FATAL_FAILURE(HoldTheMouse());
    StartConfigOnFirstProfile(GetParam());
    ASSERT_FALSE(HasFailure());
    const QString tag = QStringLiteral("held-warning-%1").arg(GetParam());

    const std::uint32_t box = AwaitNewWindow(0, kBoxSize);
    ASSERT_NE(box, 0u) << "no warning box";
    ExpectWholeText(box, kMouseHeldElsewhereReadText, tag + QStringLiteral("-read"));

    // APPLY writes without the lock too: the box, still open, says so.
    ASSERT_TRUE(ClickApply());
    ExpectWholeText(box, kMouseHeldElsewhereText, tag + QStringLiteral("-written"));
}

INSTANTIATE_TEST_SUITE_P(Languages, MouseHeldWarningEndToEnd, ::testing::Values(0, 1, 2), LanguageOf);

// A start where no folder for profiles and macros can be made (a file stands
// where the documents folder goes): the box says so in the stored language,
// whole, once the window is on the screen and centred on it.
TEST_P(FoldersWarningEndToEnd, TheBoxSpeaksTheStoredLanguageWholeAndCentredOnTheWindow)
{
    {
        auto dm = DataModule();
        dm->FAllProfileSettingInfo.CurrentLanguage = std::uint8_t(GetParam());
        ASSERT_TRUE(dm->SaveBackAllProfileSettingInfo());
    }
    const QString documents = m_session.Home() + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir(documents).removeRecursively());
    QFile blocker(documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Start(kBin + "/HKT75");

    const std::uint32_t box = AwaitNewWindow(0, kBoxSize);
    ASSERT_NE(box, 0u) << "no warning box";
    ExpectWholeText(box, "THE FOLDERS FOR PROFILES AND MACROS CANNOT BE CREATED, THEY WILL NOT BE SAVED THERE!",
                    QStringLiteral("folders-warning-%1").arg(GetParam()));
    const QString main = MainWindow();
    ASSERT_FALSE(main.isEmpty()) << "the window does not show beside its box";
    QRect boxAt, mainAt;
    for (const auto &w : Shown()) {
        if (w.id == box)
            boxAt = w.geometry;
        if (w.id == main.toUInt())
            mainAt = w.geometry;
    }
    // Within the half pixel that an odd size leaves either way.
    const QPointF off = QRectF(boxAt).center() - QRectF(mainAt).center();
    EXPECT_TRUE(!boxAt.isEmpty() && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1)
        << "the box stands off the window's centre by " << off.x() << ", " << off.y();
}

INSTANTIATE_TEST_SUITE_P(Languages, FoldersWarningEndToEnd, ::testing::Values(0, 1, 2), LanguageOf);
