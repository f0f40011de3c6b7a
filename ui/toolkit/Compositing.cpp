/*
 * Asks the X server whether a compositing manager owns the _NET_WM_CM_S selection for the screen
 * named in DISPLAY. Any platform other than xcb, or a missing connection, counts as composited.
 */
#include "ui/toolkit/Compositing.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace vy {
namespace {

// The screen number of DISPLAY (":0.1" is screen 1).
int DisplayScreen()
{
    const char* display = std::getenv("DISPLAY");
    const char* colon = display ? std::strrchr(display, ':') : nullptr;
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    // For ":0.1", atoi("1") gives 1; ":0" or an unset DISPLAY gives 0.
    return dot ? std::atoi(dot + 1) : 0;
}

} // namespace

bool ScreenComposites()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DisplayScreen());
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom)
        return false;
    bool composites = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner
            = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        composites = owner && owner->owner != XCB_WINDOW_NONE;
        // xcb replies are malloc'd and must be freed.
        std::free(owner);
    }
    std::free(atom);
    return composites;
}

} // namespace vy
