/*
 * Tests how the global hotkey backend is chosen. ChooseHotkeyBackend takes the session values and
 * a portal probe and returns X11, Portal or None, giving a reason only for None.
 * CreateGlobalHotkeys makes the same choice from the process environment and logs it; here it runs
 * against a real Xvfb display and a D-Bus address where no portal answers. A None backend refuses
 * registrations and logs its reason again.
 */
#include "platform/GlobalHotkeys.h"

#include "tests/platform/XvfbServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnv.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <optional>

namespace vy {
namespace {

// The backend follows the desktop session, not Qt's platform: a Wayland
// session needs the portal even where XWayland offers an X display.
TEST(GlobalHotkeys, BackendFollowsTheSession)
{
    struct Case {
        const char* name;
        const char* sessionType;
        const char* waylandDisplay;
        const char* display;
        const char* qtPlatform;
        bool portal;
        EHotkeyBackend expected;
    };
    using B = EHotkeyBackend;
    // Any sign of Wayland wins over an X display: with the portal the result is Portal, without it
    // None, never X11 through XWayland.
    const Case cases[] = {
        { "X11 session", "x11", "", ":0", "xcb", false, B::X11 },
        { "X11 session, Qt offscreen", "x11", "", ":0", "offscreen", false, B::X11 },
        { "no session type, a display", "", "", ":1", "xcb", true, B::X11 },
        { "tty, no display", "tty", "", "", "offscreen", true, B::None },
        { "nothing at all", "", "", "", "offscreen", false, B::None },
        { "Wayland session with portal", "wayland", "wayland-0", "", "wayland", true, B::Portal },
        { "Wayland, Qt through XWayland", "wayland", "wayland-0", ":0", "xcb", true, B::Portal },
        { "Wayland by session type alone", "wayland", "", ":0", "xcb", true, B::Portal },
        { "Wayland by WAYLAND_DISPLAY alone", "", "wayland-1", ":0", "xcb", true, B::Portal },
        { "X11 session type, WAYLAND_DISPLAY set", "x11", "wayland-0", ":0", "xcb", true, B::Portal },
        { "Qt on Wayland, no variables", "", "", "", "wayland-egl", true, B::Portal },
        { "Wayland without portal, XWayland", "wayland", "wayland-0", ":0", "xcb", false, B::None },
        { "Wayland without portal", "wayland", "wayland-0", "", "wayland", false, B::None },
    };
    for (const Case& c : cases) {
        int portalAsked = 0;
        // The probe counts its calls and answers with the case's portal value.
        SHotkeySession session { c.sessionType, c.waylandDisplay, c.display, c.qtPlatform, [&] {
                                    ++portalAsked;
                                    return c.portal;
                                } };
        std::string reason;
        EXPECT_EQ(ChooseHotkeyBackend(session, &reason), c.expected) << c.name;
        // A reason is given exactly when no backend is chosen.
        EXPECT_EQ(reason.empty(), c.expected != B::None) << c.name << ": " << reason;
        // A session counts as Wayland by its session type, by a non-empty WAYLAND_DISPLAY, or by a
        // Qt platform name that starts with "wayland".
        const bool waylandSession = std::string(c.sessionType) == "wayland" || *c.waylandDisplay
            || std::string(c.qtPlatform).rfind("wayland", 0) == 0;
        // The portal's blocking probe only where it can be the answer.
        EXPECT_EQ(portalAsked, waylandSession ? 1 : 0) << c.name;
    }
}

// The program's own environment picks the backend it gets, also when Qt
// draws offscreen (as the program's tests do).
TEST(GlobalHotkeys, CreatedFromTheEnvironment)
{
    // The test binary must run on Qt's offscreen platform, so the choice cannot come from Qt's
    // platform.
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    test::CXvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    // No portal answers on this bus.
    test::CScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/vy-bus"));
    struct Case {
        std::optional<std::string> sessionType;
        std::optional<std::string> waylandDisplay;
        std::optional<std::string> display;
        const char* backend;
        const char* logged;
    };
    // The last case names a display that no server serves, so the X11 backend cannot connect and
    // none is chosen.
    const Case cases[] = {
        { "x11", std::nullopt, server.Display(), "x11", "global hotkeys: x11" },
        { "wayland", "wayland-0", server.Display(), "none", "Wayland session without the desktop portal" },
        { std::nullopt, std::nullopt, std::nullopt, "none", "neither an X display nor a Wayland session" },
        { "x11", std::nullopt, ":99999", "none", "the X server cannot be reached" },
    };
    for (const Case& c : cases) {
        // Each variable is taken from the case for one iteration only; the scoped objects put the
        // old values back when the iteration ends.
        test::CScopedEnv type("XDG_SESSION_TYPE", c.sessionType);
        test::CScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        test::CScopedEnv display("DISPLAY", c.display);
        test::CLogCapture log;
        const auto hotkeys = CreateGlobalHotkeys();
        ASSERT_NE(hotkeys, nullptr);
        EXPECT_EQ(hotkeys->BackendName(), c.backend) << c.logged;
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        // A none backend must refuse the registration and log the same reason once more.
        if (std::string(c.backend) == "none") {
            log.Clear();
            EXPECT_FALSE(hotkeys->RegisterHotkey(7010, MakeHotkey(kHotkeyCtrl | kHotkeyAlt, 0x61)));
            EXPECT_TRUE(log.Contains(c.logged)) << "the refusal says why";
        }
    }
}

} // namespace
} // namespace vy
