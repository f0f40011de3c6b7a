#include "platform/GlobalHotkeys.h"

#include "base/Log.h"
#include "platform/NullHotkeys.h"
#include "platform/PortalHotkeys.h"
#include "platform/X11Hotkeys.h"

#include <QGuiApplication>
#include <cstdlib>

namespace vy {

namespace {

std::unique_ptr<IGlobalHotkeys> TryX11()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return nullptr;
    auto x11 = std::make_unique<CX11Hotkeys>();
    if (!x11->Connected())
        return nullptr;
    return x11;
}

} // namespace

std::unique_ptr<IGlobalHotkeys> CreateGlobalHotkeys()
{
    const QString platform = QGuiApplication::platformName();
    std::unique_ptr<IGlobalHotkeys> hotkeys;
    std::string reason;
    if (platform == "xcb") {
        hotkeys = TryX11();
        reason = "the X server cannot be reached";
    } else if (platform.startsWith("wayland")) {
        if (CPortalHotkeys::Available())
            hotkeys = std::make_unique<CPortalHotkeys>();
        else
            hotkeys = TryX11();
        reason = "no desktop portal with global shortcuts and no X server";
    } else {
        reason = "the \"" + platform.toStdString() + "\" platform has none";
    }
    if (!hotkeys)
        hotkeys = std::make_unique<CNullHotkeys>(reason);
    VY_LOG("global hotkeys: %s", hotkeys->BackendName().c_str());
    return hotkeys;
}

} // namespace vy
