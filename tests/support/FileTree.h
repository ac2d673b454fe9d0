#pragma once
// Copies of the program folder's files for a test to change: a folder tree
// copied whole, a file replaced by other bytes.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

namespace hkt::testfixtures {

// The tree under `from` copied to `to` (made as needed).
inline bool CopyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

// Replaces the file or link at `path` with `bytes`, never writing through
// it (a hard-linked copy shares its bytes with the file it was made from).
inline bool Replace(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace hkt::testfixtures
