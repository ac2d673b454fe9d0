#include "config/ui/kwSkinPath.h"

#include "platform/SaidLines.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <tuple>
#include <utility>
#include <vector>

namespace hkt::skin {

namespace {

// One resolution: the folders listed so far, each listed at most once.
class Resolver {
public:
    explicit Resolver(const QStringList &parts) : m_parts(parts), m_reached(parts.size() + 1) {}

    // Depth-first over the spellings of part `i` in folder `cur` (ending in
    // '/', or empty for the current folder), so "images/0409" is found below
    // "Images" when a lower-case "images" folder also exists but lacks
    // "0409". The first path reaching each depth is kept: the longest part
    // that exists when the whole does not.
    bool From(const QString &cur, qsizetype i)
    {
        if (m_reached[i].isNull())
            m_reached[i] = cur;
        if (i == m_parts.size())
            return true;
        const QString &part = m_parts[i];
        // The exact spelling first: a path that exists as spelt is never listed.
        if (QFileInfo::exists(cur + part) && From(cur + part + QLatin1Char('/'), i + 1))
            return true;
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
        for (const QString &e : Entries(cur)) {
            if (e != part && e.compare(part, Qt::CaseInsensitive) == 0 && From(cur + e + QLatin1Char('/'), i + 1))
                return true;
        }
        return false;
    }
    // The deepest depth reached and the path that reached it.
    std::pair<qsizetype, QString> Deepest() const
    {
        for (qsizetype i = m_parts.size(); i > 0; --i)
            if (!m_reached[i].isNull())
                return {i, m_reached[i]};
        return {0, m_reached[0]};
    }

private:
    // The names in folder `cur`, in code-point order; a folder that cannot be
    // listed has none.
    const QStringList &Entries(const QString &cur)
    {
        auto it = m_listed.find(cur);
        if (it == m_listed.end()) {
            const QDir dir(cur.isEmpty() ? QStringLiteral(".") : cur);
            it = m_listed.insert(
                cur, dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name));
        }
        return *it;
    }

    const QStringList &m_parts;
    std::vector<QString> m_reached;
    QHash<QString, QStringList> m_listed;
};

} // namespace

QString ResolvePath(const QString &AFolder, const QString &ARelative)
{
    QString folder = AFolder;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString relative = ARelative;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool trailing = (relative.isEmpty() ? folder : relative).endsWith(QLatin1Char('/'));
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    QString cur;
    Resolver resolver(parts);
    if (resolver.From(folder, 0)) {
        cur = resolver.Deepest().second;
    } else {
        // Nothing exists under any spelling: the longest part that does,
        // and the rest as spelt, so the result still names the intended place.
        qsizetype n = 0;
        std::tie(n, cur) = resolver.Deepest();
        for (qsizetype i = n; i < parts.size(); ++i)
            cur += parts[i] + QLatin1Char('/');
    }
    if (!trailing && cur.size() > 1)
        cur.chop(1);
    return cur;
}

QString ResolveBelowExisting(const QString &APath)
{
    QString path = APath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    // Up to the first folder that exists as spelt; the rest below it.
    qsizetype cut = path.size() - (path.endsWith(QLatin1Char('/')) ? 1 : 0);
    while ((cut = path.lastIndexOf(QLatin1Char('/'), cut - 1)) > 0)
        if (QFileInfo::exists(path.left(cut)))
            break;
    if (cut < 0)
        return ResolvePath(QString(), path);
    return ResolvePath(path.left(cut + 1), path.mid(cut + 1));
}

void SayUnusableSkinFile(const QString &path, const char *what, const char *content, const char *instead)
{
    const QString file = QDir::cleanPath(path);
    // Up from the file to the last part whose folder can be entered.
    QString cause = file;
    for (QString up = QFileInfo(cause).path(); up != cause; up = QFileInfo(cause).path()) {
        const QFileInfo folder(up);
        if (folder.isDir() && folder.isExecutable())
            break;
        cause = up;
    }
    const QFileInfo info(cause);
    QString problem;
    if (!info.exists())
        problem = info.isSymLink() ? QStringLiteral("is a link to nothing") : QStringLiteral("is missing");
    else if (cause != file)
        problem = info.isDir() ? QStringLiteral("cannot be read") : QStringLiteral("is not a folder");
    else if (info.isDir())
        problem = QStringLiteral("is a folder");
    else if (!info.isReadable())
        problem = QStringLiteral("cannot be read");
    else
        problem = QString::fromUtf8(content);

    // The windows spell one folder in more ways than one ("Buttons",
    // "buttons"), all found by ResolvePath: one place, one line.
    static QMutex mutex;
    static QSet<QString> said;
    const QMutexLocker lock(&mutex);
    const QString key = cause.toCaseFolded();
    if (said.contains(key))
        return;
    said.insert(key);
    const QString line =
        cause == file
            ? QStringLiteral("hkt75: %1 %2 %3; %4 is used instead")
                  .arg(QString::fromUtf8(what), cause, problem, QString::fromUtf8(instead))
            : QStringLiteral("hkt75: skin folder %1 %2; the built-in look is used instead").arg(cause, problem);
    // The monitor the window starts meets the same files: one line per start
    // of the suite.
    if (hkt::platform::FirstSayingOf(line))
        qWarning("%s", qUtf8Printable(line));
}

} // namespace hkt::skin
