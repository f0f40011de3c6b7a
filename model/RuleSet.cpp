/*
 * Keeps the product rules from the "rule" document behind one mutex. Load and LoadText first reset
 * the values and then parse the document. The static Read fills a fresh Values, which Replace
 * swaps in, so a reader on another thread sees either the reset values or a complete new set,
 * never a half-read one. ApplyModelOverride then changes only adpcm and the sample rate. Each
 * getter copies its field out while holding the lock.
 */
#include "model/RuleSet.h"

#include "model/DeviceModel.h"
#include "model/XmlRead.h"

#include <pugixml.hpp>

#include <algorithm>
#include <utility>

namespace vy {

RuleSet::RuleSet() = default;

RuleSet& RuleSet::Instance()
{
    // A function-local static is built once, on the first call, and C++ makes that first
    // initialisation thread-safe.
    static RuleSet instance;
    return instance;
}

void RuleSet::Reset()
{
    // Reset goes through Replace, so the default values are swapped in under the lock like any
    // loaded set.
    Replace(Values {});
}

void RuleSet::Replace(Values values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values = std::move(values);
}

bool RuleSet::Load(const IResourceProvider& resources, LoadReport* report)
{
    // Resetting first means a missing or broken document leaves the defaults in place, not the
    // values from the previous load.
    Reset();
    pugi::xml_document doc;
    if (!xml::LoadDocument(resources, "rule", doc, report))
        return false;
    Values values;
    // Read fails only before it writes any field, so a false result still swaps in plain default
    // values, the same as the reset.
    bool found = Read(doc, values, report);
    Replace(std::move(values));
    return found;
}

bool RuleSet::LoadText(std::string_view text, LoadReport* report)
{
    Reset();
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) {
        if (report)
            report->Add("document \"rule\" is not well-formed");
        return false;
    }
    Values values;
    bool found = Read(doc, values, report);
    Replace(std::move(values));
    return found;
}

bool RuleSet::Read(const pugi::xml_document& doc, Values& values, LoadReport* report)
{
    pugi::xml_node root = xml::Root(doc);
    if (!root) {
        if (report)
            report->Add("document \"rule\" has no VyAudio element");
        return false;
    }
    pugi::xml_node rule = xml::FindChild(root, "Rule");
    if (!rule) {
        if (report)
            report->Add("document \"rule\" has no Rule element");
        return false;
    }

    // Both save rules read an attribute named bSwitchToCloudEff. The cast keeps only the low byte,
    // so 257 is stored as 1.
    if (pugi::xml_node save = xml::FindSection(rule, "SaveEffectRule")) {
        if (pugi::xml_node cloud = xml::FindSection(save, "SaveEffectToCloudRule"))
            values.switchAfterDeviceSave = static_cast<uint8_t>(xml::ReadInt(cloud, "bSwitchToCloudEff", 0, report));
        if (pugi::xml_node diy = xml::FindSection(save, "SaveEffectToDiyRule"))
            values.switchAfterMySave = static_cast<uint8_t>(xml::ReadInt(diy, "bSwitchToCloudEff", 0, report));
    }

    if (pugi::xml_node effects = xml::FindSection(rule, "EffectRule")) {
        // Every element child counts as an effect rule, whatever its tag; comments and text nodes
        // are skipped.
        for (pugi::xml_node child : effects.children()) {
            if (child.type() != pugi::node_element)
                continue;
            int32_t effectNo = xml::ReadInt(child, "EffectNo", -1, report);
            // EffectNo falls back to -1 when it is absent, so an absent number and a negative one
            // are both dropped, and no negative key reaches the map.
            if (effectNo < 0) {
                if (report)
                    report->Add(xml::Describe(child) + " has no EffectNo and is ignored");
                continue;
            }
            EffectRule r;
            // ReadBool's result is stored as 0 or 1. Each fallback matches the EffectRule
            // initialiser: forbid flags default to 0 and enable flags to 1.
            r.IsForbidVC = xml::ReadBool(child, "IsForbidVC", false);
            r.IsForbidEQ = xml::ReadBool(child, "IsForbidEQ", false);
            r.IsForbidReverb = xml::ReadBool(child, "IsForbidReverb", false);
            r.IsForbidPitch = xml::ReadBool(child, "IsForbidPitch", false);
            r.IsForbidReverbAndPitch = xml::ReadBool(child, "IsForbidReverbAndPitch", false);
            r.IsForbidEletric = xml::ReadBool(child, "IsForbidEletric", false);
            r.IsSwitchToPitchTabPage = xml::ReadBool(child, "IsSwitchToPitchTabPage", false);
            r.IsEnableSaveEffect = xml::ReadBool(child, "IsEnableSaveEffect", true);
            r.IsEnableOneTouchSoundtrack = xml::ReadBool(child, "IsEnableOneTouchSoundtrack", true);
            r.IsEnableDodge = xml::ReadBool(child, "IsEnableDodge", true);
            values.effectRules[effectNo] = r; // a later rule for the same number wins
        }
    }

    if (pugi::xml_node other = xml::FindSection(rule, "OtherRule")) {
        const int32_t myEffects = xml::ReadInt(other, "MyEffectMaxCount", kDefaultMyEffectMaxCount, report);
        // The count is held to 0..1000, with a note when it moves: 5000 becomes 1000 and -3
        // becomes 0.
        values.myEffectMaxCount = std::clamp(myEffects, 0, kMaxMyEffectCount);
        if (report && values.myEffectMaxCount != myEffects)
            report->Add("MyEffectMaxCount " + std::to_string(myEffects) + " is taken as "
                + std::to_string(values.myEffectMaxCount));
        values.deviceCustomCanRename = xml::ReadBool(other, "DeviceCustomEffectCanChangeName", true);
        // Present section, absent attribute: no prompt (the reset value prompts).
        values.tipSaveOnChange = xml::ReadBool(other, "NeedTipSaveAsEffectByParamChange", false);
    }
    if (pugi::xml_node sync = xml::FindSection(rule, "SupportCustomSync"))
        values.supportCustomSync = xml::ReadInt(sync, "value", 0, report);
    if (pugi::xml_node sync = xml::FindSection(rule, "SupportSyncDeviceEffectParam"))
        values.supportSyncDeviceParams = xml::ReadInt(sync, "value", 0, report);

    if (pugi::xml_node sound = xml::FindSection(rule, "SoundDownloadRule")) {
        if (pugi::xml_node adpcm = xml::FindSection(sound, "ADPCM"))
            values.adpcm = xml::ReadInt(adpcm, "value", 0, report);
        if (pugi::xml_node rate = xml::FindSection(sound, "SoundSampleRate"))
            values.soundSampleRate = xml::ReadInt(rate, "value", kDefaultSampleRate, report);
        // Every child in turn: the last one decides channels and bits, and the
        // limit lists of all children are joined in document order.
        for (pugi::xml_node child : sound.children()) {
            if (child.type() != pugi::node_element)
                continue;
            // Defaults apply per child. If the last child has no ChannelNum, channelNum returns to
            // 1 even when an earlier child gave 2.
            values.channelNum = xml::ReadInt(child, "ChannelNum", kDefaultChannels, report);
            values.bitPerSample = xml::ReadInt(child, "BitPerSample", kDefaultBitsPerSample, report);
            // SIZE_MAX puts no limit on the item count, so every child's full list is appended.
            std::vector<int32_t> limits = xml::ReadIntList(child, "MaxInterceptDuration", SIZE_MAX, report);
            values.maxInterceptDurations.insert(values.maxInterceptDurations.end(), limits.begin(), limits.end());
        }
    }
    // Returns true once Rule exists, whatever sections it holds; any missing section keeps its
    // default values.
    return true;
}

