// The effect menus: the effect buttons' menus and the list rows' menu, with
// their commands (copy to a device slot, send an effect file, hotkeys,
// rename, delete).
#include "app/effect/EffectUIHandler.h"
#include "base/Log.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/controls/InputDialogs.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/Tr.h"

#include <QCursor>

namespace vy {
namespace {

constexpr int kResultNothingToShow = 16;
constexpr int kResultHotkeyTaken = 15;

} // namespace

// g is a combined index: device effects come first, then the user's own effects. Example: with 10
// device effects and 4 own ones, g 12 is own slot 2, and g 14 is out of range.
bool CEffectUIHandler::IsMyEffect(int32_t g) const
{
    const int32_t slot = g - m_workspace.DeviceEffectCount();
    return slot >= 0 && slot < static_cast<int32_t>(m_workspace.MyEffects().size());
}

bool CEffectUIHandler::IsEmptySlot(int32_t g) const
{
    // IsMyEffect is checked first, so the vector index is in range; the slot counts as empty when
    // its empty field is nonzero.
    return IsMyEffect(g)
        && m_workspace.MyEffects()[static_cast<size_t>(g - m_workspace.DeviceEffectCount())].empty != 0;
}

// An empty result means no menu: a negative index, an empty slot, or an index past the own
// effects. Without a hotkey, or with hotkey 0, "1" is appended, so a device effect with no key
// gets "SMENU::menu_deviceEffect1".
std::string CEffectUIHandler::EffectMenuFor(int32_t g) const
{
    if (g < 0 || IsEmptySlot(g))
        return {};
    const bool device = g < m_workspace.DeviceEffectCount();
    if (!device && !IsMyEffect(g))
        return {};
    const auto hotkey = m_workspace.Hotkeys().find(g);
    const bool hasHotkey = hotkey != m_workspace.Hotkeys().end() && hotkey->second != 0;
    std::string name = device ? "SMENU::menu_deviceEffect" : "SMENU::menu_myEffect";
    return hasHotkey ? name : name + "1";
}

void CEffectUIHandler::OpenEffectMenu(int32_t g)
{
    const std::string resource = EffectMenuFor(g);
    if (resource.empty())
        return;
    SMenu menu;
    if (!menu.LoadMenu(resource)) {
        VY_LOG("effect page: no menu %s", resource.c_str());
        return;
    }
    // m_menuEffect changes only after the menu loaded, so a failed load keeps the previous value.
    m_menuEffect = g;
    const QPoint at = QCursor::pos();
    menu.TrackPopupMenu(0, at.x(), at.y(), &m_main);
}

void CEffectUIHandler::OnMenuCommand(int id)
{
    using namespace effectcmd;
    // The copy commands form a contiguous id range mapped to slots counted from zero, with
    // kNothing excluded. Example: kCopyToDeviceFirst + 2 copies to slot 2.
    if (id >= kCopyToDeviceFirst && id <= kCopyToDeviceLast && id != kNothing) {
        CopyToDeviceSlot(id - kCopyToDeviceFirst);
        return;
    }
    switch (id) {
    case kSendFile1:
    case kSendFile2:
        // A fixed offset is subtracted from the command id to give the file number.
        SendMenuFile(static_cast<uint16_t>(id - 95));
        return;
    case kSetHotkey:
        // Zero means success; any other result, the nothing-to-show code included, goes to
        // ShowMessage.
        if (const int result = SetHotkey(m_menuEffect); result != 0)
            ShowMessage(result);
        return;
    case kClearHotkey:
        ClearHotkey(m_menuEffect);
        return;
    case kRename:
        Rename(m_menuEffect);
        return;
    case kDelete:
        Delete(m_menuEffect);
        return;
    default:
        return;
    }
}

// Copies the own effect the menu was opened on into a custom slot of the device. The own slot is
// checked first, then the slot number against the card's custom count.
void CEffectUIHandler::CopyToDeviceSlot(int32_t slot)
{
    const int32_t g = m_menuEffect;
    if (!IsMyEffect(g) || IsEmptySlot(g)) {
        ShowMessage(5);
        return;
    }
    // A slot the card does not have is refused before anything is written.
    if (slot < 0 || slot >= m_workspace.DeviceCustomEffectCount()) {
        ShowMessage(3);
        return;
    }
    EffectRecord record = m_workspace.MyEffects()[static_cast<size_t>(g - m_workspace.DeviceEffectCount())];
    const int32_t paramNo = m_workspace.EffectNumberParam();
    // The slot goes into a copy of the record, not into the stored own effect. The parameter's
    // high part becomes slot+1 shifted left by four, and the low four bits are kept. Example:
    // value 0x25 copied to slot 2 gives (3<<4)|0x5 = 0x35.
    record.SetValue(paramNo, ((slot + 1) << 4) | (record.Value(paramNo) & 0x0F));
    // The slot record is set only if storing on the device worked; either failure shows message 3.
    if (!m_workspace.StoreEffectOnDevice(record) || !m_workspace.SetDeviceSlotRecord(slot, record)) {
        ShowMessage(3);
        return;
    }
    RefreshEffectNames();
    ShowMessage(2);
}

void CEffectUIHandler::SendMenuFile(uint16_t number)
{
    std::string path = m_menuRecord.Path();
    // Tree rows hold paths relative to the resource folder, so the folder is joined in front; list
    // rows use their path as it is. An empty record path fails before anything is applied.
    if (m_menuSource == EffectMenuSource::kTree)
        path = m_workspace.WorkspaceConfig().resourceFolder + "/" + path;
    if (m_menuRecord.Path().empty() || !m_workspace.ApplyFileEffect(m_menuRecord, path, number)) {
        ShowMessage(3);
        RefreshPage();
        return;
    }
    RefreshPage();
    ResetToggles();
    ShowMessage(2);
}

// Returns 0 on success, kResultHotkeyTaken when the key is in use, and otherwise
// kResultNothingToShow, which is also the result of a cancelled dialog or an unchanged key.
int CEffectUIHandler::SetHotkey(int32_t g)
{
    if (g < 0 || IsEmptySlot(g) || (g >= m_workspace.DeviceEffectCount() && !IsMyEffect(g)))
        return kResultNothingToShow;
    // Every path past the first check unregisters all hotkeys for the dialog and registers them
    // again before returning.
    m_workspace.UnregisterAllHotkeys();
    const auto found = m_workspace.Hotkeys().find(g);
    const uint32_t current = found == m_workspace.Hotkeys().end() ? 0 : found->second;
    int result = kResultNothingToShow;
    SInputHotKeyDlg dialog("LAYOUT:XML_HOTKEYDLG", current, Tr("设置热键"), &m_main);
    if (dialog.DoModal(&m_main) == IDOK && dialog.Hotkey() != current) {
        const uint32_t hotkey = dialog.Hotkey();
        // Key 0 clears the hotkey and is never taken. A nonzero key is taken when the workspace
        // uses it, or when the optional outside check reports it.
        const bool taken
            = hotkey != 0 && (m_workspace.IsHotkeyUsed(hotkey) || (m_otherHotkeyUsed && m_otherHotkeyUsed(hotkey)));
        // A key another program holds is taken too: the old key stays.
        if (taken || !m_workspace.TryHotkey(g, hotkey)) {
            result = kResultHotkeyTaken;
        } else {
            result = m_workspace.SetEffectHotkey(g, hotkey) ? 0 : kResultNothingToShow;
        }
    }
    m_workspace.RegisterAllHotkeys();
    if (result == 0)
        RefreshEffectNames();
    return result;
}

void CEffectUIHandler::ClearHotkey(int32_t g)
{
    // Effect hotkeys are unregistered around the change only when the switch callback exists and
    // reports on.
    const bool on = m_hotkeySwitchOn && m_hotkeySwitchOn();
    if (on)
        m_workspace.UnregisterEffectHotkeys();
    m_workspace.ClearEffectHotkey(g);
    if (on)
        m_workspace.RegisterEffectHotkeys();
    RefreshEffectNames();
}

void CEffectUIHandler::Rename(int32_t g)
{
    if (!IsMyEffect(g) || IsEmptySlot(g))
        return;
    const int32_t slot = g - m_workspace.DeviceEffectCount();
    // Hotkeys stay unregistered during the dialog and are registered again whatever the outcome.
    // The length limit is one less than kEffectNameUnits.
    m_workspace.UnregisterAllHotkeys();
    SDlgInput dialog(&m_main);
    dialog.m_text = m_workspace.MyEffects()[static_cast<size_t>(slot)].Name();
    dialog.m_maxLength = static_cast<int>(kEffectNameUnits) - 1;
    if (dialog.DoModal(&m_main) == IDOK) {
        // A name already in use refuses the rename before RenameMyEffect is tried.
        if (m_workspace.NameExists(kEffectKindMyCustom, slot, dialog.m_text)) {
            Tip(Tr("修改名称失败，音效中已存在相同的名称！"), true);
        } else if (m_workspace.RenameMyEffect(g, dialog.m_text)) {
            Tip(Tr("修改名称成功！"), false);
            RefreshEffectNames();
            RefreshPage();
        } else {
            Tip(Tr("修改名称失败！"), true);
        }
    }
    m_workspace.RegisterAllHotkeys();
}

void CEffectUIHandler::Delete(int32_t g)
{
    if (!IsMyEffect(g) || IsEmptySlot(g))
        return;
    // A refused or failed delete leaves the hotkeys and the current effect untouched.
    if (SMessageBox(&m_main, Tr("确定要删除该音效吗？"), Tr("提示"), MB_YESNO) != IDYES)
        return;
    if (!m_workspace.DeleteMyEffect(g)) {
        Tip(Tr("音效删除失败！"), true);
        return;
    }
    Tip(Tr("音效删除成功！"), false);
    // The empty slot gives its hotkey back, or the key would stay taken by nothing.
    if (m_workspace.Hotkeys().count(g) != 0)
        ClearHotkey(g);
    // The deleted effect was the current one: the page moves to a real
    // effect, so that restoring or resetting never reaches for the empty slot.
    const EffectRecord& current = m_workspace.Current();
    // current.index counts own slots, so it is compared with g minus the device effect count.
    if (current.kind == kEffectKindMyCustom && current.index == g - m_workspace.DeviceEffectCount())
        m_workspace.SelectDeviceEffect(0);
    RefreshEffectNames();
    RefreshPage();
}

} // namespace vy
