/*
 * Reports whether windows can be drawn translucent: on X11 only when a compositing manager owns
 * the screen's _NET_WM_CM_Sn selection, on Wayland always, elsewhere never.
 */
#include "platform/DesktopCompositing.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace hkt::platform {

namespace {

bool CompositorOwnsSelection(Display *d)
{
    // The selection is per screen, so screen 0 is checked as _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(d));
    const Atom selection = XInternAtom(d, name.constData(), False);
    return selection != None && XGetSelectionOwner(d, selection) != None;
}

} // namespace

bool XCompositorRunning(const QByteArray &displayName)
{
    // An empty name passes null, which Xlib resolves from the DISPLAY environment variable.
    Display *d = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!d)
        return false;
    const bool running = CompositorOwnsSelection(d);
    XCloseDisplay(d);
    return running;
}

bool WindowTranslucencyAvailable()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform != QLatin1String("xcb"))
        return false;
    // The application's own connection: the display it shows its windows on.
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (Display *d = x11->display())
            return CompositorOwnsSelection(d);
    // Without the application's own connection, one to the default display is opened just for this
    // check.
    return XCompositorRunning(QByteArray());
}

} // namespace hkt::platform
