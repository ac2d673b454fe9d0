#include "platform/SaidLines.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QMutex>
#include <QSet>

#include <algorithm>

namespace hkt::platform {

namespace {

// 64 bits of SHA-256: the lines are a handful, and a digest keeps paths,
// commas and line breaks out of the variable.
QByteArray Digest(const QString &line)
{
    return QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha256).left(8).toHex();
}

struct TSaid
{
    QMutex Mutex;
    QSet<QByteArray> Digests;
    bool Inherited = false;
};

TSaid &Said()
{
    static TSaid said;
    return said;
}

// Under the mutex: what the starter passed on, taken once.
void TakeInherited(TSaid &said)
{
    if (said.Inherited)
        return;
    said.Inherited = true;
    const QByteArray passed = qgetenv(kSaidLinesVariable);
    for (const QByteArray &digest : passed.split(','))
        if (digest.size() == 16)
            said.Digests.insert(digest);
}

} // namespace

bool FirstSayingOf(const QString &line)
{
    TSaid &said = Said();
    const QMutexLocker lock(&said.Mutex);
    TakeInherited(said);
    const QByteArray digest = Digest(line);
    if (said.Digests.contains(digest))
        return false;
    said.Digests.insert(digest);
    return true;
}

QProcessEnvironment WithSaidLines(QProcessEnvironment env)
{
    TSaid &said = Said();
    const QMutexLocker lock(&said.Mutex);
    TakeInherited(said);
    if (said.Digests.isEmpty()) {
        env.remove(QString::fromLatin1(kSaidLinesVariable));
        return env;
    }
    QList<QByteArray> digests(said.Digests.begin(), said.Digests.end());
    std::sort(digests.begin(), digests.end());
    env.insert(QString::fromLatin1(kSaidLinesVariable), QString::fromLatin1(digests.join(',')));
    return env;
}

} // namespace hkt::platform
