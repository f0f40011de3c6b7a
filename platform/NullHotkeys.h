#pragma once

#include "platform/GlobalHotkeys.h"

namespace vy {

// Where the desktop offers no way to have global hotkeys: every
// registration fails with a log line, so the callers' failure paths run.
class CNullHotkeys : public IGlobalHotkeys {
public:
    // `reason`: why there are no hotkeys, for the log lines.
    explicit CNullHotkeys(std::string reason);

    bool RegisterHotkey(int id, uint32_t hotkey) override;
    void UnregisterHotkey(int) override { }
    bool CanDeliver() const override { return false; }
    void SetTarget(IMessageTarget*) override { }
    std::string BackendName() const override { return "none"; }
    void UnregisterAll() override { }

private:
    std::string m_reason;
};

} // namespace vy
