#pragma once

#include "base/HotkeyRegistrar.h"
#include "base/MessageTarget.h"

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

// Chooses the backend from the platform the Qt application runs on: xcb uses
// X11 key grabs; wayland uses the desktop portal's GlobalShortcuts, falling
// back to X11 through XWayland when the portal is absent and DISPLAY is set;
// otherwise a backend that refuses every registration with a log line.
// Needs a QGuiApplication.
std::unique_ptr<IGlobalHotkeys> CreateGlobalHotkeys();

} // namespace vy
