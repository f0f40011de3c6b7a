/*
 * Reads the device definitions from XML documents served by a resource provider and keeps them for
 * the workspace. Each loader clears its own fields, opens one section through OpenSection and
 * walks that section's child elements in document order, adding notes to the optional LoadReport.
 * Parameters must load before groups, because the group checks and the effect-number choice test
 * positions against m_paramDefs; LoadAll keeps that order. ClampToRanges and GroupParamNumbers
 * work on the loaded parameter list and merge table afterwards.
 */
#include "model/Definitions.h"

#include "base/Utf.h"
#include "model/ParamEncoding.h"
#include "model/XmlRead.h"

#include <pugixml.hpp>

#include <algorithm>

namespace vy {
namespace {

constexpr std::string_view kParameterDocument = "parameter";

// The section's entries: its child elements in document order, tags not examined.
std::vector<pugi::xml_node> Entries(pugi::xml_node section)
{
    std::vector<pugi::xml_node> entries;
    for (pugi::xml_node child : section.children())
        if (child.type() == pugi::node_element)
            entries.push_back(child);
    return entries;
}

// Finds `VyAudio` and the named section of a document.
pugi::xml_node OpenSection(const IResourceProvider& resources, std::string_view document, std::string_view section,
    pugi::xml_document& doc, LoadReport* report)
{
    // The returned node lives in the caller's `doc`, which must stay alive while the node is used;
    // every failure returns an empty node, which callers test as false.
    if (!xml::LoadDocument(resources, document, doc, report))
        return {};
    pugi::xml_node root = xml::Root(doc);
    if (!root) {
        if (report)
            report->Add("document \"" + std::string(document) + "\" has no VyAudio element");
        return {};
    }
    pugi::xml_node found = xml::FindSection(root, section);
    if (!found && report)
        report->Add("document \"" + std::string(document) + "\" has no section " + std::string(section));
    return found;
}

void ReadValues(pugi::xml_node entry, EffectRecord& record, LoadReport* report)
{
    // At most kEffectValueCount numbers are asked for; positions past the list that was read keep
    // their current value, which is zero in a fresh record.
    std::vector<int32_t> values = xml::ReadIntList(entry, "paramValue", kEffectValueCount, report);
    std::copy(values.begin(), values.end(), record.values);
}

std::string ReadEffectName(pugi::xml_node entry, LoadReport* report)
{
    return xml::ReadText(entry, "name", kEffectNameUnits - 1, report);
}

} // namespace

bool CDefinitions::LoadParamDefs(const IResourceProvider& resources, EffectRecord& current, LoadReport* report)
{
    // Both are cleared before the document opens, so a failed load leaves them empty while
    // `current` stays untouched.
    m_paramDefs.clear();
    m_mergeTable.clear();
    pugi::xml_document doc;
    pugi::xml_node section = OpenSection(resources, kParameterDocument, "DefaultParamInfo", doc, report);
    if (!section)
        return false;

    std::vector<pugi::xml_node> entries = Entries(section);
    if (entries.size() > static_cast<size_t>(kMaxParams)) {
        // The record holds 64 values: a 65th parameter would have nowhere to live.
        if (report)
            report->Add("DefaultParamInfo holds " + std::to_string(entries.size()) + " parameters, only the first "
                + std::to_string(kMaxParams) + " are kept");
        entries.resize(kMaxParams);
    }
    // Position k, not the declared paramNo, decides where a definition lives and which value of
    // `current` gets its default; a mismatch is only noted.
    for (size_t k = 0; k < entries.size(); ++k) {
        pugi::xml_node entry = entries[k];
        ParamDef def;
        def.paramNo = xml::ReadInt(entry, "paramNo", 0, report);
        def.name = xml::ReadText(entry, "name", kParamNameChars, report);
        def.minVal = xml::ReadInt(entry, "minVal", 0, report);
        def.maxVal = xml::ReadInt(entry, "maxVal", 0, report);
        def.defVal = xml::ReadInt(entry, "defVal", 0, report);
        def.sendDevice = xml::ReadInt(entry, "sendDevice", 0, report);
        def.bRecord = xml::ReadInt(entry, "bRecord", 1, report);
        def.valByte = xml::ReadInt(entry, "valByte", 0, report);
        def.bitMerge = xml::ReadInt(entry, "bitMerge", 0, report);
        def.mergeNo = xml::ReadInt(entry, "mergeNo", 0, report);
        def.mergeStartBit = xml::ReadInt(entry, "mergeStartBit", 0, report);
        def.mergeEndBit = xml::ReadInt(entry, "mergeEndBit", 0, report);
        if (report && def.paramNo != static_cast<int32_t>(k))
            report->Add(xml::Describe(entry) + " has paramNo " + std::to_string(def.paramNo) + " at position "
                + std::to_string(k));
        // Keyed by the carrier's mergeNo; the multimap keeps every part of one word, in reading
        // order, for ComposeMerged and UnpackMerged.
        if (def.bitMerge != 0)
            m_mergeTable.emplace(def.mergeNo, def.paramNo);
        // k is below 64 here because of the resize above, so the write stays inside values.
        current.values[k] = def.defVal;
        m_paramDefs.push_back(std::move(def));
    }

    // The checks run after the loop so that a mergeNo pointing forward to a later entry is tested
    // against the full list.
    if (report) {
        for (const ParamDef& def : m_paramDefs) {
            if (def.bitMerge == 0)
                continue;
            if (!IsValidParam(def.mergeNo))
                report->Add("parameter " + std::to_string(def.paramNo) + " is packed into "
                    + std::to_string(def.mergeNo) + ", which is not a parameter");
            // A shift outside 0..31 makes the part drop out of every packed word, since
            // ShiftedPart refuses it.
            if (def.mergeEndBit < 0 || def.mergeEndBit > 31)
                report->Add("parameter " + std::to_string(def.paramNo) + " has a shift of "
                    + std::to_string(def.mergeEndBit) + " bits");
        }
    }
    return true;
}

bool CDefinitions::LoadGroupDefs(const IResourceProvider& resources, LoadReport* report)
{
    m_groupDefs.clear();
    // Reset so that a failed load or a missing group leaves 0 for the equaliser range and the
    // effect-number parameter.
    m_eqFirstParam = 0;
    m_eqBandCount = 0;
    m_effectNumberParam = 0;
    pugi::xml_document doc;
    pugi::xml_node section = OpenSection(resources, kParameterDocument, "DefaultGroupInfo", doc, report);
    if (!section)
        return false;

    for (pugi::xml_node entry : Entries(section)) {
        GroupDef group;
        group.name = xml::ReadText(entry, "name", kGroupNameChars, report);
        group.nParam = xml::ReadInt(entry, "nParam", 0, report);
        group.paramNos = xml::ReadIntList(entry, "paramNos", kGroupMaxParams, report);
        if (report && (group.nParam < 0 || static_cast<size_t>(group.nParam) > group.paramNos.size()))
            report->Add(xml::Describe(entry) + " counts " + std::to_string(group.nParam) + " parameters but lists "
                + std::to_string(group.paramNos.size()));

        // An empty list reads as parameter 0, as an all-zero number array would.
        const int32_t first = group.paramNos.empty() ? 0 : group.paramNos.front();
        // A later group whose name matches overwrites an earlier one's values, so the last match
        // wins.
        if (group.name.find("均衡") != std::string::npos) {
            m_eqFirstParam = first;
            m_eqBandCount = group.nParam;
        } else if (group.name.find("音效编号") != std::string::npos) {
            // Every effect record is written at this position: only a
            // position the records hold is taken.
            const bool valid = first >= 0 && first < static_cast<int32_t>(kEffectValueCount)
                && (m_paramDefs.empty() || IsValidParam(first));
            // With parameters loaded, the position must also name one; if groups load first, only
            // the 0..63 range is tested. Example: a first number of 70 gives 0 and a note.
            m_effectNumberParam = valid ? first : 0;
            if (!valid && report)
                report->Add(xml::Describe(entry) + " names effect-number parameter " + std::to_string(first)
                    + ", which is not a parameter: parameter 0 is used");
        }
        m_groupDefs.push_back(std::move(group));
    }

    if (report && !m_paramDefs.empty()) {
        for (size_t g = 0; g < m_groupDefs.size(); ++g) {
            const GroupDef& group = m_groupDefs[g];
            // Only the first nParam numbers count, limited to the list: nParam 5 with 3 numbers
            // checks 3, and a negative nParam checks none.
            size_t used = std::min(group.paramNos.size(), static_cast<size_t>(std::max(group.nParam, 0)));
            for (size_t i = 0; i < used; ++i)
                if (!IsValidParam(group.paramNos[i]))
                    report->Add("group " + std::to_string(g) + " (" + group.name + ") names parameter "
                        + std::to_string(group.paramNos[i]) + ", which does not exist");
        }
    }
    return true;
}

bool CDefinitions::LoadDefaultEffects(const IResourceProvider& resources, LoadReport* report)
{
    // Lists and counts are cleared first, so a failed load leaves both effect lists empty and
    // their counts at zero.
    m_effects.clear();
    m_deviceSlotDefaults.clear();
    m_defaultEffectCount = 0;
    m_deviceCustomEffectCount = 0;
    pugi::xml_document doc;
    pugi::xml_node section = OpenSection(resources, kParameterDocument, "DefaultEffectInfo", doc, report);
    if (!section)
        return false;

    std::vector<EffectRecord> builtIn;
    std::vector<EffectRecord> custom;
    for (pugi::xml_node entry : Entries(section)) {
        EffectRecord record;
        record.SetName(ReadEffectName(entry, report));
        record.kind = xml::ReadInt(entry, "effectType", 0, report);
        ReadValues(entry, record, report);
        // Only kind kEffectKindDeviceCustom goes to the custom part; every other kind, unknown
        // ones included, counts as built-in.
        std::vector<EffectRecord>& part = record.kind == kEffectKindDeviceCustom ? custom : builtIn;
        // Indices count within each part: entries of kinds 0, 1, 0 get indices 0, 1 and 0, and
        // global positions 0 and 1 for the built-ins and 2 for the custom one.
        record.index = static_cast<int32_t>(part.size());
        part.push_back(record);
    }
    m_defaultEffectCount = static_cast<int32_t>(builtIn.size());
    m_deviceCustomEffectCount = static_cast<int32_t>(custom.size());
    // Built-ins come first, so a global index below m_defaultEffectCount is a built-in and the
    // rest are slots.
    m_effects = std::move(builtIn);
    m_effects.insert(m_effects.end(), custom.begin(), custom.end());
    // This is the untouched copy that DeviceSlotDefault serves, kept apart from m_effects, whose
    // slots callers may overwrite.
    m_deviceSlotDefaults = std::move(custom);
    return true;
}

bool CDefinitions::LoadEffectFiles(
    const IResourceProvider& resources, std::string_view documentName, LoadReport* report)
{
    m_effectFiles.clear();
    pugi::xml_document doc;
    pugi::xml_node section = OpenSection(resources, documentName, "ZanEffectFiles", doc, report);
    if (!section)
        return false;

    for (pugi::xml_node entry : Entries(section)) {
        EffectRecord record;
        record.SetName(ReadEffectName(entry, report));
        // Files made on Windows separate folders with backslashes.
        std::string path = xml::ReadText(entry, "path", kEffectPathUnits - 1, report);
        std::replace(path.begin(), path.end(), '\\', '/');
        // An empty, absolute or parent-referring path is only noted; the record keeps it as read.
        if (report && (path.empty() || path.front() == '/' || path.find("..") != std::string::npos))
            report->Add(xml::Describe(entry) + " path \"" + path + "\" is not a file inside the resource folder");
        record.SetPath(path);
        ReadValues(entry, record, report);
        record.kind = kEffectKindFile;
        record.index = static_cast<int32_t>(m_effectFiles.size());
        record.isFile = 1;
        m_effectFiles.push_back(record);
    }
    return true;
}

bool CDefinitions::LoadAll(
    const IResourceProvider& resources, std::string_view effectFileDocument, EffectRecord& current, LoadReport* report)
{
    // Each loader is called before `&& ok` is tested, so one failure never skips the loaders after
    // it; parameters go first because group loading checks against them.
    bool ok = LoadParamDefs(resources, current, report);
    ok = LoadGroupDefs(resources, report) && ok;
    ok = LoadDefaultEffects(resources, report) && ok;
    ok = LoadEffectFiles(resources, effectFileDocument, report) && ok;
    return ok;
}

std::vector<int32_t> CDefinitions::GroupParamNumbers(size_t group) const
{
    std::vector<int32_t> numbers;
    if (group >= m_groupDefs.size())
        return numbers;
    const GroupDef& def = m_groupDefs[group];
    // The same rule as the load-time check applies: at most nParam numbers, never past the list;
    // invalid numbers are dropped here without a note.
    size_t used = std::min(def.paramNos.size(), static_cast<size_t>(std::max(def.nParam, 0)));
    for (size_t i = 0; i < used; ++i)
        if (IsValidParam(def.paramNos[i]))
            numbers.push_back(def.paramNos[i]);
    return numbers;
}

const EffectRecord* CDefinitions::DeviceSlotDefault(int32_t slot) const
{
    if (slot < 0 || slot >= static_cast<int32_t>(m_deviceSlotDefaults.size()))
        return nullptr;
    // The pointer stays valid until the next LoadDefaultEffects or Clear rebuilds the vector.
    return &m_deviceSlotDefaults[static_cast<size_t>(slot)];
}

void CDefinitions::ClampToRanges(EffectRecord& record) const
{
    const size_t count = std::min(m_paramDefs.size(), kEffectValueCount);
    for (size_t i = 0; i < count; ++i) {
        const ParamDef& def = m_paramDefs[i];
        // The upper bound is raised to minVal when the range is reversed: minVal 10 with maxVal 5
        // pins the value to 10.
        record.values[i] = std::clamp(record.values[i], def.minVal, std::max(def.minVal, def.maxVal));
    }
    // upper_bound jumps past equal keys, so each packed word is rebuilt once, however many parts
    // it has.
    for (auto word = m_mergeTable.begin(); word != m_mergeTable.end(); word = m_mergeTable.upper_bound(word->first)) {
        // The word is composed after the clamp, so it is made from clamped parts; the carrier's
        // own clamped value is replaced by the word.
        if (IsValidParam(word->first) && word->first < static_cast<int32_t>(kEffectValueCount))
            record.values[word->first] = ComposeMerged(m_paramDefs, m_mergeTable, record.values, word->first);
    }
}

void CDefinitions::Clear()
{
    m_paramDefs.clear();
    m_mergeTable.clear();
    m_groupDefs.clear();
    m_effects.clear();
    m_deviceSlotDefaults.clear();
    m_effectFiles.clear();
    m_eqFirstParam = 0;
    m_eqBandCount = 0;
    m_effectNumberParam = 0;
    m_defaultEffectCount = 0;
    m_deviceCustomEffectCount = 0;
}

} // namespace vy