void RuleSet::ApplyModelOverride(std::string_view model)
{
    // Only adpcm and the sample rate are replaced. The channel count, the bit depth and the
    // duration limits keep what the document gave.
    ModelSoundFormat format = SoundFormatForModel(model);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.adpcm = format.adpcm;
    m_values.soundSampleRate = format.sampleRate;
}

std::optional<EffectRule> RuleSet::Find(int32_t effectNo) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The rule is returned by value, so the caller's copy stays valid after a later reload.
    auto it = m_values.effectRules.find(effectNo);
    if (it == m_values.effectRules.end())
        return std::nullopt;
    return it->second;
}

std::map<int32_t, EffectRule> RuleSet::EffectRules() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.effectRules;
}

// Each generated getter returns a copy made under the lock, so MaxInterceptDurations copies the
// whole list on every call.
#define VY_RULE_GETTER(type, method, field)                                                                            \
    type RuleSet::method() const                                                                                       \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(m_mutex);                                                                     \
        return m_values.field;                                                                                         \
    }

VY_RULE_GETTER(uint8_t, SwitchAfterDeviceSave, switchAfterDeviceSave)
VY_RULE_GETTER(uint8_t, SwitchAfterMySave, switchAfterMySave)
VY_RULE_GETTER(int32_t, MyEffectMaxCount, myEffectMaxCount)
VY_RULE_GETTER(bool, DeviceCustomCanRename, deviceCustomCanRename)
VY_RULE_GETTER(bool, TipSaveOnChange, tipSaveOnChange)
VY_RULE_GETTER(int32_t, SupportCustomSync, supportCustomSync)
VY_RULE_GETTER(int32_t, SupportSyncDeviceParams, supportSyncDeviceParams)
VY_RULE_GETTER(int32_t, Adpcm, adpcm)
VY_RULE_GETTER(int32_t, SoundSampleRate, soundSampleRate)
VY_RULE_GETTER(int32_t, ChannelNum, channelNum)
VY_RULE_GETTER(int32_t, BitPerSample, bitPerSample)
VY_RULE_GETTER(std::vector<int32_t>, MaxInterceptDurations, maxInterceptDurations)

#undef VY_RULE_GETTER

} // namespace vy
