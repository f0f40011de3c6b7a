/*
 * Provides a backend that refuses every registration, logging the reason and the key each time.
 */
#include "platform/NullHotkeys.h"

#include "base/HotkeyText.h"
#include "base/Log.h"

namespace vy {

CNullHotkeys::CNullHotkeys(std::string reason)
    : m_reason(std::move(reason))
{
}

bool CNullHotkeys::RegisterHotkey(int id, uint32_t hotkey)
{
    VY_LOG("global hotkeys are not available (%s): %s (id %d) not registered", m_reason.c_str(),
        HotkeyText(hotkey).c_str(), id);
    return false;
}

} // namespace vy
