/*
 * The main part of the effect page. Setup binds the parameter controls, reads the EffectBtn table
 * of the "ui" resource document into m_buttons keyed by control id, adds the equaliser bands and
 * writes the button texts. OnUiEvent sends equaliser gains to workspace parameters, table buttons
 * to OnButton, and right clicks on effect buttons to the effect menu. It also opens the device
 * dialog from the settings button and passes anything else to the binder. Every effect selection
 * ends in RefreshPage, which checks the current effect's button, sets the title and lays the
 * covers for the rule found from the effect number value. m_checkedPresets holds the last applied
 * preset per group and is emptied when a new effect is selected or restored.
 */
#include "app/effect/EffectUIHandler.h"

#include "app/effect/CloudEffectListMcAdapter.h"
#include "app/effect/DlgSaveEffect.h"
#include "app/effect/DlgSavePreset.h"
#include "app/effect/DownloadEffectListMcAdapter.h"
#include "app/effect/EffectNames.h"
#include "app/effect/EffectTreeViewAdapter.h"
#include "app/effect/EffectUseButton.h"
#include "app/effect/PresetNames.h"
#include "app/shell/DlgDeviceInfo.h"
#include "base/Log.h"
#include "cloud/CloudEffectFileDownloader.h"
#include "model/RuleSet.h"
#include "model/XmlRead.h"
#include "protocol/HotkeyPause.h"
#include "protocol/TipSink.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/controls/ControlEvents.h"
#include "ui/controls/VyEQ.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/ItemView.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/TabCtrl.h"
#include "ui/toolkit/Tr.h"

#include <cmath>
#include <cstdio>

