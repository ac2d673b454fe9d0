#pragma once
// What the code under test says through Qt's logging (qWarning and the
// rest) while a piece of it runs, as lines, instead of on stderr.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace hkt::testfixtures {

inline QStringList WarningLines(const std::function<void()> &run)
{
    static QStringList *lines = nullptr;
    QStringList out;
    lines = &out;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { lines->append(text); });
    run();
    qInstallMessageHandler(previous);
    lines = nullptr;
    return out;
}

} // namespace hkt::testfixtures
