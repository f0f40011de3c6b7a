// The workspace: selecting effects of every kind, and group resets.
#include "base/Log.h"
#include "protocol/VYAudioProtocol.h"

#include <filesystem>
#include <set>

namespace vy {
namespace {

// The equaliser bands of a file or cloud effect are flat: the file carries
// its own filters.
constexpr int32_t kFlatBandFirst = 14;
// FlattenBands sets indices 14 to 23 of a record's values, ten in all, to 12.
constexpr int32_t kFlatBandLast = 23;
constexpr int32_t kFlatBandValue = 12;

bool FileExists(const std::string& path)
{
    std::error_code error;
    // The error_code overload keeps a failing check from throwing; an empty path or a directory
    // counts as absent.
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

void FlattenBands(EffectRecord& record)
{
    for (int32_t i = kFlatBandFirst; i <= kFlatBandLast; ++i)
        record.values[i] = kFlatBandValue;
}

} // namespace

// globalIndex spans the whole effect table, built-in effects first and then device custom ones.
// Only the effect number goes to the device, whereas the other selects send parameters or a file.
bool CVYAudioProtocol::SelectDeviceEffect(int32_t globalIndex)
{
    const std::vector<EffectRecord>& effects = m_defs.Effects();
    if (globalIndex < 0 || globalIndex >= static_cast<int32_t>(effects.size()))
        return false;
    ApplyRecord(effects[static_cast<size_t>(globalIndex)]);
    RaiseParamChanged();
    SendEffectNumber(globalIndex);
    return true;
}

bool CVYAudioProtocol::SelectMyEffect(int32_t slot)
{
    // An empty slot is refused as well as an index out of range, so a deleted personal effect is
    // never applied.
    if (slot < 0 || slot >= static_cast<int32_t>(m_effectLists.MyEffects().size())
        || m_effectLists.MyEffects()[static_cast<size_t>(slot)].empty)
        return false;
    ApplyRecord(m_effectLists.MyEffects()[static_cast<size_t>(slot)]);
    RaiseParamChanged();
    // All parameters are sent, not only those that differ.
    SendAllParams(0);
    return true;
}

bool CVYAudioProtocol::SelectEffect(int32_t index, int32_t kind)
{
    const std::vector<EffectRecord>& effects = m_defs.Effects();
    const EffectRecord* source = nullptr;
    // Bounds-checked lookup that yields nullptr for any index outside the list, negative ones
    // included.
    auto in = [&](const std::vector<EffectRecord>& list, int32_t at) {
        return at >= 0 && at < static_cast<int32_t>(list.size()) ? &list[static_cast<size_t>(at)] : nullptr;
    };
    switch (kind) {
    case kEffectKindBuiltIn:
        // Negative indexes pass this test and are turned away by the lookup.
        if (index < m_defs.DefaultEffectCount())
            source = in(effects, index);
        break;
    case kEffectKindDeviceCustom:
        if (index >= 0 && index < m_defs.DeviceCustomEffectCount())
            source = in(effects, m_defs.DefaultEffectCount() + index);
        break;
    case kEffectKindMyCustom:
        source = in(m_effectLists.MyEffects(), index);
        break;
    case kEffectKindFileList:
        source = in(m_defs.EffectFiles(), index);
        break;
    case kEffectKindExtraList:
        source = in(m_effectLists.ExtraEffects(), index);
        break;
    case kEffectKindDownloaded:
        // Here index is handed to FindDownloaded unchanged.
        source = FindDownloaded(index);
        break;
    default:
        break;
    }
    // An empty slot (a deleted personal effect) holds no effect to restore.
    if (!source || source->empty != 0)
        return false;
    const EffectRecord record = *source;

    // The values that differ go to the card once the record is applied
    // (applying empties the pending writes); a packed parameter travels in
    // the word of its carrier.
    std::set<int32_t> changed;
    const std::vector<ParamDef>& defs = m_defs.ParamDefs();
    // The comparison is against m_current before ApplyRecord overwrites it; only parameters marked
    // to go to the device are collected.
    for (size_t i = 0; i < defs.size() && i < kEffectValueCount; ++i) {
        if (defs[i].sendDevice != 0 && record.values[i] != m_current.values[i])
            changed.insert(static_cast<int32_t>(i));
    }
    ApplyRecord(record);
    RaiseParamChanged();
    // The workspace is updated even when nothing differs or the device is not ready; only the
    // write is skipped.
    if (changed.empty() || !IsDeviceReady())
        return true;
    for (const int32_t i : changed) {
        const ParamDef& def = defs[static_cast<size_t>(i)];
        // Several parts of one packed word write the same key; each ComposeMerged builds the word
        // from the values after the apply, so repeats give the same word.
        if (def.bitMerge != 0)
            m_pending[def.mergeNo] = ComposeMerged(defs, m_defs.Merges(), m_current.values, def.mergeNo);
        else
            m_pending[i] = m_current.values[i];
    }
    // Passes back the result of WriteParams for the queued values.
    return WriteParams(0);
}

bool CVYAudioProtocol::SelectFileEffect(int32_t index, int32_t kind)
{
    const std::vector<EffectRecord>& files = m_defs.EffectFiles();
    // List entries are applied like stored effects and sent as parameters; only the plain and
    // cloud file kinds send a file.
    if (kind == kEffectKindFileList || kind == kEffectKindExtraList) {
        const std::vector<EffectRecord>& list = kind == kEffectKindFileList ? files : m_effectLists.ExtraEffects();
        if (index < 0 || index >= static_cast<int32_t>(list.size()))
            return false;
        ApplyRecord(list[static_cast<size_t>(index)]);
        RaiseParamChanged();
        SendAllParams(0);
        return true;
    }
    if (kind != kEffectKindFile && kind != kEffectKindCloudFile)
        return false;
    if (index < 0 || index >= static_cast<int32_t>(files.size()))
        return false;
    const EffectRecord record = files[static_cast<size_t>(index)];
    // Here the record's path is relative to the resource folder, unlike the cloud and caller-given
    // paths below.
    const std::string path = m_config.resourceFolder + "/" + record.Path();
    if (!FileExists(path)) {
        VY_LOG("effect file %s does not exist", path.c_str());
        return false;
    }
    ApplyRecord(record);
    RaiseParamChanged();
    // The workspace keeps the applied record even when the device is not ready or the send fails;
    // the result is false in those cases.
    return IsDeviceReady() && SendEffectFile(path, 0);
}

bool CVYAudioProtocol::SelectCloudEffect(int32_t cloudId)
{
    const EffectRecord* found = FindDownloaded(cloudId);
    // A downloaded record's path is used as it is, without the resource folder.
    if (!found || !FileExists(found->Path()))
        return false;
    EffectRecord record = *found;
    // Bands are flattened on a copy, so the stored downloaded record keeps its own values.
    FlattenBands(record);
    ApplyRecord(record);
    RaiseParamChanged();
    return IsDeviceReady() && SendEffectFile(record.Path(), 0);
}

// The caller supplies both the file path and the number sent with it; the source record is
// flattened on a copy, as in SelectCloudEffect.
bool CVYAudioProtocol::ApplyFileEffect(const EffectRecord& source, const std::string& path, uint16_t number)
{
    if (!FileExists(path))
        return false;
    EffectRecord record = source;
    FlattenBands(record);
    ApplyRecord(record);
    RaiseParamChanged();
    return IsDeviceReady() && SendEffectFile(path, number);
}

// Finds the stored record behind the current selection from m_current's kind and index, or from
// its cloudId for a downloaded effect, and returns a copy.
EffectRecord CVYAudioProtocol::StoredCurrent() const
{
    const std::vector<EffectRecord>& effects = m_defs.Effects();
    const int32_t index = m_current.index;
    switch (m_current.kind) {
    case kEffectKindBuiltIn:
        if (index >= 0 && index < m_defs.DefaultEffectCount())
            return effects[static_cast<size_t>(index)];
        break;
    case kEffectKindDeviceCustom:
        if (index >= 0 && index < m_defs.DeviceCustomEffectCount())
            return effects[static_cast<size_t>(m_defs.DefaultEffectCount() + index)];
        break;
    case kEffectKindMyCustom:
        if (index >= 0 && index < static_cast<int32_t>(m_effectLists.MyEffects().size()))
            return m_effectLists.MyEffects()[static_cast<size_t>(index)];
        break;
    case kEffectKindDownloaded:
        // Downloaded effects are looked up by cloudId, not by index.
        if (const EffectRecord* found = FindDownloaded(m_current.cloudId))
            return *found;
        break;
    default:
        break;
    }
    // No stored effect (a file, a deleted personal effect): nothing to go back to.
    return EffectRecord::MakeEmpty();
}

bool CVYAudioProtocol::ResetGroupToEffect(int32_t group)
{
    if (group < 0 || group >= static_cast<int32_t>(m_groupParams.size()))
        return false;
    // The group's values come from the stored effect, not from the current ones, so a selection
    // with no stored record cannot be reset.
    const EffectRecord stored = StoredCurrent();
    if (stored.empty != 0)
        return false;
    const bool ready = IsDeviceReady();
    const std::vector<ParamDef>& defs = m_defs.ParamDefs();
    std::map<int32_t, uint32_t> words; // packed words of this group's parts only
    for (const int32_t p : m_groupParams[static_cast<size_t>(group)]) {
        // The workspace value changes even when the device is not ready; only the queuing is
        // skipped.
        m_current.values[p] = stored.values[p];
        if (!ready)
            continue;
        const ParamDef& def = defs[static_cast<size_t>(p)];
        if (def.bitMerge != 0) {
            // Each part is shifted left by its mergeEndBit and ORed into the word: a part of 3 at
            // mergeEndBit 4 adds 0x30. A shift outside 0 to 31 adds nothing rather than shifting
            // past the word.
            const uint32_t part = def.mergeEndBit >= 0 && def.mergeEndBit <= 31
                ? static_cast<uint32_t>(stored.values[p]) << def.mergeEndBit
                : 0;
            words[def.mergeNo] |= part;
        } else {
            m_pending[p] = stored.values[p];
        }
    }
    // A word still waiting in the throttle holds the parts as they were
    // before: the group's parts are packed into it afresh, not ORed over it.
    for (const auto& [key, word] : words)
        m_pending[key] = static_cast<int32_t>(word);
    RaiseParamChanged();
    if (ready)
        return WriteParams(0);
    return true;
}

bool CVYAudioProtocol::ApplyPreset(int32_t group, int32_t slot)
{
    const SPreset* preset = GetPreset(slot, group);
    // Both the slot and the group are checked; GetPreset already returns null for an unknown
    // group.
    if (!preset || group < 0 || group >= static_cast<int32_t>(m_groupParams.size()))
        return false;
    const std::vector<int32_t>& params = m_groupParams[static_cast<size_t>(group)];
    // A preset built for a different parameter count is refused, so its values never land on other
    // parameters.
    if (preset->count != static_cast<int32_t>(params.size()))
        return false;
    const bool ready = IsDeviceReady();
    const std::vector<ParamDef>& defs = m_defs.ParamDefs();
    // 32 is the preset's value capacity, the same as kPresetValues where the presets are loaded.
    for (size_t i = 0; i < params.size() && i < 32; ++i) {
        const int32_t p = params[i];
        m_current.values[p] = preset->values[i];
        if (!ready)
            continue;
        const ParamDef& def = defs[static_cast<size_t>(p)];
        if (def.bitMerge == 0)
            m_pending[p] = preset->values[i];
    }
    // Packed words from the parts as they now are: a word still waiting in
    // the throttle holds the parts as they were before.
    if (ready)
        for (const int32_t p : params)
            if (defs[static_cast<size_t>(p)].bitMerge != 0)
                m_pending[defs[static_cast<size_t>(p)].mergeNo]
                    = ComposeMerged(defs, m_defs.Merges(), m_current.values, defs[static_cast<size_t>(p)].mergeNo);
    RaiseParamChanged();
    // Not ready counts as success: the workspace holds the preset and nothing is written.
    return !ready || WriteParams(0);
}

} // namespace vy
