#pragma once

#include "platform/GlobalHotkeys.h"

#include <memory>

namespace vy {

// Global hotkeys through X11 key grabs on the root window, on a connection
// of their own. Each hotkey is grabbed for every combination of the lock
// modifiers (Caps Lock, Num Lock, Scroll Lock) so that it works whatever
// their state; a grab another client holds makes the registration fail with
// nothing of it left grabbed. Key presses are read from the connection's
// socket on the thread that created the object (the UI thread).
class CX11Hotkeys : public IGlobalHotkeys {
public:
    // `display`: an X display name; nullptr takes $DISPLAY.
    explicit CX11Hotkeys(const char* display = nullptr);
    ~CX11Hotkeys() override;
    CX11Hotkeys(const CX11Hotkeys&) = delete;
    CX11Hotkeys& operator=(const CX11Hotkeys&) = delete;

    // False when the X server could not be reached (every registration then
    // fails).
    bool Connected() const;

    bool RegisterHotkey(int id, uint32_t hotkey) override;
    void UnregisterHotkey(int id) override;
    bool CanDeliver() const override { return Connected(); }
    void SetTarget(IMessageTarget* target) override;
    std::string BackendName() const override { return "x11"; }
    void UnregisterAll() override;

    // The key grabs held now (one per key code and modifier combination).
    size_t GrabCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vy
