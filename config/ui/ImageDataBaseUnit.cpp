#include "config/ui/ImageDataBaseUnit.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include <memory>

namespace hkt::skin {

QString ProgramFolder()
{
    return hkt::platform::ProgramFolder();
}

QString SkinFolderForLanguage(const QString &AProgramFolder, const QString &ALanguageID)
{
    QString base = AProgramFolder;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // Only a plain identifier may name a folder: an empty one would make the
    // images folder itself the skin base, and separators or dots could leave it.
    static const QRegularExpression plainId(QStringLiteral("^[0-9A-Za-z_-]+$"));
    if (plainId.match(ALanguageID).hasMatch()) {
        const QString candidate = ResolvePath(base, QStringLiteral("images/") + ALanguageID);
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return ResolvePath(base, QStringLiteral("images/0409"));
}

} // namespace hkt::skin

TImageDataBase::TImageDataBase() : FBasePath(hkt::skin::ProgramFolder()) {}

TImageDataBase::TImageDataBase(const QString &APath)
{
    SetImageBasePath(APath);
}

void TImageDataBase::SetImageBasePath(const QString &APath)
{
    // An empty base would make pictures relative to whatever the current
    // folder happens to be; the program folder is the only sensible base.
    QString p = APath.isEmpty() ? hkt::skin::ProgramFolder() : APath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    // Spelt in another case than on disk, it is found below its part that
    // exists as spelt; a missing one stays as spelt, so that it is named as
    // it would be.
    p = hkt::skin::ResolveBelowExisting(p);
    FBasePath = p;
    FIMGDB.clear();
    FMissingFolders.clear();
}

const TkwImageData *TImageDataBase::FindCachedImage(const QString &AName) const
{
    for (const TkwImageData &e : FIMGDB) {
        if (e.ImageName == AName)
            return &e;
    }
    return nullptr;
}

QImage TImageDataBase::LoadAndCache(const QString &AName, const QString &AFolder, const QString &ARelative)
{
    // A folder found missing stays missing for this cache, as a picture
    // found stays found: the windows ask for many pictures of each folder,
    // and a missing skin must cost no more than a present one.
    QString asked = QString(AFolder + ARelative).replace(QLatin1Char('\\'), QLatin1Char('/'));
    asked = asked.left(asked.lastIndexOf(QLatin1Char('/')) + 1).toCaseFolded();
    if (FMissingFolders.contains(asked))
        return {};
    const QString path = hkt::skin::ResolvePath(AFolder, ARelative);
    const QFileInfo info(path);
    // A file that does not decode is treated like a missing one: a broken
    // skin file must not stop a window from being built.
    QImage img;
    if (info.isFile()) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        img = reader.read();
    }
    if (img.isNull() || img.width() <= 0 || img.height() <= 0) {
        // A folder that cannot be entered (missing, or not searchable) holds
        // none of the pictures asked from it.
        const QFileInfo folder(info.path());
        if (!folder.isDir() || !folder.isExecutable())
            FMissingFolders.insert(asked);
        hkt::skin::SayUnusableSkinFile(path, "skin picture", "is not a picture", "the built-in look");
        return {};
    }
    FIMGDB.push_back(TkwImageData{AName, path, img});
    return img;
}

bool TImageDataBase::AssignIMAGE(QImage &ATargetImage, const QString &AImageName, const QString &AImageSubPath,
                                 const QString &AImagePath)
{
    if (AImageName == QLatin1String("EMPTY")) {
        ATargetImage = QImage();
        return true;
    }
    if (const TkwImageData *hit = FindCachedImage(AImageName)) {
        ATargetImage = hit->Image;
        return true;
    }
    if (AImageName.isEmpty())
        return false;
    QImage img = !AImagePath.isEmpty() ? LoadAndCache(AImageName, hkt::skin::ResolveBelowExisting(AImagePath), AImageName)
                 : AImageSubPath.isEmpty()
                     ? LoadAndCache(AImageName, FBasePath, AImageName)
                     : LoadAndCache(AImageName, FBasePath, AImageSubPath + QLatin1Char('/') + AImageName);
    if (img.isNull())
        return false;
    ATargetImage = img;
    return true;
}

QImage TImageDataBase::IMAGE(const QString &AImageName, const QString &AImagePath)
{
    if (const TkwImageData *hit = FindCachedImage(AImageName))
        return hit->Image;
    if (AImageName.isEmpty())
        return {};
    return LoadAndCache(AImageName, AImagePath.isEmpty() ? FBasePath : hkt::skin::ResolveBelowExisting(AImagePath),
                        AImageName);
}

TImageDataBase &GlobalImageDataBase()
{
    static const std::unique_ptr<TImageDataBase> instance = [] {
        auto db = std::make_unique<TImageDataBase>();
        // Spelt as installed, so that a missing skin is named as it would be.
        db->SetImageBasePath(hkt::skin::ProgramFolder() + QStringLiteral("images/0409"));
        return db;
    }();
    return *instance;
}
