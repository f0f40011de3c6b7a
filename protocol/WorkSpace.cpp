// The workspace: loading the definitions and the user's state, the current
// values and their way to the card, and the card's reports.
#include "base/Log.h"
#include "base/MessageTarget.h"
#include "base/UiLoop.h"
#include "device/CommDeviceMgmt.h"
#include "model/RuleSet.h"
#include "protocol/DeviceEvents.h"
#include "protocol/ParamControlBinder.h"
#include "protocol/ParamItems.h"
#include "protocol/VYAudioProtocol.h"
#include "protocol/WorkspaceEvents.h"

#include <algorithm>

namespace vy {

// Links can only be replaced while the protocol is stopped. The notify center and device manager
// are also copied into their own members, which the rest of the workspace reads (the center
// through load()).
bool CVYAudioProtocol::SetLinks(const SProtocolLinks& links)
{
    if (m_started) {
        VY_LOG("the protocol's links cannot change while it is started");
        return false;
    }
    m_links = links;
    m_notifyCenter = links.notifyCenter;
    m_appManager = links.deviceManager;
    return true;
}

namespace {

// Joins names with ", " and no leading separator, e.g. {"a", "b"} gives "a, b"; an empty list
// gives an empty string.
std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

} // namespace

// SetParam calls the throttle's Signal(), so this setup decides when and how queued values reach
// the card.
void CVYAudioProtocol::SetupSendThrottle(
    IMessageTarget* window, uint32_t timerId, uint32_t intervalMs, bool deferAlways)
{
    m_throttle.Setup(window, timerId, intervalMs, deferAlways);
}

// --- life ---

bool CVYAudioProtocol::Init()
{
    // Loading runs in dependency order: definitions, then groups and presets built from them, then
    // the current state, then the device slots, personal and downloaded lists. Hotkeys come last
    // because they are written into both effect lists.
    const std::vector<std::string> missing = MissingLinks(m_links, ELinkUse::kInit);
    if (!missing.empty()) {
        VY_LOG("the workspace cannot load: no %s linked", Joined(missing).c_str());
        return false;
    }
    const IResourceProvider* resources = m_config.resources;
    if (resources) {
        m_defs.LoadParamDefs(*resources, m_current);
        m_defs.LoadGroupDefs(*resources);
        m_defs.LoadDefaultEffects(*resources);
        m_defs.LoadEffectFiles(*resources, m_config.effectFileDocument);
    } else {
        VY_LOG("no definition documents: the workspace is empty");
        // With no definitions the effect list is empty, so neither branch below picks an effect
        // and m_current keeps whatever it held before.
        m_defs.Clear();
    }
    BuildGroups();
    LoadPresets();

    // The settings file can be edited by hand or damaged: what it holds is
    // brought into the parameters' ranges before it can reach the card.
    EffectRecord stored;
    // The stored state is used only when the rules report no support for syncing parameters from
    // the card. Otherwise, or when nothing is stored, the first defined effect becomes current.
    if (m_links.rules->SupportSyncDeviceParams() == 0
        && m_links.settings->ReadEffect(settings::kLastStatus, settings::kCurrentEffect, stored)) {
        m_defs.ClampToRanges(stored);
        m_current = stored;
    } else if (!m_defs.Effects().empty()) {
        m_current = m_defs.Effects()[0];
    }
    // m_saved is the baseline that IsModified compares against, so a freshly loaded state counts
    // as unchanged.
    m_saved = m_current;

    std::vector<EffectRecord>& effects = m_defs.Effects();
    // Device custom slots sit right after the built-in defaults. With 8 defaults, slot 2 is
    // effects[10]. A slot missing from the settings keeps its defined values.
    for (int32_t s = 0; s < m_defs.DeviceCustomEffectCount(); ++s) {
        EffectRecord slot;
        if (m_links.settings->ReadEffect(settings::kDeviceCustomEffect, std::to_string(s), slot)) {
            m_defs.ClampToRanges(slot);
            effects[static_cast<size_t>(m_defs.DefaultEffectCount() + s)] = slot;
        }
    }

    // A negative maximum from the rules is treated as 0.
    m_effectLists.LoadMyEffects(*m_links.settings, std::max<int32_t>(0, m_links.rules->MyEffectMaxCount()), &m_defs);
    m_effectLists.LoadDownloaded(*m_links.settings, m_config.downloadSection, &m_defs);
    LoadHotkeys();
    return true;
}

bool CVYAudioProtocol::Start()
{
    // Init runs on every successful start, so a restart reloads everything from the definitions
    // and settings.
    const std::vector<std::string> missing = MissingLinks(m_links, ELinkUse::kStart);
    if (!missing.empty()) {
        VY_LOG("the protocol cannot start: no %s linked", Joined(missing).c_str());
        return false;
    }
    if (!Init())
        return false;
    // The card's reports arrive only through this subscription. m_started is set after it, so a
    // failed Start still allows SetLinks.
    m_recvSubscription = CEventSubscription(
        *m_links.notifyCenter, events::kRecvData, [this](const CEventBase& event) { OnRecvData(event); });
    m_started = true;
    return true;
}

// m_started is cleared first so that SetLinks works again. The links themselves are kept, so Start
// can run later without relinking.
void CVYAudioProtocol::Release()
{
    m_started = false;
    m_recvSubscription.Reset();
    m_defs.Clear();
    m_effectLists.Clear();
    m_effectHotkeys.Clear();
    m_groupParams.clear();
    m_groupNames.clear();
    m_presetLists.clear();
    m_builtInPresets.clear();
    m_pending.clear();
}

// m_groupParams and m_groupNames are parallel: entry g of each describes group definition g.
void CVYAudioProtocol::BuildGroups()
{
    m_groupParams.clear();
    m_groupNames.clear();
    for (size_t g = 0; g < m_defs.GroupDefs().size(); ++g) {
        m_groupParams.push_back(m_defs.GroupParamNumbers(g));
        m_groupNames.push_back(m_defs.GroupDefs()[g].name);
    }
}

// A list index doubles as the hotkey's global index. Personal effects follow the device effects:
// with 20 device effects, personal slot 3 is 23. A stored hotkey of 0 leaves the record's own
// hotkey untouched.
void CVYAudioProtocol::LoadHotkeys()
{
    m_effectHotkeys.Clear();
    std::vector<EffectRecord>& effects = m_defs.Effects();
    for (size_t i = 0; i < effects.size(); ++i) {
        if (const uint32_t hotkey = m_effectHotkeys.Load(*m_links.settings, static_cast<int32_t>(i)))
            effects[i].hotkey = static_cast<int32_t>(hotkey);
    }
    std::vector<EffectRecord>& mine = m_effectLists.MyEffects();
    for (size_t s = 0; s < mine.size(); ++s) {
        const int32_t globalIndex = m_defs.DeviceEffectCount() + static_cast<int32_t>(s);
        if (const uint32_t hotkey = m_effectHotkeys.Load(*m_links.settings, globalIndex))
            mine[s].hotkey = static_cast<int32_t>(hotkey);
    }
}

const EffectRecord* CVYAudioProtocol::FindDownloaded(int32_t cloudId) const
{
    return m_effectLists.FindDownloaded(cloudId);
}

// --- reading ---

int32_t CVYAudioProtocol::GetValue(int32_t paramNo) const
{
    return m_current.Value(paramNo);
}

// All three must hold: a device manager is linked, the session is connected, and the manager
// reports the device open.
bool CVYAudioProtocol::IsDeviceReady() const
{
    ICommDeviceMgmt* manager = DeviceManager();
    return manager && m_session.IsConnected() && manager->IsOpen();
}

// Values below the device effect count are direct indices, with negatives raised to 0. Larger
// values carry a one-based slot in the high four bits. With 8 defaults and 12 device effects, 0x23
// gives 8 + 2 - 1 = 9. The result is clamped to the device effects, or to 0 when there are none.
int32_t CVYAudioProtocol::DecodeReportedEffect(int32_t value) const
{
    const int32_t deviceCount = m_defs.DeviceEffectCount();
    if (value < deviceCount)
        return std::max(0, value);
    const int32_t index = m_defs.DefaultEffectCount() + (value >> 4) - 1;
    return std::clamp(index, 0, std::max(0, deviceCount - 1));
}

// Same slot rule as DecodeReportedEffect, but the threshold is a fixed 16 and nothing is clamped.
// For example, 0x31 gives DefaultEffectCount() + 2.
int32_t CVYAudioProtocol::DecodeConnectEffect(int32_t value) const
{
    if (value < 16)
        return value;
    return m_defs.DefaultEffectCount() + (value >> 4) - 1;
}

bool CVYAudioProtocol::IsMerged(int32_t paramNo) const
{
    return m_defs.IsValidParam(paramNo) && m_defs.ParamDefs()[static_cast<size_t>(paramNo)].bitMerge != 0;
}

// Returns whether the event went out: it needs both a main window in the session and a notify
// center.
bool CVYAudioProtocol::FireIfMainWindow(const CEventBase& event)
{
    SNotifyCenter* center = m_notifyCenter.load();
    if (!m_session.MainWindow() || !center)
        return false;
    center->Fire(event);
    return true;
}

// --- values ---

void CVYAudioProtocol::SetParam(int32_t paramNo, int32_t value)
{
    // Invalid numbers are ignored. An unchanged value queues nothing, so repeated UI updates do
    // not resend. The new value is kept even when the card is not ready; it then stays local only.
    if (!m_defs.IsValidParam(paramNo))
        return;
    if (m_current.values[paramNo] == value)
        return;
    m_current.values[paramNo] = value;
    const ParamDef& def = m_defs.ParamDefs()[static_cast<size_t>(paramNo)];
    VY_DEBUG("SetParam: %s %d  %d", def.name.c_str(), paramNo, value);
    if (!IsDeviceReady())
        return;
    // A part of a packed word queues the whole word under its merge number, composed from all
    // current parts. Several parts changed before the throttle fires therefore collapse into one
    // write.
    if (def.bitMerge != 0)
        m_pending[def.mergeNo] = ComposeMerged(m_defs.ParamDefs(), m_defs.Merges(), m_current.values, def.mergeNo);
    else
        m_pending[paramNo] = value;
    m_throttle.Signal();
}

void CVYAudioProtocol::OnUiParamChanged(int controlId, int32_t paramNo, int32_t value)
{
    SetParam(paramNo, value);
    const int32_t eqFirst = m_defs.EqFirstParam();
    // EQ bands are the half-open range [eqFirst, eqFirst + count). With eqFirst 40 and 10 bands,
    // that is 40 to 49.
    if (paramNo >= eqFirst && paramNo < eqFirst + m_defs.EqBandCount())
        FireIfMainWindow(EventParamChanged({ { paramNo, value } }));
    if (controlId == kOneTouchSoundtrackId && m_current.kind != kEffectKindFile
        && m_current.kind != kEffectKindCloudFile) {
        // Without a rule for the effect number, both EQ and reverb are reported as affected.
        int32_t eqAffected = 1, reverbAffected = 1;
        // The rule of the whole effect number, not only its low four bits.
        if (const std::optional<EffectRule> rule = m_links.rules->Find(GetEffectNumberValue())) {
            eqAffected = rule->IsForbidEQ ? 0 : 1;
            reverbAffected = rule->IsForbidReverb ? 0 : 1;
        }
        if (SNotifyCenter* center = m_notifyCenter.load())
            center->Fire(EventOneTouchSoundtrack(value, eqAffected, reverbAffected));
    }
}

bool CVYAudioProtocol::SendAllParams(int all)
{
    if (!IsDeviceReady())
        return false;
    // Anything still queued is dropped and replaced by the set built here.
    m_pending.clear();
    const int32_t effectNumber = GetEffectNumberValue();
    // Only with all == 0, for a built-in default the card holds itself or a device custom slot,
    // does the effect number alone go out.
    if (all == 0
        && ((m_current.kind == kEffectKindBuiltIn && effectNumber < m_defs.DefaultEffectCount())
            || m_current.kind == kEffectKindDeviceCustom)) {
        // The card knows its own effects: only the selection travels.
        m_pending[m_defs.EffectNumberParam()] = effectNumber;
        return WriteParams(0);
    }
    // Otherwise the whole current set is composed; all != 0 is passed to ComposeFullSet as its
    // flag.
    ComposeFullSet(m_defs.ParamDefs(), m_current.values, all != 0, m_pending);
    return WriteParams(0);
}

bool CVYAudioProtocol::SendEffectNumber(int32_t value)
{
    if (!IsDeviceReady())
        return false;
    m_pending.clear();
    m_pending[m_defs.EffectNumberParam()] = value;
    return WriteParams(0);
}

// Writes the record's full set with WriteParams(1) instead of 0. m_current is not changed here.
bool CVYAudioProtocol::StoreEffectOnDevice(const EffectRecord& record)
{
    if (!IsDeviceReady())
        return false;
    m_pending.clear();
    ComposeFullSet(m_defs.ParamDefs(), record.values, false, m_pending);
    return WriteParams(1);
}

void CVYAudioProtocol::ApplyRecord(const EffectRecord& record)
{
    // Queued writes belong to the effect being replaced and are dropped.
    m_pending.clear();
    std::copy(std::begin(record.name), std::end(record.name), std::begin(m_current.name));
    m_current.cloudId = record.cloudId;
    m_current.kind = record.kind;
    m_current.index = record.index;
    m_current.isFile = record.isFile;
    const std::vector<ParamDef>& defs = m_defs.ParamDefs();
    // Only values marked sendDevice are taken from the record; the rest keep their current values.
    // Afterwards m_saved matches, so the applied effect counts as unmodified.
    for (size_t i = 0; i < defs.size() && i < kEffectValueCount; ++i) {
        if (defs[i].sendDevice != 0)
            m_current.values[i] = record.values[i];
    }
    m_saved = m_current;
}

// Without a binder nothing is refreshed or fired. Each parameter with a primary control is
// refreshed, and the EQ ones among them are gathered into one event. That event is fired even when
// it holds no items.
void CVYAudioProtocol::RaiseParamChanged()
{
    if (!m_binder)
        return;
    EventParamChanged event;
    const int32_t eqFirst = m_defs.EqFirstParam();
    const int32_t eqEnd = eqFirst + m_defs.EqBandCount();
    const auto count = static_cast<int32_t>(m_defs.ParamDefs().size());
    for (int32_t i = 0; i < count; ++i) {
        const int control = m_binder->PrimaryControl(i);
        if (control < 0)
            continue;
        m_binder->UpdateBoundControl(control, m_current.values[i]);
        if (i >= eqFirst && i < eqEnd)
            event.Add(i, m_current.values[i]);
    }
    FireIfMainWindow(event);
}

// --- the card's reports ---

void CVYAudioProtocol::OnRecvData(const CEventBase& event)
{
    // Events that are not packets are ignored. The code byte at kPacketCode selects the handler.
    const auto* report = dynamic_cast<const CPacketEvent*>(&event);
    if (!report)
        return;
    const uint8_t* packet = report->Packet().data();
    if (packet[kPacketCode] == cmd::kParamReport)
        OnParamReport(packet);
    else if (packet[kPacketCode] == cmd::kCustomEffectsChanged)
        SyncDeviceCustomEffects();
}

void CVYAudioProtocol::OnParamReport(const uint8_t* packet)
{
    // Items are handled in packet order. An effect-number item first applies that effect's record,
    // which clears every queued write, and then the reported raw value overwrites the number.
    const std::vector<SParamItem> items = ReadItemList(packet, GetPacketLength(), EItemEncoding::kParamReport);
    EventParamChanged changed;
    for (const SParamItem& item : items) {
        if (item.number == m_defs.EffectNumberParam()) {
            const int32_t index = DecodeReportedEffect(item.value);
            if (index >= 0 && index < static_cast<int32_t>(m_defs.Effects().size()))
                ApplyRecord(m_defs.Effects()[static_cast<size_t>(index)]);
        }
        // Items before an undefined one stay applied, and their controls stay updated. The method
        // returns early, so neither RaiseParamChanged nor the changed event runs.
        if (!m_defs.IsValidParam(item.number)) {
            VY_LOG("parameter report names parameter %d, which is not defined: the rest is ignored", item.number);
            return;
        }
        m_current.values[item.number] = item.value;
        // The card's value wins over the page's still waiting in the
        // throttle, or page and card would disagree once it is written.
        const ParamDef& def = m_defs.ParamDefs()[static_cast<size_t>(item.number)];
        m_pending.erase(def.bitMerge != 0 ? def.mergeNo : item.number);
        // A packed word's parts follow it (and a part its word).
        std::vector<int32_t> touched { item.number };
        // touched starts with the reported number, and SettleMerged may add related parts or
        // words. Each touched number then updates its control and joins the event.
        SettleMerged(m_defs.ParamDefs(), m_defs.Merges(), m_current.values, { item.number }, &touched);
        for (const int32_t n : touched) {
            if (m_binder) {
                const int control = m_binder->PrimaryControl(n);
                if (control >= 0)
                    m_binder->UpdateBoundControl(control, m_current.values[n]);
            }
            changed.Add(n, m_current.values[n]);
        }
    }
    // Refreshes every bound control and the main window's EQ. The collected changes go to the
    // notify center whenever the packet held items, with or without a main window.
    RaiseParamChanged();
    if (!items.empty()) {
        if (SNotifyCenter* center = m_notifyCenter.load())
            center->Fire(changed);
    }
}

void CVYAudioProtocol::SyncDeviceCustomEffects()
{
    // Slots run one-based here, so slot s maps to effects[DefaultEffectCount() + s - 1]. Slot 1 is
    // the first entry after the defaults.
    if (m_links.rules->SupportCustomSync() == 0 || !IsDeviceReady())
        return;
    std::vector<EffectRecord>& effects = m_defs.Effects();
    for (int32_t s = 1; s <= m_defs.DeviceCustomEffectCount(); ++s) {
        const auto index = static_cast<size_t>(m_defs.DefaultEffectCount() + s - 1);
        if (index < effects.size())
            GetDevDiyEff(s, effects[index]); // a slot that fails keeps its values
    }
}

} // namespace vy
