#pragma once

#include "protocol/VYAudioProtocol.h"

namespace vy {

// Every hotkey of the program is off while a modal dialog runs (its own key
// presses must not act behind it) and on again when the dialog is done,
// when the hotkey switch is on.
class CHotkeyPause {
public:
    explicit CHotkeyPause(CVYAudioProtocol* workspace)
        : m_workspace(workspace)
    {
        if (m_workspace)
            m_workspace->UnregisterAllHotkeys();
    }
    ~CHotkeyPause()
    {
        if (m_workspace)
            m_workspace->RegisterAllHotkeys();
    }
    CHotkeyPause(const CHotkeyPause&) = delete;
    CHotkeyPause& operator=(const CHotkeyPause&) = delete;

private:
    CVYAudioProtocol* m_workspace;
};

} // namespace vy
