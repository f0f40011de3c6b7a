#pragma once

#include <cstdint>
#include <map>

namespace vy {

class CSettingsFile;
class IHotkeyRegistrar;

// The hotkeys of the effects by global index, as the settings file keeps
// them in its "EffectHotKey" section, and their registration with the
// desktop. No index holds the hotkey 0: it means none.
class CEffectHotkeys {
public:
    const std::map<int32_t, uint32_t>& All() const { return m_hotkeys; }
    void Clear() { m_hotkeys.clear(); }

    // Reads the stored hotkey of `globalIndex`: kept and returned when the
    // file has one, else 0.
    uint32_t Load(const CSettingsFile& settings, int32_t globalIndex);
    // Sets (0 clears) the hotkey of `globalIndex`.
    void Set(int32_t globalIndex, uint32_t hotkey);
    // Replaces the section with the count and every hotkey, in one write of
    // the file; false when the file has no path or a write failed.
    bool Save(CSettingsFile& settings) const;

    // Registers or unregisters every hotkey under its index; nothing
    // without a registrar.
    void Register(IHotkeyRegistrar* registrar) const;
    void Unregister(IHotkeyRegistrar* registrar) const;
    bool IsUsed(uint32_t hotkey) const;

private:
    std::map<int32_t, uint32_t> m_hotkeys;
};

} // namespace vy
