#pragma once

#include "platform/GlobalHotkeys.h"

#include <memory>
#include <string>

namespace vy {

// Global hotkeys through the desktop portal's GlobalShortcuts interface (on
// Wayland). One portal session per object; every registration binds the
// whole set again with its preferred triggers, and the desktop may ask the
// user to approve them. A registration succeeds when its key has a trigger
// and the portal is reachable; what the desktop then decides is logged.
// Activated delivers the id. Unregistered ids are dropped locally (the portal
// has no call to unbind one shortcut).
class CPortalHotkeys : public IGlobalHotkeys {
public:
    // `busAddress`: the bus the portal is on; empty: the session bus.
    explicit CPortalHotkeys(const std::string& busAddress = {});
    ~CPortalHotkeys() override;
    CPortalHotkeys(const CPortalHotkeys&) = delete;
    CPortalHotkeys& operator=(const CPortalHotkeys&) = delete;

    // Whether a portal with GlobalShortcuts answers (a blocking call).
    static bool Available(const std::string& busAddress = {});

    bool RegisterHotkey(int id, uint32_t hotkey) override;
    void UnregisterHotkey(int id) override;
    void SetTarget(IMessageTarget* target) override;
    std::string BackendName() const override { return "portal"; }
    void UnregisterAll() override;

    // True once the portal has opened the session.
    bool SessionOpen() const;
    // How many bind requests the portal has answered with success.
    int BindsConfirmed() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace vy
