/*
 * A dialog that stores the current values of one parameter group as a custom preset. OnInitDialog
 * titles it with the group's name and lists only the group's custom slots. OnOK maps the chosen
 * row back to a preset list position, which it saves and keeps for SavedSlot().
 */
#include "app/effect/DlgSavePreset.h"

#include "app/effect/PresetNames.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/controls/InputDialogs.h"
#include "ui/toolkit/ComboBox.h"
#include "ui/toolkit/Edit.h"
#include "ui/toolkit/Tr.h"

#include <cstdio>

namespace vy {

CDlgSavePreset::CDlgSavePreset(CVYAudioProtocol& workspace, int32_t group, QWidget* owner)
    : CEffectDialog("LAYOUT:XML_SAVEPRESET", owner)
    , m_workspace(workspace)
    , m_group(group)
{
}

bool CDlgSavePreset::OnInitDialog()
{
    const std::vector<std::string>& groups = m_workspace.GroupNames();
    // A group outside the range of GroupNames() gives a title without a name.
    const std::string groupName
        = m_group >= 0 && m_group < static_cast<int32_t>(groups.size()) ? groups[static_cast<size_t>(m_group)] : "";
    if (SWindow* title = FindChildByName("txt_title"))
        title->SetWindowText(Tr("保存预设-") + groupName);
    if (auto* positions = FindChildByName2<SComboBox>("combo_save_to")) {
        positions->ResetContent();
        const std::vector<SPreset>& presets = m_workspace.Presets(m_group);
        const size_t builtIn = m_workspace.BuiltInPresetCount(m_group);
        // Built-in presets are left out, and custom ones are numbered from 0 for their button
        // text.
        for (size_t s = builtIn; s < presets.size(); ++s)
            positions->AddString(PresetButtonText(presets[s], static_cast<int>(s - builtIn)));
    }
    if (auto* name = FindChildByName2<SEdit>("edit_name"))
        name->FocusInput();
    return true;
}

void CDlgSavePreset::OnOK()
{
    auto* positions = FindChildByName2<SComboBox>("combo_save_to");
    const int position = positions ? positions->GetCurSel() : -1;
    if (position < 0) {
        // With putText false, the tip shows the text it already has in the layout.
        Refuse("no_save_pos_tip", Tr("请选择预设的保存位置！"), false);
        return;
    }
    SWindow* edit = FindChildByName("edit_name");
    std::string name;
    if (CheckInputText(edit ? edit->GetWindowText() : std::string(), false, -1, "", name)) {
        Refuse("presetname_noset_tip", Tr("预设名称不能为空！"), false);
        return;
    }
    // The combo lists only custom presets, so row 2 after 4 built-in presets is list position 6.
    const auto slot = static_cast<int32_t>(m_workspace.BuiltInPresetCount(m_group)) + position;
    if (!m_workspace.SaveCustomPreset(name, m_group, slot)) {
        RefuseWithMessage(Tr("保存失败！"));
        return;
    }
    Accept();
    m_savedSlot = slot;
    EndDialog(IDOK);
}

} // namespace vy