namespace vy {
namespace {

// Knobs that ForbidVolume greys along with its cover; kReverbKnobs does the same for ForbidReverb.
constexpr int kVolumeKnobs[] = { 8000, 8001, 8002 };
constexpr int kReverbKnobs[] = { 8003, 8004 };
// The toggles ResetToggles clears; the dodge and one-touch toggles below are among them.
constexpr int kToggleIds[] = { 7006, 7007, 7008, 7009, 7010 };
constexpr int kDodgeToggle = 7007;
constexpr int kOneTouchToggle = 7010;
constexpr const char* kForbiddenColour = "#f0f0f0";
// What the covers of the equaliser and reverb say while the one-touch soundtrack holds them.
constexpr const char* kOneTouchReason = "一键原声开启时不能调节";
const QColor kSlotText(0xe6, 0xe6, 0xe6);
const QColor kEmptySlotText(0x75, 0x75, 0x75);
constexpr const char* kNormalColour = "#64E7DD";
constexpr const char* kForbiddenLine = "#f0f0f0ff";
constexpr const char* kNormalLine = "#2ecbc6ff";
// The Q of every band LoadEqBands adds.
constexpr double kBandQ = 1.7;
// The device information popup hangs from this point of the settings button.
constexpr int kInfoAnchorDx = 30;
constexpr int kInfoAnchorDy = 25;

namespace btn {
// The btnType values of the EffectBtn table. LoadButtons also gives kSaveEffect or kSavePreset to
// an item's saveBtnId control.
constexpr int kEffect = 0;
constexpr int kPreset = 1;
constexpr int kRestore = 2;
constexpr int kSaveEffect = 3;
constexpr int kSaveEffect2 = 4;
constexpr int kGroupReset = 5;
constexpr int kSavePreset = 6;
} // namespace btn

} // namespace

std::string CEffectUIHandler::MessageText(int code)
{
    // Codes without a case, such as 10 and 11, return an empty string, which ShowMessage drops.
    switch (code) {
    case 0:
        return Tr("操作成功！");
    case 1:
        return Tr("使用音效失败！");
    case 2:
        return Tr("已发送到设备！");
    case 3:
        return Tr("发送到设备失败！");
    case 4:
        return Tr("您尚未保存音效！");
    case 5:
        return Tr("音效不存在！");
    case 6:
        return Tr("使用预设失败！");
    case 7:
        return Tr("您尚未保存预设！");
    case 8:
        return Tr("预设不存在！");
    case 9:
        return Tr("您正在使用未下载的云音效");
    case 12:
        return Tr("成功添加到我的音效中！");
    case 13:
        return Tr("添加到我的音效自定义失败！");
    case 14:
        return Tr("音效中已存在相同名称！");
    case 15:
        return Tr("此热键已经被占用，设置热键失败！");
    default:
        return {};
    }
}

CEffectUIHandler::CEffectUIHandler(CVYAudioProtocol& workspace, SHostWnd& mainWindow, ITipSink* tips)
    : m_workspace(workspace)
    , m_main(mainWindow)
    , m_tips(tips)
    , m_binder(workspace)
    , m_covers(mainWindow)
{
}

CEffectUIHandler::~CEffectUIHandler()
{
    // The lists are let go first. Then each download gets up to kStopTimeoutMs to stop, and a job
    // that does not stop is only logged.
    DetachLists();
    for (const auto& job : m_cloudFiles)
        if (!job->Stop(CCloudEffectFileDownloader::kStopTimeoutMs))
            VY_LOG("effect page: a cloud effect download did not stop in %d ms",
                CCloudEffectFileDownloader::kStopTimeoutMs);
}

void CEffectUIHandler::Setup()
{
    // The buttons must be loaded before RefreshEffectNames, which only writes to controls already
    // in m_buttons.
    m_binder.LoadBindings(&m_main);
    LoadButtons();
    AttachLists();
    LoadEqBands();
    RefreshEffectNames();
}

void CEffectUIHandler::SetHotkeyChecks(std::function<bool()> switchOn, std::function<bool(uint32_t)> otherHotkeyUsed)
{
    m_hotkeySwitchOn = std::move(switchOn);
    m_otherHotkeyUsed = std::move(otherHotkeyUsed);
}

void CEffectUIHandler::LoadButtons()
{
    const IResourceProvider* resources = m_workspace.WorkspaceConfig().resources;
    pugi::xml_document doc;
    // Without resources or the document, m_buttons stays empty and button clicks fall through to
    // the binder.
    if (!resources || !xml::LoadDocument(*resources, "ui", doc))
        return;
    const pugi::xml_node table = xml::FindSection(xml::FindChild(xml::Root(doc), "data"), "EffectBtn");
    // Every item is read: the effects, the restore button, and each preset
    // group with its reset button have an item of their own.
    for (pugi::xml_node item = table.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element)
            continue;
        // Missing attributes give a count of 0 (an item with no controls), type and group -1, and
        // no save button.
        const int32_t start = xml::ReadInt(item, "ctrlStartId", 0);
        const int32_t count = xml::ReadInt(item, "count", 0);
        const int32_t type = xml::ReadInt(item, "btnType", -1);
        const int32_t group = xml::ReadInt(item, "group", -1);
        const int32_t saveId = xml::ReadInt(item, "saveBtnId", 0);
        // An item covers count consecutive ids from ctrlStartId. With start 5000 and count 3, ids
        // 5000 to 5002 get k 0 to 2. A missing control is skipped, but k still follows its id.
        for (int32_t k = 0; k < count; ++k) {
            SWindow* control = m_main.FindChildByID(start + k);
            if (!control)
                continue;
            // The control's user data carries its preset group.
            control->SetUserData(group);
            m_buttons[start + k] = SButton { k, group, type, control };
        }
        // The save button of an effect item becomes kSaveEffect, that of any other item
        // kSavePreset, each with k 0 and the item's group.
        if (saveId != 0)
            if (SWindow* save = m_main.FindChildByID(saveId)) {
                save->SetUserData(group);
                m_buttons[saveId]
                    = SButton { 0, group, type == btn::kEffect ? btn::kSaveEffect : btn::kSavePreset, save };
            }
    }
    // Groups 1 to 3 are the preset groups. No preset is remembered yet, so this leaves all their
    // buttons unchecked.
    for (int32_t group = 1; group <= 3; ++group)
        MarkPresets(group);
}

