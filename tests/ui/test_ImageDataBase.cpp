/*
 * Checks the picture cache of a skin. Pictures are loaded from a base folder plus a subfolder,
 * kept under the name they were asked for, and copied into the caller's image. The tests build
 * throwaway skin folders with SkinDir, ask TImageDataBase for pictures, and then look at three
 * things: its cache (IMGDB), its base path, and what it logs through WarningLines. An opendir
 * defined here records, through FoldersListedBy, which folders each lookup lists, so that
 * ResolvePath and a missing skin can be held to listing nothing above their folder.
 */
#include "config/ui/ImageDataBaseUnit.h"

#include "support/WarningLines.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>

// Lets gtest show a QString in a failed check as quoted text instead of raw bytes.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A skin folder with a few solid pictures whose colour tells them apart.
class SkinDir
{
public:
    // The folder is removed with the object. Because root ends in a slash, a relative name is
    // joined to it by plain concatenation.
    SkinDir()
    {
        EXPECT_TRUE(dir.isValid());
        root = dir.path() + QStringLiteral("/");
    }
    // Writes a solid PNG of `size` at `rel` below the root, making its folders first, and returns
    // its full path. The colour is what a test reads back to tell which file was loaded.
    QString put(const QString &rel, QSize size, QColor colour)
    {
        const QString path = root + rel;
        QDir().mkpath(QFileInfo(path).path());
        QImage img(size, QImage::Format_ARGB32);
        img.fill(colour);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    // Writes `bytes` as they are, for files that are broken or empty on purpose. A failed ASSERT
    // here only returns from this function, so the test goes on.
    void putBytes(const QString &rel, const QByteArray &bytes)
    {
        const QString path = root + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
    QString root;
};

// A 3×5 magenta picture put in a target beforehand, so a test can see whether a call left the
// target untouched.
QImage marker()
{
    QImage img(3, 5, QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    return img;
}

} // namespace

// The cache key is the name alone. Once ok-1.png is loaded from buttons, asking for it in controls
// returns the red 10×4 picture, not the blue 7×7 one, even after the file on disk is deleted.
TEST(ImageDataBase, LoadsOnceByNameWhateverFolderLaterRequestsName)
{
    SkinDir s;
    const QString file = s.put(QStringLiteral("buttons/ok-1.png"), {10, 4}, Qt::red);
    s.put(QStringLiteral("controls/ok-1.png"), {7, 7}, Qt::blue);
    TImageDataBase db(s.root);

    QImage a;
    ASSERT_TRUE(db.AssignIMAGE(a, QStringLiteral("ok-1.png"), QStringLiteral("buttons")));
    EXPECT_EQ(a.size(), QSize(10, 4));
    ASSERT_EQ(db.IMGDB().size(), 1u);

    // The file is gone and another folder is named: still the cached picture.
    ASSERT_TRUE(QFile::remove(file));
    QImage b;
    ASSERT_TRUE(db.AssignIMAGE(b, QStringLiteral("ok-1.png"), QStringLiteral("controls")));
    EXPECT_EQ(b.size(), QSize(10, 4));
    EXPECT_EQ(b.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(db.IMGDB().size(), 1u);

    // Targets hold copies: changing one leaves the cache as it was.
    b.fill(Qt::green);
    QImage c;
    // An empty folder also hits the cache by name. b was changed after it was assigned, and c
    // still comes out red.
    db.AssignIMAGE(c, QStringLiteral("ok-1.png"), QString());
    EXPECT_EQ(c.pixelColor(0, 0), QColor(Qt::red));
}

// Keys keep the case they were asked in, while the path on disk is found in any case. The base
// itself is given in another case, with a backslash.
TEST(ImageDataBase, NamesAreCaseSensitiveKeysButFoldersAndFilesResolveAnyCase)
{
    SkinDir s;
    s.put(QStringLiteral("images/0409/buttons/Close-1.png"), {20, 22}, Qt::red);
    // The base and the subfolder are spelt as the windows spell them.
    TImageDataBase db(s.root + QStringLiteral("Images\\0409"));

    QImage a, b;
    // Close-1.png and close-1.png become separate entries, both read from the one file on disk.
    ASSERT_TRUE(db.AssignIMAGE(a, QStringLiteral("Close-1.png"), QStringLiteral("Buttons")));
    ASSERT_TRUE(db.AssignIMAGE(b, QStringLiteral("close-1.png"), QStringLiteral("BUTTONS")));
    EXPECT_EQ(a.size(), QSize(20, 22));
    EXPECT_EQ(b.size(), QSize(20, 22));
    ASSERT_EQ(db.IMGDB().size(), 2u); // two keys for one file
    // The stored path is the spelling found on disk, not the one asked for.
    EXPECT_EQ(db.IMGDB()[0].ImagePath, s.root + QStringLiteral("images/0409/buttons/Close-1.png"));
}

// A fourth argument replaces base and folder. The name is appended to it directly, so it must end
// in a separator; here it is in another case and written with backslashes throughout.
TEST(ImageDataBase, ExplicitPathIsJoinedWithoutSeparatorAndBackslashesWork)
{
    SkinDir s;
    s.put(QStringLiteral("other/pic.png"), {2, 2}, Qt::red);
    TImageDataBase db(s.root + QStringLiteral("nowhere"));
    QImage a;
    ASSERT_TRUE(db.AssignIMAGE(a, QStringLiteral("pic.png"), QStringLiteral("ignored"),
                               QString(s.root + QStringLiteral("OTHER\\")).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    EXPECT_EQ(a.size(), QSize(2, 2));
}

// The name EMPTY stands for no picture. The target becomes a null 0×0 image and the call still
// succeeds, while the file of that name on disk is not used and nothing is cached.
TEST(ImageDataBase, EmptyNameClearsTargetAndNeverTouchesDiskOrCache)
{
    SkinDir s;
    s.put(QStringLiteral("EMPTY"), {4, 4}, Qt::red); // a file by that name is not read
    TImageDataBase db(s.root);
    QImage target = marker();
    EXPECT_TRUE(db.AssignIMAGE(target, QStringLiteral("EMPTY"), QString()));
    EXPECT_TRUE(target.isNull());
    EXPECT_EQ(target.size(), QSize(0, 0));
    EXPECT_TRUE(db.IMGDB().empty());
}

// Each row fails the same way: false, the magenta marker left in place, a null image from IMAGE,
// and nothing cached. An empty name fails here, unlike EMPTY.
TEST(ImageDataBase, MissingOrBrokenPictureLeavesTargetAndAddsNothing)
{
    SkinDir s;
    s.putBytes(QStringLiteral("b/garbage.png"), QByteArray("\x89PNG\r\n\x1a\nthis is not a picture", 29));
    s.putBytes(QStringLiteral("b/zero.png"), QByteArray());
    // A folder named like a picture, which must not be taken for one.
    QDir().mkpath(s.root + QStringLiteral("b/folder.png"));
    TImageDataBase db(s.root);

    const struct { const char *name; } rows[] = {{"missing.png"}, {"garbage.png"}, {"zero.png"}, {"folder.png"}, {""}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        QImage target = marker();
        EXPECT_FALSE(db.AssignIMAGE(target, QString::fromLatin1(r.name), QStringLiteral("b")));
        EXPECT_EQ(target.size(), QSize(3, 5));
        EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::magenta));
        // IMAGE takes a full folder ending in a slash rather than a subfolder of the base.
        EXPECT_TRUE(db.IMAGE(QString::fromLatin1(r.name), s.root + QStringLiteral("b/")).isNull());
    }
    EXPECT_TRUE(db.IMGDB().empty());

    // A missing picture that appears later is found then: misses are not cached.
    s.put(QStringLiteral("b/missing.png"), {6, 6}, Qt::red);
    QImage target;
    EXPECT_TRUE(db.AssignIMAGE(target, QStringLiteral("missing.png"), QStringLiteral("b")));
    EXPECT_EQ(target.size(), QSize(6, 6));
}

// Over two rounds, each cause is logged only once, in the first round. The second round adds no
// lines, a good picture adds none, and two pictures in one missing folder give a single line about
// the folder.
TEST(ImageDataBase, APictureThatCannotBeUsedIsSaidOncePerCauseWhateverAsksForItAgain)
{
    SkinDir s;
    s.putBytes(QStringLiteral("b/garbage.png"), QByteArray("\x89PNG\r\n\x1a\nthis is not a picture", 29));
    s.put(QStringLiteral("b/good.png"), {2, 2}, Qt::red);
    QDir().mkpath(s.root + QStringLiteral("b/folder.png"));
    TImageDataBase db(s.root);
    const QStringList said = hkt::testfixtures::WarningLines([&] {
        for (int round = 0; round < 2; ++round) {
            QImage target;
            // A missing folder takes its pictures with it: one line for all.
            for (const char *name : {"one.png", "two.png"})
                db.AssignIMAGE(target, QString::fromLatin1(name), QStringLiteral("gone/deeper"));
            for (const char *name : {"garbage.png", "missing.png", "folder.png", "good.png"})
                db.AssignIMAGE(target, QString::fromLatin1(name), QStringLiteral("b"));
            // A picture asked for through IMAGE in gone/ adds no line, since that folder has
            // already been reported missing.
            db.IMAGE(QStringLiteral("garbage2.png"), s.root + QStringLiteral("gone/"));
        }
    });
    // Builds an expected line with the root spliced between the cause's head and its rest, so
    // every path in the log is absolute.
    const auto line = [&](const char *what, const char *rest) {
        return QStringLiteral("hkt75: ") + QLatin1String(what) + s.root + QLatin1String(rest)
            + QStringLiteral("; the built-in look is used instead");
    };
    // For gone/deeper the folder named is gone, the first part that is missing.
    EXPECT_EQ(said, (QStringList{line("skin folder ", "gone is missing"),
                                 line("skin picture ", "b/garbage.png is not a picture"),
                                 line("skin picture ", "b/missing.png is missing"),
                                 line("skin picture ", "b/folder.png is a folder")}));
}

// The base always ends in exactly one slash: a trailing backslash becomes one, a trailing slash is
// kept, and no base means the program folder. Changing the base empties the cache, so x.png is
// loaded again, this time from b.
TEST(ImageDataBase, SettingBaseAppendsOneSeparatorAndEmptiesCache)
{
    SkinDir s;
    s.put(QStringLiteral("a/x.png"), {1, 1}, Qt::red);
    s.put(QStringLiteral("b/x.png"), {2, 2}, Qt::blue);
    TImageDataBase db(s.root + QStringLiteral("a"));
    EXPECT_EQ(db.ImageDBPath(), s.root + QStringLiteral("a/"));
    QImage img;
    ASSERT_TRUE(db.AssignIMAGE(img, QStringLiteral("x.png"), QString()));
    EXPECT_EQ(img.size(), QSize(1, 1));

    db.SetImageBasePath(s.root + QStringLiteral("b\\"));
    EXPECT_EQ(db.ImageDBPath(), s.root + QStringLiteral("b/"));
    EXPECT_TRUE(db.IMGDB().empty());
    ASSERT_TRUE(db.AssignIMAGE(img, QStringLiteral("x.png"), QString()));
    EXPECT_EQ(img.size(), QSize(2, 2));

    db.SetImageBasePath(s.root + QStringLiteral("b/"));
    EXPECT_EQ(db.ImageDBPath(), s.root + QStringLiteral("b/"));

    db.SetImageBasePath(QString()); // falls back to the program folder
    EXPECT_EQ(db.ImageDBPath(), hkt::skin::ProgramFolder());
}

// IMAGE with no folder loads from the base and caches the result. Given a folder that does not
// exist, it still returns the cached copy, since the name alone is the key.
TEST(ImageDataBase, ImageReturnsCopyOnHitAndLoadsWithoutSubfolderOnMiss)
{
    SkinDir s;
    s.put(QStringLiteral("top.png"), {3, 3}, Qt::red);
    TImageDataBase db(s.root);
    const QImage a = db.IMAGE(QStringLiteral("top.png"));
    EXPECT_EQ(a.size(), QSize(3, 3));
    EXPECT_EQ(db.IMGDB().size(), 1u);
    const QImage b = db.IMAGE(QStringLiteral("top.png"), QStringLiteral("/nonexistent/"));
    EXPECT_EQ(b.size(), QSize(3, 3));
}

TEST(ImageDataBase, ResolvePathKeepsExactSpellingAndFindsOthers)
{
    SkinDir s;
    QDir().mkpath(s.root + QStringLiteral("Images/0409/Buttons"));
    // Both spellings exist, so the exact one must win over the case-insensitive search. For a
    // spelling that is neither, I (0x49) sorts before i (0x69), so the upper-case folder is the
    // first match.
    QDir().mkpath(s.root + QStringLiteral("images/0409/buttons"));
    using hkt::skin::ResolvePath;
    // The exact spelling wins when both exist.
    EXPECT_EQ(ResolvePath(s.root, QStringLiteral("images\\0409\\buttons")), s.root + QStringLiteral("images/0409/buttons"));
    // A trailing slash in the asked path is kept in the result.
    EXPECT_EQ(ResolvePath(s.root, QStringLiteral("Images/0409/Buttons/")), s.root + QStringLiteral("Images/0409/Buttons/"));
    // A spelling that exists nowhere: the first case-insensitive match in code-point order.
    EXPECT_EQ(ResolvePath(s.root, QStringLiteral("IMAGES/0409/BUTTONS")), s.root + QStringLiteral("Images/0409/Buttons"));
    // What matches nothing is kept as spelt.
    EXPECT_EQ(ResolvePath(s.root, QStringLiteral("images/0804/Buttons/x.png")),
              s.root + QStringLiteral("images/0804/Buttons/x.png"));
}

// Every folder this process lists while a recording runs: Qt lists a folder
// through opendir, which this test program puts in front of the C library's.
namespace {
// Guards g_listings, since opendir may be called from any thread while a recording starts or ends.
QMutex g_listingsMutex;
// Points at the running recording's list. While it is null, opendir records nothing.
std::vector<std::string> *g_listings = nullptr;

// Runs `run` and returns, in call order, each folder opened successfully during it. Recordings run
// one at a time, because the end of any recording sets the pointer back to null.
std::vector<std::string> FoldersListedBy(const std::function<void()> &run)
{
    std::vector<std::string> listed;
    {
        const QMutexLocker lock(&g_listingsMutex);
        g_listings = &listed;
    }
    run();
    const QMutexLocker lock(&g_listingsMutex);
    g_listings = nullptr;
    return listed;
}
} // namespace

// Stands in for the C library's opendir in this whole program. It calls the next opendir after
// this one, and notes the name only when the folder opened and a recording is running.
extern "C" DIR *opendir(const char *name)
{
    using Real = DIR *(*)(const char *);
    // Looked up on the first call only; a function-local static is initialised once, even across
    // threads.
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "opendir"));
    // The real call is made before the lock is taken, so the mutex is never held across
    // file-system work.
    DIR *dir = real(name);
    const QMutexLocker lock(&g_listingsMutex);
    if (dir && g_listings)
        g_listings->push_back(name);
    return dir;
}

// Given sub, which exists only as SUB, ResolvePath does not search for the folder and leaves
// IMAGES as asked. Given SUB/, it finds images below. Resolving a/b/c, none of which exist, lists
// only the folder itself, once.
TEST(ImageDataBase, ResolvePathLooksAtNothingAboveItsFolder)
{
    SkinDir s;
    QDir().mkpath(s.root + QStringLiteral("SUB/images"));
    using hkt::skin::ResolvePath;
    // The folder is taken as spelt, only what is below it is found in another case.
    EXPECT_EQ(ResolvePath(s.root + QStringLiteral("sub"), QStringLiteral("IMAGES")), s.root + QStringLiteral("sub/IMAGES"));
    EXPECT_EQ(ResolvePath(s.root + QStringLiteral("SUB/"), QStringLiteral("IMAGES")), s.root + QStringLiteral("SUB/images"));
    const auto listed = FoldersListedBy([&] { ResolvePath(s.root + QStringLiteral("SUB/images"), QStringLiteral("a/b/c")); });
    EXPECT_EQ(listed, std::vector<std::string>{(s.root + QStringLiteral("SUB/images")).toStdString()});
}

// The skin of a program installed some folders deep, its pictures asked for as
// the windows ask (some in another case than the folder's), with its images
// folder there and then gone: the missing skin lists no more folders than the
// present one, and none above the program's folder (a lookup that walked up
// from the root for each picture made the window's start take seconds).
TEST(ImageDataBase, AMissingSkinListsNoMoreFoldersThanAPresentOneAndNoneAboveTheProgram)
{
    // Builds 48 pictures, twelve in each of four folders, and loads them all twice: once with the
    // images folder present and once after it is removed.
    SkinDir s;
    const QString program = s.root + QStringLiteral("usr/lib/hkt75/");
    const char *const folders[] = {"background", "buttons", "controls", "icons"};
    const auto name = [](const char *folder, int i) { return QStringLiteral("%1-%2.png").arg(QLatin1String(folder)).arg(i); };
    for (const char *folder : folders)
        for (int i = 0; i < 12; ++i)
            s.put(QStringLiteral("usr/lib/hkt75/images/0409/%1/").arg(QLatin1String(folder)) + name(folder, i), {2, 2},
                  Qt::red);
    const auto load = [&] {
        // A fresh cache on each pass, so nothing found in the first pass is reused in the second.
        TImageDataBase db(hkt::skin::SkinFolderForLanguage(program, QStringLiteral("0409")));
        int found = 0;
        for (const char *folder : folders)
            for (int i = 0; i < 12; ++i) {
                // Half the button pictures asked for as "Buttons".
                const bool capital = i % 2 == 0 && QLatin1String(folder) == QLatin1String("buttons");
                QImage img;
                // Each picture found adds 1: 4 × 12 = 48 when the images are present, 0 when they
                // are missing.
                found += db.AssignIMAGE(img, name(folder, i), capital ? QStringLiteral("Buttons") : QString::fromLatin1(folder));
            }
        return found;
    };
    int found = -1;
    const auto present = FoldersListedBy([&] { found = load(); });
    EXPECT_EQ(found, 48);
    ASSERT_TRUE(QDir(program + QStringLiteral("images")).removeRecursively());
    const auto missing = FoldersListedBy([&] { found = load(); });
    EXPECT_EQ(found, 0);
    EXPECT_LE(missing.size(), present.size()) << "present " << present.size() << ", missing " << missing.size();
    // A folder is at or below the program's when, with a slash appended, it begins with the
    // program path, which ends in one. The appended slash lets the program folder itself pass.
    for (const auto &listed : {present, missing})
        for (const std::string &folder : listed)
            EXPECT_EQ((folder + '/').rfind(program.toStdString(), 0), 0u) << folder << " is above the program's folder";
}

// Each language id picks images/<id> when that is a folder, in whatever case. Otherwise the 0409
// folder is used, as spelt on disk (Images here): for an empty id, for an id that names a file,
// and for an id with .. or a slash. 0804/ falls back even though that folder exists.
TEST(ImageDataBase, SkinFolderPerLanguageFallsBackTo0409)
{
    SkinDir s;
    QDir().mkpath(s.root + QStringLiteral("Images/0409"));
    QDir().mkpath(s.root + QStringLiteral("images/0804"));
    QFile(s.root + QStringLiteral("images/0404")).open(QIODevice::WriteOnly); // a file, not a folder
    using hkt::skin::SkinFolderForLanguage;
    const struct { const char *id; const char *folder; } rows[] = {
        {"0804", "images/0804"}, {"0409", "Images/0409"}, {"0404", "Images/0409"}, {"0411", "Images/0409"},
        {"", "Images/0409"},     {"../0804", "Images/0409"}, {"0804/", "Images/0409"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(SkinFolderForLanguage(s.root, QString::fromLatin1(r.id)), s.root + QString::fromLatin1(r.folder));
    }
}

// The shared cache starts at the program folder's images/0409/ and is the same object on every
// call.
TEST(ImageDataBase, GlobalCacheStartsAtProgramFolderImages0409)
{
    EXPECT_EQ(GlobalImageDataBase().ImageDBPath(), hkt::skin::ProgramFolder() + QStringLiteral("images/0409/"));
    EXPECT_EQ(&GlobalImageDataBase(), &GlobalImageDataBase());
}
