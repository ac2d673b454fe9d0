/*
 * Checks the IniFile reader against Windows-style settings rules: sections and keys are matched
 * without regard to case, the first match wins, values keep their inner characters but lose outer
 * blanks and matching quotes, and line endings and a UTF-8 or UTF-16LE mark are recognised.
 * Content comes either from bytes through FromBytes or from a path. Content that is not INI text
 * is refused whole, so every lookup then returns the caller's default. A path that exists but
 * cannot be used is warned about once per process, while a plain missing file gives defaults
 * silently.
 */
#include "platform/IniFile.h"

#include "support/WarningLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using hkt::platform::IniFile;
using hkt::testfixtures::WarningLines;

namespace {

// Each case reads one key with the default "DEF", so an expected "DEF" means the lookup found
// nothing.
struct ReadCase {
    const char *name;
    QByteArray content;
    const char *section;
    const char *key;
    const char *expected;   // with default "DEF"
};

TEST(IniFile, WindowsRules)
{
    // In "first section wins", [s] and [S] both match "s"; only the first is searched, and it
    // lacks k, so the later k=later is never seen and DEF comes back. The UTF-16 literals pass
    // their byte count because the embedded NULs would otherwise end the array early. A key above
    // every section header belongs to no section.
    const ReadCase cases[] = {
        {"plain", "[options]\nProfileRegFolder=MyKey\n", "options", "ProfileRegFolder", "MyKey"},
        {"section case", "[OPTIONS]\nkey=v\n", "options", "key", "v"},
        {"key case", "[options]\nPROFILEREGFOLDER=x\n", "Options", "profileRegFolder", "x"},
        {"first key wins", "[s]\nk=first\nk=second\n", "s", "k", "first"},
        {"first key wins any case", "[s]\nK=first\nk=second\n", "s", "k", "first"},
        {"first section wins", "[s]\na=1\n[S]\nk=later\n", "s", "k", "DEF"},
        {"backslash and ampersand intact", "[IncludeHIDDeviceList]\nid1=HID\\VID_1234&PID_5678\n",
         "IncludeHIDDeviceList", "id1", "HID\\VID_1234&PID_5678"},
        {"percent and comma intact", "[s]\nk=a%20b,c;d\n", "s", "k", "a%20b,c;d"},
        {"blanks trimmed", "[s]\n  k  =  v w  \n", "s", "k", "v w"},
        {"quotes stripped", "[s]\nk=\" v \"\n", "s", "k", " v "},
        {"single quotes stripped", "[s]\nk='v'\n", "s", "k", "v"},
        {"unmatched quote kept", "[s]\nk=\"v\n", "s", "k", "\"v"},
        {"empty value", "[s]\nk=\n", "s", "k", ""},
        {"equals in value", "[s]\nk=a=b\n", "s", "k", "a=b"},
        {"comment line", "[s]\n;k=x\nk=y\n", "s", "k", "y"},
        {"missing key", "[s]\nother=1\n", "s", "k", "DEF"},
        {"missing section", "[t]\nk=1\n", "s", "k", "DEF"},
        {"key before any section", "k=1\n[s]\n", "s", "k", "DEF"},
        {"CRLF", "[s]\r\nk=v\r\n", "s", "k", "v"},
        {"CR only", "[s]\rk=v\r", "s", "k", "v"},
        {"UTF-8 BOM", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
        {"UTF-8 text", "[s]\nk=Gr\xC3\xBC\xC3\x9F" "e\n", "s", "k", "Gr\u00FC\u00DF" "e"},
        {"UTF-16LE BOM", QByteArray("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0v\0", 18), "s", "k", "v"},
        {"section name blanks", "[ s ]\nk=v\n", "s", "k", "v"},
        {"no closing bracket", "[s\nk=v\n", "s", "k", "v"},
        {"last line without newline", "[s]\nk=v", "s", "k", "v"},
    };
    for (const ReadCase &c : cases) {
        const IniFile ini = IniFile::FromBytes(c.content);
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("DEF")),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST(IniFile, Integers)
{
    struct Case { const char *value; int expected; };
    // "0x", "0X" and "$" mark hex and outer blanks are trimmed; any other text gives the default
    // -99. "$FFFFFFFF" fits 32 bits and reads as signed -1, whereas decimal "99999999999"
    // overflows int and is refused. Signs with "+" or a gap, and "$0x10" with two prefixes, are
    // refused as well.
    const Case cases[] = {
        {"0x1", 1}, {"$10", 16}, {"0X1f", 31}, {"12", 12}, {" 7 ", 7}, {"-3", -3}, {"yes", -99},
        {"", -99}, {"0x", -99}, {"1.5", -99}, {"12abc", -99}, {"99999999999", -99}, {"$FFFFFFFF", -1},
        {"+5", -99}, {"- 5", -99}, {"$0x10", -99},
    };
    for (const Case &c : cases) {
        // The file writes NoLogo but the lookup asks for nologo, so each case also checks that key
        // case is ignored.
        const IniFile ini = IniFile::FromBytes(QByteArray("[OtherConfig]\nNoLogo=") + c.value + "\n");
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("OtherConfig"), QStringLiteral("nologo"), -99), c.expected) << c.value;
    }
}

TEST(IniFile, SectionKeysAndValuesInFileOrder)
{
    // "BAD" has no '=' and is skipped, and the repeated 0804 is listed once, so three keys come
    // back in file order. The duplicate's value is dropped, which keeps help.pdf first. 0409 has
    // an empty value, yet ValueExists still reports it.
    const IniFile ini = IniFile::FromBytes("[HelpLinks]\n0804=help.pdf\n0409=\n0404=b\n0804=dup\nBAD\n[other]\nx=1\n");
    EXPECT_EQ(ini.SectionKeys(QStringLiteral("helplinks")),
              (QStringList{QStringLiteral("0804"), QStringLiteral("0409"), QStringLiteral("0404")}));
    const auto values = ini.SectionValues(QStringLiteral("HELPLINKS"));
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0], qMakePair(QStringLiteral("0804"), QStringLiteral("help.pdf")));
    EXPECT_EQ(values[1], qMakePair(QStringLiteral("0409"), QString()));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Other")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("none")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("helplinks"), QStringLiteral("0409")));
    EXPECT_TRUE(ini.SectionKeys(QStringLiteral("none")).isEmpty());
}

