#pragma once

#include "base/HotkeyRegistrar.h"
#include "base/MessageTarget.h"

#include <functional>
#include <memory>
#include <string>

namespace vy {

// System-wide hotkeys. A registered hotkey, when pressed anywhere on the
// desktop, reaches the target as WM_HOTKEY with wParam = the id it was
// registered with and lParam = modifiers | (virtual-key << 16), as on Windows.
// Values keep the stored form of IHotkeyRegistrar (modifier flags in the high
// word, virtual-key code in the low word).
class IGlobalHotkeys : public IHotkeyRegistrar {
public:
    // Where pressed hotkeys are delivered (the main window); nullptr drops them.
    virtual void SetTarget(IMessageTarget* target) = 0;
    // "x11", "portal" or "none", for log lines and tests.
    virtual std::string BackendName() const = 0;
    // Releases every registration (at shut-down).
    virtual void UnregisterAll() = 0;
};

enum class EHotkeyBackend { X11, Portal, None };

// What the choice of a backend looks at. A Wayland session (XDG_SESSION_TYPE
// "wayland", WAYLAND_DISPLAY set, or Qt on its wayland platform) needs the
// desktop portal even when an X server answers: under XWayland key grabs
// fire only while an X11 window has the focus, so they would work now and
// then and look broken. Elsewhere an X display means key grabs, whatever
// platform Qt draws on.
struct SHotkeySession {
    std::string sessionType; // XDG_SESSION_TYPE
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string display; // DISPLAY
    std::string qtPlatform; // QGuiApplication::platformName()
    // Asked only in a Wayland session (a blocking D-Bus call).
    std::function<bool()> portalAvailable;
};

// The session of this process: its environment and Qt's platform.
SHotkeySession CurrentHotkeySession();

// The backend for `session`; `reason` says why there is none.
EHotkeyBackend ChooseHotkeyBackend(const SHotkeySession& session, std::string* reason = nullptr);

// The backend for this process's session. When the chosen one cannot be had
// (no X server after all), a backend that refuses every registration with a
// log line; its BackendName() is "none". Needs a QGuiApplication.
std::unique_ptr<IGlobalHotkeys> CreateGlobalHotkeys();

} // namespace vy
