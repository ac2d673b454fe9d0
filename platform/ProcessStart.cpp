/*
 * Brings a program of the suite forward or starts it: a window of the given class is looked up and
 * sent the activation message, and when none is found or the message is not posted, the executable
 * is started detached from the program folder, with an environment that carries the lines already
 * said.
 */
#include "platform/ProcessStart.h"

#include "platform/SaidLines.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace hkt::platform {

bool BringWindowForward(const WindowHandle &window)
{
    return PostWindowMessage(window, kActivateWindowMessage, 0, 0);
}

bool StartProgram(const QString &programFolder, const QString &exeName)
{
    // Only a bare file name is taken, so the program started always lies inside programFolder.
    if (exeName.isEmpty() || exeName.contains(QLatin1Char('/')))
        return false;
    const QString path = QDir(programFolder).filePath(exeName);
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return false;
    // The other program of the suite need not say again what this one said
    // of the files they share.
    QProcess program;
    program.setProgram(path);
    program.setWorkingDirectory(programFolder);
    program.setProcessEnvironment(WithSaidLines(QProcessEnvironment::systemEnvironment()));
    // Detached, the program outlives this one; false when it could not be started.
    return program.startDetached();
}

ShowOrStartResult ShowOrStartProgram(const QString &className, const QString &programFolder,
                                     const QString &exeName, const QString &root)
{
    const WindowHandle window = FindWindowByClass(className, root);
    // A window that is found but cannot be sent the message leads to starting a new instance.
    if (window && BringWindowForward(window))
        return ShowOrStartResult::BroughtForward;
    return StartProgram(programFolder, exeName) ? ShowOrStartResult::Started : ShowOrStartResult::Failed;
}

} // namespace hkt::platform