TEST(IniFile, ContentThatIsNoIniTextIsRefusedWhole)
{
    // A refused content is not partly used: in "NUL bytes" the valid [s] k=v lines come first, yet
    // the whole is dropped. Empty or comment-only text counts as loaded, while text lines with no
    // section header do not.
    const struct {
        const char *name;
        QByteArray content;
        bool loaded;
    } cases[] = {
        {"NUL bytes", QByteArray("[s]\nk=v\n\0\x01\x02", 11), false},
        {"UTF-16 without its mark", QByteArray("[\0s\0]\0\n\0k\0=\0v\0", 14), false},
        {"lines but no section", "k=v\nsome words\n", false},
        {"empty", "", true},
        {"blank lines and comments only", "\n  \n; nothing here\r\n", true},
        {"UTF-16LE with its mark", QByteArray("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0", 16), true},
        {"a section without keys", "[s]\n", true},
    };
    for (const auto &c : cases) {
        const IniFile ini = IniFile::FromBytes(c.content);
        EXPECT_EQ(ini.IsLoaded(), c.loaded) << c.name;
        // "v" is expected only from loaded content that holds a k line, so the keyless "[s]\n"
        // case reads DEF even though it is loaded.
        EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("DEF")),
                  QLatin1String(c.loaded && c.content.contains('k') ? "v" : "DEF"))
            << c.name;
    }
}

// Six paths are read three times over. Only the four that exist but cannot be used are warned
// about, each once and in the order first met, with the dangling link among them. good.ini and the
// absent none.ini say nothing.
TEST(IniFile, AFileThatIsThereButCannotBeUsedIsSaidOncePerProcessNamingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString binary = write("binary.ini", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
    const QString words = write("words.ini", "just some words\n");
    const QString good = write("good.ini", "[s]\nk=v\n");
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.ini")), link));
    const auto line = [](const QString &path, const char *problem) {
        return QStringLiteral("hkt75: ") + path + QLatin1Char(' ') + QLatin1String(problem)
            + QStringLiteral("; the default settings are used instead");
    };
    const QStringList said = WarningLines([&] {
        for (int round = 0; round < 3; ++round)
            for (const QString &path : {folder, binary, words, good, link, dir.filePath(QStringLiteral("none.ini"))})
                (void)IniFile(path);
    });
    EXPECT_EQ(said, (QStringList{line(folder, "is a folder, not a settings file"),
                                 line(binary, "holds binary data, not settings text"),
                                 line(words, "holds no [section] line, not settings text"),
                                 line(link, "is a link to a file that does not exist")}));
}

TEST(IniFile, FilesThatCannotBeReadGiveDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto def = [](const IniFile &ini) {
        return ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("DEF"));
    };

    const IniFile missing(dir.filePath(QStringLiteral("none.ini")));
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(def(missing), QStringLiteral("DEF"));

    // An empty path is not loaded either.
    EXPECT_FALSE(IniFile(dir.path()).IsLoaded());   // a folder
    EXPECT_FALSE(IniFile(QString()).IsLoaded());

    // A FIFO must not block the reader.
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(IniFile(fifo).IsLoaded());

    const QString big = dir.filePath(QStringLiteral("big.ini"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[s]\nk=v\n");
        // The file is kMaxFileSize plus the 8 bytes of valid lines, so it is over the limit and is
        // refused even though it starts as good settings text.
        f.write(QByteArray(IniFile::kMaxFileSize, ' '));
    }
    EXPECT_FALSE(IniFile(big).IsLoaded());
    EXPECT_EQ(def(IniFile(big)), QStringLiteral("DEF"));

    const QString good = dir.filePath(QStringLiteral("config.ini"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file on disk uses upper-case names and CRLF line ends, while the lookup in def asks
        // for lower-case s and k.
        f.write("[S]\r\nK=v\r\n");
    }
    const IniFile ini(good);
    EXPECT_TRUE(ini.IsLoaded());
    EXPECT_EQ(def(ini), QStringLiteral("v"));
}

} // namespace
