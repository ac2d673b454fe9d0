// SAVE AS on the real HKT75, in English and in Chinese, where a user's choice
// cannot be saved as it is: over a file that is there the suite's question
// asks first (Escape brings the file dialog back and keeps the file, OK
// replaces it), and into a folder that is not there the suite's message says
// so and the file dialog comes back for another choice. The question and the
// message are the suite's own: their buttons in the middle, and no black rim
// around their rounded panel on this desktop without a compositor (what the
// window shows under the rim is the window behind). With HKT75_SHOT_DIR set,
// the screen with each dialog is saved there for a person to look at.
#include "ConfigEndToEndFixture.h"

#include <QFile>
#include <QFileInfo>

using hkt::testfixtures::WaitFor;

namespace {

constexpr QPoint kSaveAs(752, 602);
constexpr QSize kMessage(478, 292);

class ConfigSaveAsEndToEnd : public hkt::testapp::ConfigEndToEndInLanguage {
protected:
    // Replaces whatever the file dialog's name box holds with `name`, then
    // saves.
    bool TypeIntoDialog(std::uint32_t dialog, const QString &name)
    {
        const QString id = QString::number(dialog);
        return XDo({QStringLiteral("windowfocus"), id}) && XDo({QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
               XDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), name}) &&
               XDo({QStringLiteral("key"), QStringLiteral("Return")});
    }
    bool Key(std::uint32_t window, const char *key)
    {
        return XDo({QStringLiteral("windowfocus"), QString::number(window)}) &&
               XDo({QStringLiteral("key"), QString::fromLatin1(key)});
    }
    // The one shown window besides the main window, once it is the only
    // one and of `size` (any size but the message's when empty).
    std::uint32_t AwaitOnlyDialog(QSize size = QSize())
    {
        std::uint32_t id = 0;
        WaitFor([&] {
            const auto shown = Shown();
            id = 0;
            if (shown.size() != 2)
                return false;
            for (const auto &w : shown)
                if (w.geometry.size() != QSize(801, 638) &&
                    (size.isEmpty() ? w.geometry.size() != kMessage : w.geometry.size() == size))
                    id = w.id;
            return id != 0;
        }, 20000);
        return id;
    }
    QRect Geometry(std::uint32_t id)
    {
        for (const auto &w : Shown())
            if (w.id == id)
                return w.geometry;
        return {};
    }
};

// The size of the file at `path`; -1 when it is not there.
qint64 SizeOf(const QString &path)
{
    const QFileInfo f(path);
    return f.exists() ? f.size() : -1;
}

constexpr qint64 kProfileSize = qint64(PROFILE_RECORD_SIZE);
const QByteArray kOld = "old content";

} // namespace

TEST_P(ConfigSaveAsEndToEnd, ReplacingAsksFirstAndAMissingFolderIsSaidAndChosenAgain)
{
    const QString tag = LanguageTag();
    const QString main = StartInLanguage();
    ASSERT_FALSE(main.isEmpty());
    QProcess &config = *m_procs.back();
    const std::uint32_t mainId = main.toUInt();
    const QRect mainRect = Shown().front().geometry;

    const QString folder = DataModule()->GetPersonalDocumentProfilePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString mine = folder + QStringLiteral("mine.pfd");
    {
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kOld);
    }

    // SAVE AS onto mine.pfd: the question, not a replaced file.
    ASSERT_TRUE(ClickAt(main, kSaveAs.x(), kSaveAs.y()));
    std::uint32_t fileDialog = AwaitOnlyDialog();
    ASSERT_NE(fileDialog, 0u) << "SAVE AS opened no dialog";
    // What the window shows where the question's rim and corners will be.
    const QRect questionRect(mainRect.center() - QPoint(kMessage.width() / 2, kMessage.height() / 2), kMessage);
    const QRect rim(questionRect.left() + 1 - mainRect.left(), questionRect.top() + 40 - mainRect.top(), 3, 100);
    const QRect corner(questionRect.left() + 5 - mainRect.left(), questionRect.top() + 5 - mainRect.top(), 2, 2);
    ASSERT_TRUE(TypeIntoDialog(fileDialog, QStringLiteral("mine")));
    const std::uint32_t question = AwaitOnlyDialog(kMessage);
    ASSERT_NE(question, 0u) << "no question before replacing mine.pfd";
    EXPECT_EQ(Geometry(question), questionRect) << "centred on the window";
    Shot(QStringLiteral("save-as-replace-question-") + tag);
    EXPECT_EQ(SizeOf(mine), kOld.size());

    // Escape: the file stays, the file dialog is back with the name.
    ASSERT_TRUE(Key(question, "Escape"));
    fileDialog = AwaitOnlyDialog();
    ASSERT_NE(fileDialog, 0u) << "the file dialog did not come back";
    EXPECT_EQ(SizeOf(mine), kOld.size());

    // Again, and OK: replaced by the profile.
    ASSERT_TRUE(TypeIntoDialog(fileDialog, QStringLiteral("mine.pfd")));
    ASSERT_NE(AwaitOnlyDialog(kMessage), 0u) << "no question the second time";
    const std::uint32_t again = AwaitOnlyDialog(kMessage);
    ASSERT_TRUE(Key(again, "Return"));
    EXPECT_TRUE(WaitFor([&] { return SizeOf(mine) == kProfileSize; }, 20000));
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 1; }, 10000));
    // The window as it shows alone, for the rim's check below.
    const QByteArray rimAlone = m_probe->Look(mainId, rim);
    const QByteArray cornerAlone = m_probe->Look(mainId, corner);
    ASSERT_FALSE(rimAlone.isEmpty());

    // SAVE AS into a folder that is not there: the message, then the file
    // dialog again, where a good name saves.
    ASSERT_TRUE(ClickAt(main, kSaveAs.x(), kSaveAs.y()));
    fileDialog = AwaitOnlyDialog();
    ASSERT_NE(fileDialog, 0u);
    ASSERT_TRUE(TypeIntoDialog(fileDialog, QStringLiteral("nosuch/other")));
    const std::uint32_t message = AwaitOnlyDialog(kMessage);
    ASSERT_NE(message, 0u) << "no message for a folder that is not there";
    Shot(QStringLiteral("save-as-no-folder-") + tag);
    // No black rim: under the message's rim and its rounded corner the
    // window behind shows, as it did alone (once the message has drawn: a
    // window the server maps shows whatever it likes until then).
    EXPECT_TRUE(WaitFor([&] { return m_probe->Look(mainId, rim) == rimAlone; }, 5000))
        << "a rim around the message's panel";
    EXPECT_TRUE(WaitFor([&] { return m_probe->Look(mainId, corner) == cornerAlone; }, 5000))
        << "a corner around the message's panel";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("nosuch")));
    ASSERT_TRUE(Key(message, "Return"));
    fileDialog = AwaitOnlyDialog();
    ASSERT_NE(fileDialog, 0u) << "the file dialog did not come back after the message";
    ASSERT_TRUE(TypeIntoDialog(fileDialog, QStringLiteral("other")));
    EXPECT_TRUE(WaitFor([&] { return SizeOf(folder + QStringLiteral("other.pfd")) == kProfileSize; }, 20000));
    EXPECT_TRUE(WaitFor([&] { return Shown().size() == 1; }, 10000));
    EXPECT_EQ(config.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Languages, ConfigSaveAsEndToEnd, ::testing::Values(0, 1), hkt::testapp::LanguageName);
