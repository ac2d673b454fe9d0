#pragma once
// Runs the Qt event loop until a condition holds. The deadline is a cap so a
// broken build fails instead of hanging, not an expectation about speed.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>

namespace hkt::testfixtures {

inline bool WaitUntil(const std::function<bool()> &done, int capMs = 15000)
{
    QDeadlineTimer deadline(capMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The same with the loop blocking between events, as a program's own loop
// does: what a window leaves until its first picture is on the screen (the
// loop's aboutToBlock) comes only in such a loop.
inline bool RunLoopUntil(const std::function<bool()> &done, int capMs = 15000)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    cap.start(capMs);
    if (!done())
        loop.exec();
    return done();
}

} // namespace hkt::testfixtures
