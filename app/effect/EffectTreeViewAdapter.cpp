/*
 * Feeds a tree view from CTreeData nodes built from the workspace's effect files. Build makes one
 * group holding an EffectPrj per file, whose path is its position in EffectFiles, and MarkCurrent
 * flags the item whose kind and index match the current effect. Item handles are node addresses,
 * with kTreeRoot standing for the root member. In each row, the use button calls the owner's
 * UseFileEffect, the switch flips a group's collapse flag, and a right click on the name opens the
 * owner's list menu for that file's record.
 */
#include "app/effect/EffectTreeViewAdapter.h"

#include "app/effect/EffectListOwner.h"
#include "app/effect/EffectNames.h"
#include "app/effect/EffectPrj.h"
#include "app/effect/EffectUseButton.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/toolkit/Tr.h"
#include "ui/toolkit/UiEvents.h"
#include "ui/toolkit/Window.h"

namespace vy {
namespace {

// The handle is the node's own address, so Node can cast it straight back.
HTREEITEM Handle(const CTreeData* node)
{
    return reinterpret_cast<HTREEITEM>(node);
}

} // namespace

CEffectTreeViewAdapter::CEffectTreeViewAdapter(CVYAudioProtocol& workspace, IEffectListOwner& owner)
    : m_workspace(workspace)
    , m_owner(owner)
{
}

const CTreeData* CEffectTreeViewAdapter::Node(HTREEITEM item) const
{
    // kTreeRoot maps to the root member; any other handle must have come from Handle.
    return item == kTreeRoot ? &m_root : reinterpret_cast<const CTreeData*>(item);
}

CTreeData* CEffectTreeViewAdapter::Node(HTREEITEM item)
{
    return item == kTreeRoot ? &m_root : reinterpret_cast<CTreeData*>(item);
}

void CEffectTreeViewAdapter::Build()
{
    // Old nodes go first, so calling Build again does not add a second group.
    m_root.ClearChildren();
    CTreeData* group = m_root.AddGroup(Tr(kGroupName));
    const std::vector<EffectRecord>& files = m_workspace.EffectFiles();
    // Each path is the file's position, for example "2" for the third file; OnUse and OnMenu read
    // it back through EffectPrj::Index.
    for (size_t i = 0; i < files.size(); ++i)
        group->AddChild(EffectPrj(files[i].Name(), std::to_string(i), files[i].kind));
    MarkCurrent();
}

void CEffectTreeViewAdapter::MarkCurrent()
{
    const EffectRecord& current = m_workspace.Current();
    for (const auto& group : m_root.Children())
        for (const auto& item : group->Children()) {
            const auto* effect = dynamic_cast<const EffectPrj*>(item->Payload());
            // Every leaf is written, so the previous mark is cleared. Only two levels are walked,
            // root to groups to items, and group nodes are never marked.
            item->SetInUse(effect && effect->Kind() == current.kind && effect->Index() == current.index ? 1 : 0);
        }
    notifyDataSetChanged();
}

HTREEITEM CEffectTreeViewAdapter::GetFirstChild(HTREEITEM item) const
{
    const CTreeData* node = Node(item);
    // A node with no children returns 0.
    return node->Children().empty() ? 0 : Handle(node->Children().front().get());
}

HTREEITEM CEffectTreeViewAdapter::GetNextSibling(HTREEITEM item) const
{
    // The root has no siblings.
    return item == kTreeRoot ? 0 : Handle(Node(item)->NextSibling());
}

bool CEffectTreeViewAdapter::IsExpanded(HTREEITEM item) const
{
    // A nonzero collapse flag is reported as expanded, and GetView checks the switch from the same
    // flag, so the two stay in step.
    return Node(item)->Collapse() != 0;
}

void CEffectTreeViewAdapter::InitView(SWindow* row)
{
    if (SWindow* use = row->FindChildByName("btn_use"))
        use->SubscribeEvent(EventCmd::kId, [this, row](CUiEvent&) { return OnUse(row); });
    if (SWindow* toggle = row->FindChildByName("tgl_switch"))
        toggle->SubscribeEvent(EventCmd::kId, [this, row](CUiEvent&) {
            CTreeData* node = Node(static_cast<HTREEITEM>(row->GetUserData()));
            node->SetCollapse(node->Collapse() != 0 ? 0 : 1);
            notifyDataSetChanged();
            return true;
        });
    if (SWindow* name = row->FindChildByName("txt_iterm_name"))
        name->SubscribeEvent(EventCtxMenu::kId, [this, row](CUiEvent&) {
            OnMenu(row);
            return true;
        });
}

bool CEffectTreeViewAdapter::OnUse(SWindow* row)
{
    CTreeData* node = Node(static_cast<HTREEITEM>(row->GetUserData()));
    // A use click on the item already in use does not deselect it.
    if (node->InUse() != 0) {
        notifyDataSetChanged(); // the click unchecked it: show it in use again
        return true;
    }
    const auto* effect = dynamic_cast<const EffectPrj*>(node->Payload());
    // A row without an EffectPrj payload is a group, so the use click toggles its collapse flag
    // instead.
    if (!effect) {
        node->SetCollapse(node->Collapse() != 0 ? 0 : 1);
        notifyDataSetChanged();
        return true;
    }
    // The position and kind are what the owner selects by. When UseFileEffect fails, this tree
    // redraws so the check the click put on the use button goes away, since InUse has not changed.
    const int32_t index = effect->Index();
    const int32_t kind = effect->Kind();
    // The owner refreshes the page (and this tree) after a selection.
    if (!m_owner.UseFileEffect(index, kind))
        notifyDataSetChanged();
    return true;
}

void CEffectTreeViewAdapter::OnMenu(SWindow* row)
{
    const CTreeData* node = Node(static_cast<HTREEITEM>(row->GetUserData()));
    const auto* effect = dynamic_cast<const EffectPrj*>(node->Payload());
    const std::vector<EffectRecord>& files = m_workspace.EffectFiles();
    // An index outside the current EffectFiles, for example one built before the list shrank,
    // opens no menu.
    if (!effect || effect->Index() < 0 || effect->Index() >= static_cast<int32_t>(files.size()))
        return;
    m_owner.OpenListMenu(files[static_cast<size_t>(effect->Index())], EffectMenuSource::kTree);
}

void CEffectTreeViewAdapter::GetView(HTREEITEM item, SWindow* row)
{
    const CTreeData* node = Node(item);
    // Groups are the nodes without a payload. The static_cast below relies on every leaf payload
    // being an EffectPrj, as Build makes them.
    const bool group = node->Payload() == nullptr;
    if (SWindow* name = row->FindChildByName("txt_iterm_name")) {
        // A group with 5 children shows its name followed by " [5]".
        const std::string text = group
            ? node->GetName() + " [" + std::to_string(node->Children().size()) + "]"
            : ShownEffectName(node->GetName(), static_cast<const EffectPrj*>(node->Payload())->Kind());
        name->SetWindowText(text);
        name->SetToolTipText(text);
    }
    if (SWindow* use = row->FindChildByName("btn_use")) {
        use->SetVisible(!group);
        ShowUseState(*use, !group && node->InUse() != 0);
    }
    if (SWindow* toggle = row->FindChildByName("tgl_switch")) {
        toggle->SetVisible(group);
        toggle->SetCheck(node->Collapse() != 0);
    }
}

} // namespace vy
