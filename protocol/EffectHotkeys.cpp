/*
 * Keeps effect hotkeys in a map keyed by global index, loaded one index at a time from the
 * settings file, written back as a whole section and handed to a registrar. Set keeps 0 out of the
 * map, so Register never sees an empty hotkey.
 */
#include "protocol/EffectHotkeys.h"

#include "base/HotkeyRegistrar.h"
#include "base/PrivateProfile.h"
#include "protocol/SettingsFile.h"

#include <string>

namespace vy {

uint32_t CEffectHotkeys::Load(const CSettingsFile& settings, int32_t globalIndex)
{
    const int value = settings.GetInt(settings::kEffectHotKey, std::to_string(globalIndex), 0);
    const auto hotkey = static_cast<uint32_t>(value);
    Set(globalIndex, hotkey);
    return hotkey;
}

void CEffectHotkeys::Set(int32_t globalIndex, uint32_t hotkey)
{
    if (hotkey == 0)
        m_hotkeys.erase(globalIndex);
    else
        m_hotkeys[globalIndex] = hotkey;
}

bool CEffectHotkeys::Save(CSettingsFile& settings) const
{
    const std::string path = settings.Path();
    if (path.empty())
        return false;
    CProfileBatch batch(path);
    // Deleting first drops the keys of indices no longer held; each write sits left of `&& ok`, so
    // one failure does not skip the writes after it.
    bool ok = settings.DeleteSection(settings::kEffectHotKey);
    ok = settings.SetInt(settings::kEffectHotKey, settings::kCount, static_cast<long>(m_hotkeys.size())) && ok;
    for (const auto& [index, hotkey] : m_hotkeys)
        ok = settings.SetInt(settings::kEffectHotKey, std::to_string(index), static_cast<long>(hotkey)) && ok;
    // The batch writes the file once; false when that write or any step before it failed.
    return batch.Commit() && ok;
}

void CEffectHotkeys::Register(IHotkeyRegistrar* registrar) const
{
    if (!registrar)
        return;
    for (const auto& [index, hotkey] : m_hotkeys)
        registrar->RegisterHotkey(index, hotkey);
}

void CEffectHotkeys::Unregister(IHotkeyRegistrar* registrar) const
{
    if (!registrar)
        return;
    for (const auto& [index, hotkey] : m_hotkeys)
        registrar->UnregisterHotkey(index);
}

bool CEffectHotkeys::IsUsed(uint32_t hotkey) const
{
    if (hotkey == 0)
        return false;
    // A linear search over the values, since the map is keyed by index.
    for (const auto& [index, value] : m_hotkeys) {
        if (value == hotkey)
            return true;
    }
    return false;
}

} // namespace vy
