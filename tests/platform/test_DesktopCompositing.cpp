// Whether an X display has a compositor, as the suite's dialogs ask before
// they choose translucency or a mask: a compositing manager owns the
// selection _NET_WM_CM_S<screen>.
#include "platform/DesktopCompositing.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using hkt::platform::XCompositorRunning;
using hkt::testfixtures::PrivateXServer;

TEST(DesktopCompositing, ACompositorIsTheOwnerOfTheScreensSelection)
{
    PrivateXServer server;
    if (server.Name().isEmpty())
        GTEST_SKIP() << "no Xvfb";
    const QByteArray name = server.Name().toLatin1();
    EXPECT_FALSE(XCompositorRunning(name)) << "a bare X server composites nothing";

    // A stand-in compositor: a client that takes the selection of screen 0
    // (another screen's selection would not count).
    Display *d = XOpenDisplay(name.constData());
    ASSERT_NE(d, nullptr);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S1", False), w, CurrentTime);
    XSync(d, False);
    EXPECT_FALSE(XCompositorRunning(name));
    XSetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False), w, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(XCompositorRunning(name));

    // The compositor ends: its selection goes with its connection.
    XCloseDisplay(d);
    EXPECT_FALSE(XCompositorRunning(name));

    EXPECT_FALSE(XCompositorRunning(":no-such-display"));
}
