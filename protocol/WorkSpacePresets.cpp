// The workspace's presets: the built-in presets of groups 1 to 3 from the
// parameter document, the custom slots after them, saving a custom preset.
#include "base/Log.h"
#include "model/XmlRead.h"
#include "protocol/VYAudioProtocol.h"

#include <algorithm>

namespace vy {
namespace {

// Preset groups are 1 to 3; each keeps its built-in presets (at least four)
// and then this many custom slots.
constexpr int32_t kFirstPresetGroup = 1;
constexpr int32_t kLastPresetGroup = 3;
// A group with fewer built-in presets than this is cleared in LoadPresets and refused by
// SaveCustomPreset.
constexpr size_t kMinBuiltInPresets = 4;
constexpr size_t kCustomPresetSlots = 4;
constexpr size_t kPresetNameUnits = 31;
// ClampPreset and SaveCustomPreset stop at this many values even for a group with more parameters.
constexpr size_t kPresetValues = 32;

// Settings key of a slot, group then slot joined by an underscore: group 2, slot 5 gives "2_5".
// The slot counts the built-in presets too, so custom keys start at the group's built-in count.
std::string PresetKey(int32_t group, int32_t slot)
{
    return std::to_string(group) + "_" + std::to_string(slot);
}

// The name is shaped by EffectRecord::SetName, and then its first kPresetNameUnits units are
// copied; zero-filling preset.name first leaves everything after the copy as terminators.
void SetPresetName(SPreset& preset, const std::string& name)
{
    EffectRecord named;
    named.SetName(name);
    std::fill(std::begin(preset.name), std::end(preset.name), u'\0');
    std::copy(named.name, named.name + kPresetNameUnits, preset.name);
}

// Every value of the preset within its parameter's range: the product data
// and the settings file alike may hold values the card must not get.
void ClampPreset(const std::vector<ParamDef>& defs, const std::vector<int32_t>& params, SPreset& preset)
{
    // params[i] must be a valid index into defs. When a definition's maxVal is below its minVal,
    // the upper bound is raised to minVal, which keeps std::clamp's low <= high rule, so the value
    // becomes minVal; with min 0 and max 24 a stored 30 becomes 24.
    for (size_t i = 0; i < params.size() && i < kPresetValues; ++i) {
        const ParamDef& def = defs[static_cast<size_t>(params[i])];
        preset.values[i] = std::clamp(preset.values[i], def.minVal, std::max(def.minVal, def.maxVal));
    }
}

} // namespace

void CVYAudioProtocol::LoadPresets()
{
    // Both per-group vectors are indexed by group number and rebuilt on every call, so a reload
    // drops earlier lists; groups outside 1 to 3 stay empty with a built-in count of 0.
    m_presetLists.assign(m_groupParams.size(), {});
    m_builtInPresets.assign(m_groupParams.size(), 0);
    pugi::xml_document doc;
    pugi::xml_node section;
    // Without resources or the document, section stays a null pugixml node whose first_child is
    // null: the loop reads nothing, and the second pass then clears groups 1 to 3 for having under
    // four presets.
    if (m_config.resources && xml::LoadDocument(*m_config.resources, "parameter", doc))
        section = xml::FindSection(xml::Root(doc), "DefaultPresetInfo");
    const std::vector<ParamDef>& defs = m_defs.ParamDefs();
    for (pugi::xml_node entry = section.first_child(); entry; entry = entry.next_sibling()) {
        if (entry.type() != pugi::node_element)
            continue;
        // A missing group attribute reads as -1 and is skipped, like any group outside 1 to 3 or
        // without a parameter list.
        const int32_t group = xml::ReadInt(entry, "group", -1);
        if (group < kFirstPresetGroup || group > kLastPresetGroup
            || group >= static_cast<int32_t>(m_groupParams.size()))
            continue;
        const std::vector<int32_t>& params = m_groupParams[static_cast<size_t>(group)];
        const std::vector<int32_t> values = xml::ReadIntList(entry, "paramValue", kPresetValues);
        // The value count must equal the group's parameter count exactly; an entry that differs is
        // logged and dropped rather than partly used.
        if (values.size() != params.size()) {
            VY_LOG("preset %s of group %d has %zu values for %zu parameters: skipped", xml::Describe(entry).c_str(),
                group, values.size(), params.size());
            continue;
        }
        SPreset preset;
        SetPresetName(preset, xml::ReadText(entry, "name", kPresetNameUnits));
        for (size_t i = 0; i < params.size(); ++i)
            preset.values[i] = values[i];
        ClampPreset(defs, params, preset);
        // count records the parameter count the values were built for; ApplyPreset and the
        // custom-slot check below refuse any preset whose count differs.
        preset.count = static_cast<int32_t>(params.size());
        m_presetLists[static_cast<size_t>(group)].push_back(preset);
    }
    for (int32_t group = kFirstPresetGroup; group <= kLastPresetGroup; ++group) {
        if (group >= static_cast<int32_t>(m_presetLists.size()))
            break;
        std::vector<SPreset>& list = m_presetLists[static_cast<size_t>(group)];
        if (list.size() < kMinBuiltInPresets) {
            // Without its built-in presets a group keeps no presets at all.
            VY_LOG("group %d has %zu built-in presets: it keeps none", group, list.size());
            list.clear();
            continue;
        }
        // Taken before the custom slots are appended, so it counts only the document's presets.
        m_builtInPresets[static_cast<size_t>(group)] = list.size();
        const size_t count = m_groupParams[static_cast<size_t>(group)].size();
        for (size_t s = 0; s < kCustomPresetSlots; ++s) {
            SPreset stored;
            // The slot number is the list position the preset is about to take: with five built-in
            // presets, the four custom slots use keys g_5 to g_8.
            const auto slot = static_cast<int32_t>(list.size());
            // An unreadable slot, or one saved for a different parameter count, becomes a default
            // SPreset; either way the slot is pushed, so each kept group ends with its built-in
            // count plus four entries.
            if (!m_links.settings->ReadPreset(settings::kCustomPreset, PresetKey(group, slot), stored)
                || stored.count != static_cast<int32_t>(count))
                stored = SPreset {};
            else
                ClampPreset(defs, m_groupParams[static_cast<size_t>(group)], stored);
            list.push_back(stored);
        }
    }
}

const std::vector<SPreset>& CVYAudioProtocol::Presets(int32_t group) const
{
    // A static empty list lets an unknown group return a valid reference.
    static const std::vector<SPreset> kNone;
    if (group < 0 || group >= static_cast<int32_t>(m_presetLists.size()))
        return kNone;
    return m_presetLists[static_cast<size_t>(group)];
}

size_t CVYAudioProtocol::BuiltInPresetCount(int32_t group) const
{
    // Also 0 for a group that LoadPresets cleared, which is what SaveCustomPreset tests.
    if (group < 0 || group >= static_cast<int32_t>(m_builtInPresets.size()))
        return 0;
    return m_builtInPresets[static_cast<size_t>(group)];
}

const SPreset* CVYAudioProtocol::GetPreset(int32_t slot, int32_t group) const
{
    // The pointer is into m_presetLists, so it lasts only until LoadPresets rebuilds the lists.
    const std::vector<SPreset>& list = Presets(group);
    if (slot < 0 || slot >= static_cast<int32_t>(list.size()))
        return nullptr;
    return &list[static_cast<size_t>(slot)];
}

bool CVYAudioProtocol::SaveCustomPreset(const std::string& name, int32_t group, int32_t slot)
{
    if (group < kFirstPresetGroup || group > kLastPresetGroup || group >= static_cast<int32_t>(m_presetLists.size()))
        return false;
    std::vector<SPreset>& list = m_presetLists[static_cast<size_t>(group)];
    // Only the custom slots after the built-in presets take a save.
    const auto builtIn = static_cast<int32_t>(BuiltInPresetCount(group));
    // A built-in count under four means the group kept no presets; slots below it are built-in and
    // read-only, and an empty name is refused.
    if (builtIn < static_cast<int32_t>(kMinBuiltInPresets) || slot < builtIn
        || slot >= static_cast<int32_t>(list.size()) || name.empty())
        return false;
    SPreset preset;
    SetPresetName(preset, name);
    const std::vector<int32_t>& params = m_groupParams[static_cast<size_t>(group)];
    // Values come from the workspace's current values of the group's parameters, in the group's
    // order.
    for (size_t i = 0; i < params.size() && i < kPresetValues; ++i)
        preset.values[i] = m_current.values[params[i]];
    if (group == 2 || group == 3)
        preset.values[0] = 1; // the group's switch is on in a preset
    preset.count = static_cast<int32_t>(params.size());
    // The slot is written to settings first; the in-memory list changes only after a successful
    // write, so a failed save leaves both as they were.
    if (!m_links.settings->WritePreset(settings::kCustomPreset, PresetKey(group, slot), preset))
        return false;
    list[static_cast<size_t>(slot)] = preset;
    return true;
}

} // namespace vy