void CEffectUIHandler::LoadEqBands()
{
    m_eq = m_main.FindChildByName2<VyEQ>("eq_curve");
    // A missing or hidden graph gets no bands.
    if (!m_eq || !m_eq->IsVisibleSelf())
        return;
    const IResourceProvider* resources = m_workspace.WorkspaceConfig().resources;
    pugi::xml_document doc;
    if (!resources || !xml::LoadDocument(*resources, "ui", doc))
        return;
    const pugi::xml_node table = xml::FindSection(xml::FindChild(xml::Root(doc), "data"), "EQGrapth");
    const pugi::xml_node item = xml::FindChild(table, "item");
    // Each integer of the freq attribute adds one band at gain 0. Band n then stands for parameter
    // EqFirstParam() + n, as OnUiEvent and OnParamChanged assume.
    for (int32_t freq : xml::ParseIntList(xml::FindAttribute(item, "freq").value()))
        m_eq->AddBand(0, freq, kBandQ);
    m_eq->Refresh();
}

void CEffectUIHandler::RefreshEffectNames()
{
    for (auto& [id, button] : m_buttons) {
        if (button.btnType == btn::kEffect && button.control) {
            const std::string text = EffectButtonText(m_workspace, button.k);
            // An empty text, for an index that names no effect, keeps the control's existing text.
            if (!text.empty())
                button.control->SetWindowText(text);
            // An empty 我的音效 slot is drawn dim: a place to save to, not an effect.
            button.control->SetTextColor(IsEmptySlot(button.k) ? kEmptySlotText : kSlotText);
        } else if (button.btnType == btn::kPreset && button.control) {
            const std::vector<SPreset>& presets = m_workspace.Presets(button.group);
            const auto builtIn = static_cast<int32_t>(m_workspace.BuiltInPresetCount(button.group));
            // Presets at or past the built-in count are numbered among the user presets. With 4
            // built-in presets, k 5 passes 1, and built-in presets pass -1. Buttons past the list
            // keep their text.
            if (button.k < static_cast<int32_t>(presets.size()))
                button.control->SetWindowText(PresetButtonText(
                    presets[static_cast<size_t>(button.k)], button.k >= builtIn ? button.k - builtIn : -1));
        }
    }
}

bool CEffectUIHandler::IsOn(int id) const
{
    const SWindow* control = m_main.FindChildByID(id);
    return control && control->IsChecked();
}

std::optional<int32_t> CEffectUIHandler::CheckedPreset(int32_t group) const
{
    // A group never applied has no checked preset.
    const auto it = m_checkedPresets.find(group);
    if (it == m_checkedPresets.end())
        return std::nullopt;
    return it->second;
}

void CEffectUIHandler::MarkPresets(int32_t group)
{
    const std::optional<int32_t> checked = CheckedPreset(group);
    for (auto& [id, button] : m_buttons)
        if (button.btnType == btn::kPreset && button.group == group && button.control)
            button.control->SetCheck(checked && *checked == button.k);
}

bool CEffectUIHandler::OnUiEvent(CUiEvent& event)
{
    if (event.Id() == EventEqValueChanged::kId && event.NameFrom() == "eq_curve") {
        const auto& eq = static_cast<EventEqValueChanged&>(event);
        // Events that did not change a gain are still reported as handled.
        if ((eq.mask & EventEqValueChanged::kGainChanged) == 0)
            return true;
        // The graph's gain is shifted by 12 into 0..24 and truncated toward zero: -3 gives 9, -2.7
        // gives 10, and 15 is clamped to 24. OnParamChanged subtracts the 12 again.
        const int32_t value = std::clamp(static_cast<int32_t>(eq.gain) + 12, 0, 24);
        const int32_t paramNo = m_workspace.EqFirstParam() + eq.band;
        m_workspace.SetParam(paramNo, value);
        // The bound control, if any, is updated to the new value.
        const int control = m_binder.PrimaryControl(paramNo);
        if (control >= 0)
            m_binder.UpdateBoundControl(control, value);
        return true;
    }
    if (event.Id() == EventCmd::kId && event.Sender()) {
        // A command from any table button is always handled here and never reaches the binder.
        const auto it = m_buttons.find(event.Sender()->GetID());
        if (it != m_buttons.end())
            return OnButton(it->second);
    }
    if (event.Id() == EventCtxMenu::kId && event.Sender()) {
        const auto it = m_buttons.find(event.Sender()->GetID());
        if (it != m_buttons.end() && it->second.btnType == btn::kEffect) {
            OpenEffectMenu(it->second.k);
            return true;
        }
    }
    if (event.Id() == EventCmd::kId && event.NameFrom() == "btn_setting") {
        // The cover dims the page until the dialog closes (notice 7 hides it).
        if (SWindow* cover = m_main.FindChildByName("main_popup_cover_wnd"))
            cover->SetVisible(true);
        // The dialog opens at this offset from the settings button, in screen coordinates.
        const QPoint anchor = event.Sender()->mapToGlobal(QPoint(kInfoAnchorDx, kInfoAnchorDy));
        auto* dialog = new CDlgDeviceInfo(&m_workspace, &m_main);
        dialog->Show(anchor);
        return true;
    }
    // Anything the page does not take goes to the binder, which decides whether it was handled.
    return m_binder.OnControlEvent(event);
}

