// The workspace: saving the current settings, editing personal effects,
// downloaded effects and the unsaved-changes test.
#include "base/Log.h"
#include "base/PrivateProfile.h"
#include "model/RuleSet.h"
#include "protocol/VYAudioProtocol.h"

namespace vy {

// kind 0 saves into a device custom slot and kind 1 into a personal slot; an empty name or any
// other kind returns false.
bool CVYAudioProtocol::SaveCurrentAs(int32_t slot, int32_t kind, const std::string& name)
{
    if (name.empty())
        return false;
    EffectRecord copy = m_current;
    const int32_t effectNumberParam = m_defs.EffectNumberParam();
    // The low four bits of the current effect number are kept, and the slot goes in the high four.
    // Slot 2 with base 5 gives (3 << 4) | 5 = 0x35, which DecodeReportedEffect turns back into
    // DefaultEffectCount() + 2.
    const int32_t base = m_current.Value(effectNumberParam) & 0x0F;
    if (kind == 0) {
        if (slot < 0 || slot >= m_defs.DeviceCustomEffectCount())
            return false;
        copy.SetName(name);
        copy.cloudId = 0;
        copy.isFile = 0;
        copy.kind = kEffectKindDeviceCustom;
        copy.index = slot;
        copy.SetValue(effectNumberParam, ((slot + 1) << 4) | base);
        // The list entry and m_current change before the card write is known to succeed. On
        // failure m_saved is left alone, so the change still counts as unsaved.
        m_defs.Effects()[static_cast<size_t>(m_defs.DefaultEffectCount() + slot)] = copy;
        const bool stored = StoreEffectOnDevice(copy);
        m_current = copy;
        if (!stored)
            return false;
        // What was just saved has no unsaved changes (also for the switch to it).
        m_saved = m_current;
        return m_links.settings->WriteEffect(settings::kDeviceCustomEffect, std::to_string(slot), copy);
    }
    if (kind == 1) {
        if (slot < 0 || slot >= static_cast<int32_t>(m_effectLists.MyEffects().size()))
            return false;
        copy.SetName(name);
        copy.cloudId = 0;
        copy.kind = kEffectKindMyCustom;
        // Personal effects use 0xF in the high bits, so base 5 gives 0xF5.
        copy.SetValue(effectNumberParam, 0xF0 | base);
        copy.isFile = 0;
        copy.index = slot;
        copy.empty = 0;
        // A personal effect is not sent to the card, and m_current keeps its own identity; only
        // the baseline moves.
        m_effectLists.MyEffects()[static_cast<size_t>(slot)] = copy;
        m_saved = m_current;
        return m_links.settings->WriteEffect(settings::kMyCustomEffect, std::to_string(slot), copy);
    }
    return false;
}

bool CVYAudioProtocol::DeleteMyEffect(int32_t globalIndex)
{
    // Global indices past the device effects map to personal slots, e.g. 23 with 20 device effects
    // is slot 3.
    const int32_t slot = globalIndex - m_defs.DeviceEffectCount();
    if (slot < 0 || slot >= static_cast<int32_t>(m_effectLists.MyEffects().size()))
        return false;
    EffectRecord& record = m_effectLists.MyEffects()[static_cast<size_t>(slot)];
    // The slot is emptied in memory and in the settings; m_current is left as it is even if it
    // came from this slot.
    record = EffectRecord::MakeEmpty();
    return m_links.settings->WriteEffect(settings::kMyCustomEffect, std::to_string(slot), record);
}

bool CVYAudioProtocol::RenameMyEffect(int32_t globalIndex, const std::string& name)
{
    const int32_t slot = globalIndex - m_defs.DeviceEffectCount();
    if (slot < 0 || slot >= static_cast<int32_t>(m_effectLists.MyEffects().size()))
        return false;
    EffectRecord& record = m_effectLists.MyEffects()[static_cast<size_t>(slot)];
    record.SetName(name);
    // The effect in use carries the new name too (the page's title shows it).
    if (m_current.kind == kEffectKindMyCustom && m_current.index == slot) {
        m_current.SetName(name);
        m_saved.SetName(name);
    }
    return m_links.settings->WriteEffect(settings::kMyCustomEffect, std::to_string(slot), record);
}

bool CVYAudioProtocol::SetDeviceSlotRecord(int32_t slot, const EffectRecord& record)
{
    if (slot < 0 || slot >= m_defs.DeviceCustomEffectCount())
        return false;
    // Overwrites a device custom slot in memory and in the settings without sending it to the
    // card. The slot's existing name is kept.
    EffectRecord& target = m_defs.Effects()[static_cast<size_t>(m_defs.DefaultEffectCount() + slot)];
    EffectRecord copy = record;
    std::copy(std::begin(target.name), std::end(target.name), std::begin(copy.name)); // the slot keeps its name
    copy.kind = kEffectKindDeviceCustom;
    copy.index = slot;
    copy.isFile = 0;
    target = copy;
    return m_links.settings->WriteEffect(settings::kDeviceCustomEffect, std::to_string(slot), copy);
}

bool CVYAudioProtocol::AddDownloaded(const EffectRecord& record)
{
    return m_effectLists.AddDownloaded(*m_links.settings, m_config.downloadSection, record);
}

// Built-in defaults and effect files always count. Device custom and personal slots count only
// when not empty, and the slot named by kind and slot is skipped, so an effect can keep its own
// name.
bool CVYAudioProtocol::NameExists(int32_t kind, int32_t slot, const std::string& name) const
{
    const std::vector<EffectRecord>& effects = m_defs.Effects();
    const int32_t builtIn = m_defs.DefaultEffectCount();
    for (int32_t i = 0; i < builtIn && i < static_cast<int32_t>(effects.size()); ++i) {
        if (effects[static_cast<size_t>(i)].Name() == name)
            return true;
    }
    for (int32_t s = 0; s < m_defs.DeviceCustomEffectCount(); ++s) {
        const EffectRecord& record = effects[static_cast<size_t>(builtIn + s)];
        if (record.empty == 0 && !(kind == kEffectKindDeviceCustom && slot == s) && record.Name() == name)
            return true;
    }
    for (size_t s = 0; s < m_effectLists.MyEffects().size(); ++s) {
        const EffectRecord& record = m_effectLists.MyEffects()[s];
        if (record.empty == 0 && !(kind == kEffectKindMyCustom && slot == static_cast<int32_t>(s))
            && record.Name() == name)
            return true;
    }
    for (const EffectRecord& record : m_defs.EffectFiles()) {
        if (record.Name() == name)
            return true;
    }
    return false;
}

bool CVYAudioProtocol::SlotHoldsEffect(int32_t type, int32_t slot) const
{
    if (type == 1) {
        const std::vector<EffectRecord>& mine = m_effectLists.MyEffects();
        return slot >= 0 && slot < static_cast<int32_t>(mine.size()) && mine[static_cast<size_t>(slot)].empty == 0;
    }
    // A device slot holds an effect when it has no product default or differs from that default by
    // name or by values.
    if (type != 0 || slot < 0 || slot >= m_defs.DeviceCustomEffectCount())
        return false;
    const EffectRecord& record = m_defs.Effects()[static_cast<size_t>(m_defs.DefaultEffectCount() + slot)];
    const EffectRecord* product = m_defs.DeviceSlotDefault(slot);
    if (!product || record.Name() != product->Name())
        return true;
    return !SameEffectValues(record, *product);
}

bool CVYAudioProtocol::IsModified() const
{
    // Reports nothing unless the rules ask for a prompt on change and a baseline exists.
    if (!m_links.rules->TipSaveOnChange() || m_saved.empty != 0)
        return false;
    return !SameEffectValues(m_current, m_saved);
}

bool CVYAudioProtocol::SameEffectValues(const EffectRecord& a, const EffectRecord& b) const
{
    const std::vector<ParamDef>& defs = m_defs.ParamDefs();
    // Only values sent to the card are compared, and the effect number is skipped, so the same
    // settings under another slot compare equal.
    for (size_t i = 0; i < defs.size() && i < kEffectValueCount; ++i) {
        if (defs[i].sendDevice != 0 && static_cast<int32_t>(i) != m_defs.EffectNumberParam()
            && a.values[i] != b.values[i])
            return false;
    }
    return true;
}

} // namespace vy
