#pragma once
// Whether the desktop composites windows, so a window's transparent pixels
// show what lies behind it. Without a compositor they show black, and a
// window with a shape other than a rectangle needs a mask instead.

#include <QByteArray>

namespace hkt::platform {

// Whether a compositing manager runs on the X display `displayName` (empty:
// $DISPLAY): it owns the selection _NET_WM_CM_S<screen> of the default screen.
// False when the display cannot be opened.
bool XCompositorRunning(const QByteArray &displayName);

// Whether the running application's windows can be translucent: always on
// Wayland, with a compositor on X11, never on other platforms (offscreen).
bool WindowTranslucencyAvailable();

} // namespace hkt::platform
