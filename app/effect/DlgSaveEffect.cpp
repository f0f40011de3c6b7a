/*
 * A dialog that saves the current settings into a device custom slot or a my-effect slot.
 * OnInitDialog fills both slot combos and shows the device type. OnUiEvent keeps the panels and
 * the name box in step with the type and slot combos through ShowType. OnOK checks the choices in
 * order, asks before overwriting a filled slot, saves through the workspace, and records the
 * global index and the switch flag.
 */
#include "app/effect/DlgSaveEffect.h"

#include "app/effect/EffectNames.h"
#include "model/RuleSet.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/controls/InputDialogs.h"
#include "ui/toolkit/ComboBox.h"
#include "ui/toolkit/Edit.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/Tr.h"

namespace vy {
namespace {

constexpr int kTypeDevice = 0;
constexpr int kTypeMine = 1;

} // namespace

CDlgSaveEffect::CDlgSaveEffect(CVYAudioProtocol& workspace, QWidget* owner)
    : CEffectDialog("LAYOUT:XML_SAVEEFFECT", owner)
    , m_workspace(workspace)
{
}

bool CDlgSaveEffect::OnInitDialog()
{
    // Device custom slots come after the built-in effects, so slot s is named from global index
    // builtIn + s.
    const int32_t builtIn = m_workspace.DefaultEffectCount();
    if (auto* device = FindChildByName2<SComboBox>("deviceEffect_combo_save_to")) {
        device->ResetContent();
        for (int32_t s = 0; s < m_workspace.DeviceCustomEffectCount(); ++s)
            device->AddString(EffectName(m_workspace, builtIn + s));
        // The first device slot is preselected when there is one; my-effect slots start
        // unselected.
        device->SetCurSel(device->GetCount() > 0 ? 0 : -1);
    }
    if (auto* mine = FindChildByName2<SComboBox>("myEffect_combo_save_to")) {
        mine->ResetContent();
        const int32_t deviceCount = m_workspace.DeviceEffectCount();
        // My-effect slot s is named from global index DeviceEffectCount() + s.
        for (size_t s = 0; s < m_workspace.MyEffects().size(); ++s)
            mine->AddString(EffectName(m_workspace, deviceCount + static_cast<int32_t>(s)));
    }
    if (auto* type = FindChildByName2<SComboBox>("combo_save_type"))
        type->SetCurSel(kTypeDevice); // raises the selection change that shows type 0
    // Runs even without the type combo, so the panels and the name box are always set for type 0.
    ShowType(kTypeDevice);
    return true;
}

void CDlgSaveEffect::ShowType(int type)
{
    auto* edit = FindChildByName2<SEdit>("edit_name");
    SWindow* deviceWnd = FindChildByName("deviceEffect_save_wnd");
    SWindow* myWnd = FindChildByName("myEffect_save_wnd");
    // A my-effect starts from an empty name that can always be edited.
    if (type == kTypeMine) {
        if (edit) {
            edit->SetWindowText("");
            edit->EnableWindow(true);
            edit->FocusInput();
        }
        if (deviceWnd)
            deviceWnd->SetVisible(false);
        if (myWnd)
            myWnd->SetVisible(true);
        return;
    }
    if (deviceWnd)
        deviceWnd->SetVisible(true);
    if (myWnd)
        myWnd->SetVisible(false);
    if (edit) {
        // A device slot offers its current name, which the rules may forbid renaming.
        if (SWindow* slot = FindChildByName("deviceEffect_combo_save_to"))
            edit->SetWindowText(slot->GetWindowText());
        edit->EnableWindow(m_workspace.Rules().DeviceCustomCanRename());
    }
}

bool CDlgSaveEffect::OnUiEvent(CUiEvent& event)
{
    if (event.Id() == EventCBSelChange::kId) {
        const int selection = static_cast<EventCBSelChange&>(event).nCurSel;
        // Checked before the sender's name, so an event from this source id only moves the focus,
        // whatever combo raised it.
        if (event.IdFrom() == kFocusOnlySourceId) {
            if (auto* edit = FindChildByName2<SEdit>("edit_name"))
                edit->FocusInput();
            return true;
        }
        if (event.NameFrom() == "combo_save_type") {
            // Any other selection, such as -1, leaves the panels as they are.
            if (selection == kTypeDevice || selection == kTypeMine)
                ShowType(selection);
            return true;
        }
        if (event.NameFrom() == "deviceEffect_combo_save_to") {
            auto* type = FindChildByName2<SComboBox>("combo_save_type");
            // A slot change copies the slot's name only while the device type is chosen; with the
            // my-effect type, the typed name stays.
            if (type && type->GetCurSel() == kTypeDevice)
                if (SWindow* edit = FindChildByName("edit_name"))
                    edit->SetWindowText(event.Sender()->GetWindowText());
            return true;
        }
    }
    return CEffectDialog::OnUiEvent(event);
}

bool CDlgSaveEffect::ConfirmOverwrite(const std::string& slotName)
{
    const std::string text = TrFormat("此位置已保存音效“%s”，是否覆盖？", { slotName });
    return SMessageBox(this, text, Tr(kCaption), MB_OKCANCEL | MB_ICONQUESTION, { { IDOK, Tr("覆盖") } }) == IDOK;
}

void CDlgSaveEffect::OnOK()
{
    auto* typeCombo = FindChildByName2<SComboBox>("combo_save_type");
    const int type = typeCombo ? typeCombo->GetCurSel() : -1;
    // Checks run in a fixed order: type, position, name, device connection, duplicate name,
    // overwrite confirmation, and then the save itself. The first failure refuses and keeps the
    // dialog open.
    if (type != kTypeDevice && type != kTypeMine) {
        Refuse("errop_tip", Tr("请选择保存类型！"), true);
        return;
    }
    auto* positions
        = FindChildByName2<SComboBox>(type == kTypeDevice ? "deviceEffect_combo_save_to" : "myEffect_combo_save_to");
    const int position = positions ? positions->GetCurSel() : -1;
    if (position < 0) {
        Refuse("errop_tip", Tr("请选择保存位置！"), true);
        return;
    }
    // For example, with 5 built-in effects and 3 device custom slots, my-effect position 1 gives
    // global index 5 + 3 + 1 = 9.
    int32_t global = m_workspace.DefaultEffectCount() + position;
    if (type == kTypeMine)
        global += m_workspace.DeviceCustomEffectCount();
    const bool switchFlag
        = (type == kTypeDevice ? m_workspace.Rules().SwitchAfterDeviceSave() : m_workspace.Rules().SwitchAfterMySave())
        != 0;
    SWindow* edit = FindChildByName("edit_name");
    std::string name;
    if (CheckInputText(edit ? edit->GetWindowText() : std::string(), false, -1, "", name)) {
        Refuse("errop_tip", Tr("音效名称不能为空！"), true);
        return;
    }
    if (!m_workspace.IsDeviceReady()) {
        RefuseWithMessage(Tr("您未连接设备，请先连接设备！"));
        return;
    }
    const int32_t kind = type == kTypeDevice ? kEffectKindDeviceCustom : kEffectKindMyCustom;
    if (m_workspace.NameExists(kind, position, name)) {
        Refuse("errop_tip", Tr("音效中已存在相同名称！"), true);
        return;
    }
    // One click must not lose a saved effect: a filled slot is replaced
    // only when the user says so.
    if (m_workspace.SlotHoldsEffect(type, position) && !ConfirmOverwrite(positions->GetLBText(position)))
        return;
    if (!m_workspace.SaveCurrentAs(position, type, name)) {
        RefuseWithMessage(Tr("保存失败！"));
        return;
    }
    // SavedIndex() and SwitchToSaved() change only after a successful save.
    Accept();
    m_savedIndex = global;
    m_switch = switchFlag;
    EndDialog(IDOK);
}

} // namespace vy
