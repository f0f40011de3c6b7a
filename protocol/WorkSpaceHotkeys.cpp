// The workspace: effect hotkeys, their registration and their section of the
// settings file.
#include "base/HotkeyRegistrar.h"
#include "protocol/AppHotkeys.h"
#include "protocol/VYAudioProtocol.h"

namespace vy {

EffectRecord* CVYAudioProtocol::EffectAt(int32_t globalIndex)
{
    // Indices inside the effect list are used directly. Everything else, negatives included, is
    // passed to MyEffect as an offset from the device effect count.
    std::vector<EffectRecord>& effects = m_defs.Effects();
    if (globalIndex >= 0 && globalIndex < static_cast<int32_t>(effects.size()))
        return &effects[static_cast<size_t>(globalIndex)];
    return m_effectLists.MyEffect(globalIndex - m_defs.DeviceEffectCount());
}

bool CVYAudioProtocol::SetEffectHotkey(int32_t globalIndex, uint32_t hotkey)
{
    // The record and the hotkey table are both updated, then the whole table is saved.
    EffectRecord* record = EffectAt(globalIndex);
    if (!record)
        return false;
    record->hotkey = static_cast<int32_t>(hotkey);
    m_effectHotkeys.Set(globalIndex, hotkey);
    return SaveEffectHotkeys();
}

bool CVYAudioProtocol::ClearEffectHotkey(int32_t globalIndex)
{
    if (EffectRecord* record = EffectAt(globalIndex))
        record->hotkey = 0;
    // The table entry is cleared and saved even when no record exists at that index.
    m_effectHotkeys.Set(globalIndex, 0);
    return SaveEffectHotkeys();
}

bool CVYAudioProtocol::SaveEffectHotkeys()
{
    return m_effectHotkeys.Save(*m_links.settings);
}

void CVYAudioProtocol::RegisterEffectHotkeys()
{
    m_effectHotkeys.Register(m_links.hotkeyRegistrar);
}

void CVYAudioProtocol::UnregisterEffectHotkeys()
{
    m_effectHotkeys.Unregister(m_links.hotkeyRegistrar);
}

void CVYAudioProtocol::RegisterAllHotkeys()
{
    // Nothing is registered unless app hotkeys are linked and their switch is on.
    if (!m_links.appHotkeys || !m_links.appHotkeys->IsHotkeySwitchOn())
        return;
    RegisterEffectHotkeys();
    m_links.appHotkeys->RegisterOtherHotkeys();
}

void CVYAudioProtocol::UnregisterAllHotkeys()
{
    if (!m_links.appHotkeys || !m_links.appHotkeys->IsHotkeySwitchOn())
        return;
    UnregisterEffectHotkeys();
    m_links.appHotkeys->UnregisterOtherHotkeys();
}

bool CVYAudioProtocol::TryHotkey(int32_t id, uint32_t hotkey)
{
    IHotkeyRegistrar* registrar = m_links.hotkeyRegistrar;
    // Returns true without registering when there is no hotkey, the switch is off, or no registrar
    // can deliver it; otherwise the registrar's result is returned.
    if (hotkey == 0 || !m_links.appHotkeys || !m_links.appHotkeys->IsHotkeySwitchOn() || !registrar
        || !registrar->CanDeliver())
        return true;
    return registrar->RegisterHotkey(id, hotkey);
}

bool CVYAudioProtocol::IsHotkeyUsed(uint32_t hotkey) const
{
    return m_effectHotkeys.IsUsed(hotkey);
}

} // namespace vy