bool CEffectUIHandler::OnButton(const SButton& button)
{
    switch (button.btnType) {
    case btn::kEffect:
        PickEffect(button.k);
        RefreshPage(); // a click toggled the check button: the current effect decides
        return true;
    case btn::kPreset: {
        if (!m_workspace.ApplyPreset(button.group, button.k)) {
            const SPreset* preset = m_workspace.GetPreset(button.k, button.group);
            // A preset that exists with count 0 has never been saved (code 7); anything else is a
            // failed apply (code 6).
            ShowMessage(preset && preset->count == 0 ? 7 : 6);
        } else {
            // Only a successful apply is remembered.
            m_checkedPresets[button.group] = button.k;
        }
        // Runs after either outcome, so a failed click loses the check it gave its button.
        MarkPresets(button.group);
        return true;
    }
    case btn::kRestore:
        // The tip names the effect whose stored values came back.
        if (m_workspace.SelectEffect(m_workspace.Current().index, m_workspace.Current().kind))
            Tip(TrFormat("已恢复音效：%s", { ShownName(m_workspace.Current().Name()) }), false);
        else
            Tip(Tr("当前音效恢复失败！"), true);
        // Presets are forgotten whether or not the restore worked.
        m_checkedPresets.clear();
        for (int32_t group = 1; group <= 3; ++group)
            MarkPresets(group);
        RefreshPage();
        return true;
    case btn::kSaveEffect:
    case btn::kSaveEffect2:
        SaveEffect();
        return true;
    case btn::kGroupReset:
        // The group's reset reapplies the preset last applied to it. With none, it takes the
        // group's values from the current effect.
        if (const std::optional<int32_t> preset = CheckedPreset(button.group))
            m_workspace.ApplyPreset(button.group, *preset);
        else
            m_workspace.ResetGroupToEffect(button.group);
        return true;
    case btn::kSavePreset:
        SavePreset(button.group);
        return true;
    default:
        return true;
    }
}

bool CEffectUIHandler::PickEffect(int32_t g)
{
    // Clicking the effect already checked does nothing and asks nothing.
    if (g == m_checkedEffect)
        return false;
    AskToSaveChanges();
    return SelectGlobal(g, true);
}

bool CEffectUIHandler::SelectByHotkey(int32_t g)
{
    // Global indices run through the device effects, then the my-effect slots. With 10 device
    // effects and 6 slots, 0 to 15 are valid.
    const int32_t total = m_workspace.DeviceEffectCount() + static_cast<int32_t>(m_workspace.MyEffects().size());
    if (g < 0 || g >= total)
        return false;
    return SelectGlobal(g, false);
}

bool CEffectUIHandler::SelectGlobal(int32_t g, bool tellEmptySlot)
{
    bool selected = false;
    // Indices below DeviceEffectCount are device effects; the rest are my-effect slots counted
    // from it.
    if (g < m_workspace.DeviceEffectCount()) {
        selected = m_workspace.SelectDeviceEffect(g);
    } else {
        const int32_t slot = g - m_workspace.DeviceEffectCount();
        if (slot < 0 || slot >= static_cast<int32_t>(m_workspace.MyEffects().size()))
            return false;
        // An empty slot selects nothing: a click is told with code 4, a hotkey stays silent.
        if (m_workspace.MyEffects()[static_cast<size_t>(slot)].empty != 0) {
            if (tellEmptySlot)
                ShowMessage(4);
            return false;
        }
        selected = m_workspace.SelectMyEffect(slot);
    }
    // Remembered presets are cleared only when the selection took effect.
    if (selected) {
        m_checkedPresets.clear();
        for (int32_t group = 1; group <= 3; ++group)
            MarkPresets(group);
    }
    // The page refreshes either way, so the clicked button's check follows the current effect.
    RefreshPage();
    return selected;
}

