/*
 * Picks how global hotkeys work in this process. CurrentHotkeySession reads the environment and
 * Qt's platform name, ChooseHotkeyBackend turns that into a backend kind plus a reason, and
 * CreateGlobalHotkeys builds that backend. A backend that cannot be had, whether it was never
 * chosen or its X connection failed, is replaced by a CNullHotkeys carrying the reason, so callers
 * get an object in every case.
 */
#include "platform/GlobalHotkeys.h"

#include "base/Log.h"
#include "platform/NullHotkeys.h"
#include "platform/PortalHotkeys.h"
#include "platform/X11Hotkeys.h"

#include <QGuiApplication>
#include <cstdlib>

namespace vy {

namespace {

// An unset variable reads as empty, which the backend choice treats like a missing display.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

SHotkeySession CurrentHotkeySession()
{
    SHotkeySession session;
    session.sessionType = Env("XDG_SESSION_TYPE");
    session.waylandDisplay = Env("WAYLAND_DISPLAY");
    session.display = Env("DISPLAY");
    session.qtPlatform = QGuiApplication::platformName().toStdString();
    session.portalAvailable = [] { return CPortalHotkeys::Available(); };
    return session;
}

EHotkeyBackend ChooseHotkeyBackend(const SHotkeySession& session, std::string* reason)
{
    // This is a prefix test, so a Qt platform such as "wayland-egl" counts as Wayland too.
    const bool wayland = session.sessionType == "wayland" || !session.waylandDisplay.empty()
        || session.qtPlatform.rfind("wayland", 0) == 0;
    if (wayland) {
        // An empty portalAvailable function counts as no portal. It is called only here, so X
        // sessions never make its blocking D-Bus call.
        if (session.portalAvailable && session.portalAvailable())
            return EHotkeyBackend::Portal;
        if (reason)
            *reason = "a Wayland session without the desktop portal's global shortcuts";
        return EHotkeyBackend::None;
    }
    if (!session.display.empty())
        return EHotkeyBackend::X11;
    if (reason)
        *reason = "neither an X display nor a Wayland session";
    return EHotkeyBackend::None;
}

std::unique_ptr<IGlobalHotkeys> CreateGlobalHotkeys()
{
    std::string reason;
    std::unique_ptr<IGlobalHotkeys> hotkeys;
    switch (ChooseHotkeyBackend(CurrentHotkeySession(), &reason)) {
    case EHotkeyBackend::Portal:
        hotkeys = std::make_unique<CPortalHotkeys>();
        break;
    case EHotkeyBackend::X11:
        // The X11 choice is kept only when its connection succeeds; otherwise the reason is
        // replaced and the fallback below applies.
        if (auto x11 = std::make_unique<CX11Hotkeys>(); x11->Connected())
            hotkeys = std::move(x11);
        else
            reason = "the X server cannot be reached";
        break;
    case EHotkeyBackend::None:
        break;
    }
    if (!hotkeys)
        hotkeys = std::make_unique<CNullHotkeys>(reason);
    // Only the null backend has a reason worth reporting, so the log line depends on the backend's
    // name.
    if (hotkeys->BackendName() == "none")
        VY_LOG("global hotkeys: none (%s)", reason.c_str());
    else
        VY_LOG("global hotkeys: %s", hotkeys->BackendName().c_str());
    return hotkeys;
}

} // namespace vy