void CEffectUIHandler::AskToSaveChanges()
{
    // The question is asked only when the rules ask for it and the values changed. Answering no
    // leaves the changes unsaved, and the switch still goes ahead.
    if (m_workspace.Rules().TipSaveOnChange() && m_workspace.IsModified()
        && SMessageBox(&m_main, Tr("当前音效参数已改变，是否保存？"), Tr("提示"), MB_YESNO) == IDYES)
        SaveEffect();
}

void CEffectUIHandler::SaveEffect()
{
    // CHotkeyPause lives until this function returns, covering the modal dialog.
    CHotkeyPause paused(&m_workspace);
    CDlgSaveEffect dialog(m_workspace, &m_main);
    if (dialog.DoModal(&m_main) != IDOK)
        return;
    // Names are refreshed before any switch, so the saved effect's button already shows its new
    // text.
    RefreshEffectNames();
    // If the saved effect is already the checked one, PickEffect does nothing.
    if (dialog.SwitchToSaved())
        PickEffect(dialog.SavedIndex());
    if (m_tips)
        m_tips->ShowTip(Tr("保存音效成功！"), kTipDurationMs, false);
    RefreshPage();
}

void CEffectUIHandler::SavePreset(int32_t group)
{
    CHotkeyPause paused(&m_workspace);
    CDlgSavePreset dialog(m_workspace, group, &m_main);
    if (dialog.DoModal(&m_main) != IDOK)
        return;
    RefreshEffectNames();
    // The slot just saved to becomes the group's checked preset.
    m_checkedPresets[group] = dialog.SavedSlot();
    MarkPresets(group);
    if (m_tips)
        m_tips->ShowTip(Tr("保存成功！"), kTipDurationMs, false);
}

void CEffectUIHandler::ShowMessage(int code)
{
    const std::string text = MessageText(code);
    // Codes 0, 2 and 12 report success and show as plain tips; every other known code shows as an
    // error.
    if (!text.empty())
        Tip(text, code != 0 && code != 2 && code != 12);
}

void CEffectUIHandler::Tip(const std::string& text, bool error)
{
    if (m_tips)
        m_tips->ShowTip(text, kTipDurationMs, error);
}

void CEffectUIHandler::RefreshPage()
{
    const EffectRecord& current = m_workspace.Current();
    int32_t v = m_workspace.GetEffectNumberValue();
    int32_t global = -1;
    // Built-in effects keep their index. Device custom effects follow the DefaultEffectCount
    // defaults: with 8 defaults, device custom 1 is global 9. My-effect slots follow all
    // DeviceEffectCount device effects. File and cloud file effects set v to -1 and check no
    // button; any other kind also leaves global at -1.
    if (current.kind == kEffectKindBuiltIn && current.index >= 0 && current.index < m_workspace.DefaultEffectCount())
        global = current.index;
    else if (current.kind == kEffectKindDeviceCustom && current.index >= 0
        && current.index < m_workspace.DeviceCustomEffectCount())
        global = m_workspace.DefaultEffectCount() + current.index;
    else if (current.kind == kEffectKindMyCustom)
        global = m_workspace.DeviceEffectCount() + current.index;
    else if (current.kind == kEffectKindFile || current.kind == kEffectKindCloudFile)
        v = -1;
    // Saving the index here lets PickEffect skip a click on the effect already in use.
    m_checkedEffect = global;
    for (auto& [id, button] : m_buttons)
        if (button.btnType == btn::kEffect && button.control)
            button.control->SetCheck(button.k == global);
    if (SWindow* title = m_main.FindChildByName("txt_eff_title"))
        title->SetWindowText(Tr("当前音效：") + ShownName(ShownEffectName(current.Name(), current.kind)));
    MarkLists();
    // For kinds above 5 the whole value is the rule key. Otherwise only the low four bits are
    // used, so 0x37 gives 7.
    ApplyRule(current.kind > 5 ? v : (v & 0x0F));
}

void CEffectUIHandler::Show(const char* name, bool visible, const std::string& reason)
{
    m_covers.Set(name, visible, reason);
}

void CEffectUIHandler::ForbidVolume(const std::string& reason)
{
    // An empty reason uncovers the panel and gives its knobs the normal colour again.
    const bool f = !reason.empty();
    Show("forbid_volumn_control", f, reason);
    for (int id : kVolumeKnobs)
        if (SWindow* knob = m_main.FindChildByID(id))
            knob->SetAttribute("colorCircle", f ? kForbiddenColour : kNormalColour);
}

void CEffectUIHandler::ForbidEq(const std::string& reason)
{
    const bool f = !reason.empty();
    Show("forbid_eq_param", f, reason);
    if (SWindow* line = m_main.FindChildByName("eq_curveLine")) {
        // The curve line takes the colour of the state and is redrawn at once.
        line->SetAttribute("colorLine", f ? kForbiddenLine : kNormalLine);
        line->update();
    }
}

void CEffectUIHandler::ForbidReverb(const std::string& reason)
{
    const bool f = !reason.empty();
    Show("forbid_reverb_param", f, reason);
    for (int id : kReverbKnobs)
        if (SWindow* knob = m_main.FindChildByID(id))
            knob->SetAttribute("colorCircle", f ? kForbiddenColour : kNormalColour);
}

void CEffectUIHandler::ApplyRule(int32_t key)
{
    auto* tab = m_main.FindChildByName2<STabCtrl>("tab_reverb_pitch");
    SWindow* oneTouch = m_main.FindChildByID(kOneTouchToggle);
    SWindow* dodge = m_main.FindChildByID(kDodgeToggle);
    const bool oneTouchOn = oneTouch && oneTouch->IsChecked();
    // A negative key skips the rule lookup.
    const std::optional<EffectRule> rule = key < 0 ? std::nullopt : m_workspace.Rules().Find(key);
    // What each cover says: why the panel beneath cannot be changed now.
    const std::string byFile = Tr("音效文件的参数不能在此调节");
    const std::string byRule = Tr("当前音效不能调节此项");
    const std::string byOneTouch = oneTouchOn ? Tr(kOneTouchReason) : std::string();
    // A nonzero rule flag gives the rule's reason. Zero gives an empty reason, which uncovers the
    // panel.
    const auto why = [&](int32_t forbidden) { return forbidden != 0 ? byRule : std::string(); };
    bool saveVisible = true;
    // A negative key covers every panel with the file reason and hides saving. The combined reverb
    // and pitch cover is dropped because the separate covers already lie over those panels.
    if (key < 0) {
        ForbidVolume(byFile);
        ForbidEq(byFile);
        ForbidReverb(byFile);
        Show("forbid_pitch_param", true, byFile);
        Show("forbid_electric_param", true, byFile);
        Show("forbid_reverb_ptich_param", false);
        saveVisible = false;
    } else if (!rule) {
        ForbidVolume({});
        ForbidReverb(byOneTouch);
        ForbidEq(byOneTouch);
        Show("forbid_pitch_param", false);
        Show("forbid_electric_param", false);
        Show("forbid_reverb_ptich_param", false);
    } else {
        // A rule's own ban takes precedence over the one-touch reason for the equaliser and
        // reverb.
        ForbidVolume(why(rule->IsForbidVC));
        ForbidEq(rule->IsForbidEQ != 0 ? byRule : byOneTouch);
        ForbidReverb(rule->IsForbidReverb != 0 ? byRule : byOneTouch);
        Show("forbid_pitch_param", rule->IsForbidPitch != 0, byRule);
        Show("forbid_reverb_ptich_param", rule->IsForbidReverbAndPitch != 0, byRule);
        Show("forbid_electric_param", rule->IsForbidEletric != 0, byRule);
        saveVisible = rule->IsEnableSaveEffect != 0;
    }
    // The pitch page is shown only when the rule asks for it; otherwise the first page.
    if (tab)
        tab->SetCurSel(rule && rule->IsSwitchToPitchTabPage != 0 ? 1 : 0);
    Show("wnd_save_effect", saveVisible);
    Show("effect_save_as_btn", saveVisible);
    // With no rule, the one-touch toggle is shown and dodge stays enabled.
    if (oneTouch)
        oneTouch->SetVisible(!rule || rule->IsEnableOneTouchSoundtrack != 0);
    if (dodge)
        dodge->EnableWindow(!rule || rule->IsEnableDodge != 0);
}

bool CEffectUIHandler::IsParamCovered(int32_t paramNo) const
{
    // While no device is connected, every parameter counts as covered.
    const auto shown = [this](const char* cover) { return m_covers.IsShown(cover); };
    if (shown("effect_adjust_forbid_device_conn_status"))
        return true;
    const int32_t eqFirst = m_workspace.EqFirstParam();
    // Equaliser parameters are judged by their range alone.
    if (paramNo >= eqFirst && paramNo < eqFirst + m_workspace.EqBandCount())
        return shown("forbid_eq_param");
    // The groups of the parameter document the covers lie over.
    static constexpr std::pair<size_t, const char*> kGroupCovers[] = {
        { 2, "forbid_reverb_param" },
        { 3, "forbid_electric_param" },
        { 4, "forbid_pitch_param" },
        { 6, "forbid_volumn_control" },
    };
    // Group numbers index GroupParams, and groups the document lacks are skipped. A parameter in
    // groups 2 or 4 is also covered by the combined reverb and pitch cover. A parameter in no
    // listed group is never covered.
    const std::vector<std::vector<int32_t>>& groups = m_workspace.GroupParams();
    for (const auto& [group, cover] : kGroupCovers) {
        if (group >= groups.size())
            continue;
        for (const int32_t p : groups[group])
            if (p == paramNo)
                return shown(cover) || ((group == 2 || group == 4) && shown("forbid_reverb_ptich_param"));
    }
    return false;
}

void CEffectUIHandler::OnDeviceChanged()
{
    const bool disconnected = !m_workspace.IsDeviceReady();
    // One cover for the page and one for the adjustment area, both following the connection.
    Show("forbid_device_conn_status", disconnected);
    Show("effect_adjust_forbid_device_conn_status", disconnected);
    // The rule covers are laid again for the current effect.
    RefreshPage();
}

void CEffectUIHandler::OnParamChanged(const std::vector<std::pair<int32_t, int32_t>>& pairs)
{
    bool refresh = false;
    const int32_t eqFirst = m_workspace.EqFirstParam();
    bool redraw = false;
    for (const auto& [paramNo, value] : pairs) {
        // Any number of effect number changes in a batch leads to one RefreshPage after the loop.
        if (paramNo == m_workspace.EffectNumberParam()) {
            refresh = true;
        } else if (m_eq && paramNo >= eqFirst && paramNo < eqFirst + m_workspace.EqBandCount()) {
            // Stored values run 0..24 and the graph's gains run -12..12, so a value of 15 draws as
            // 3. The graph is redrawn once per batch.
            m_eq->SetBandGain(paramNo - eqFirst, value - 12);
            redraw = true;
        }
    }
    if (redraw)
        m_eq->Refresh();
    if (refresh)
        RefreshPage();
}

void CEffectUIHandler::OnOneTouchSoundtrack(int32_t value, int32_t eqAffected, int32_t reverbAffected)
{
    // A value of 0 uncovers the affected panels. Panels the change does not affect keep their
    // covers.
    const std::string reason = value != 0 ? kOneTouchReason : "";
    if (eqAffected != 0)
        ForbidEq(reason);
    if (reverbAffected != 0)
        ForbidReverb(reason);
}

void CEffectUIHandler::ResetToggles()
{
    for (int id : kToggleIds) {
        SWindow* toggle = m_main.FindChildByID(id);
        // Toggles that are missing or already off are left alone and send no report.
        if (!toggle || !toggle->IsChecked())
            continue;
        toggle->SetCheck(false);
        // The binder is given the toggle after its check has been cleared.
        m_binder.ReportToggle(id, toggle);
    }
}

} // namespace vy
