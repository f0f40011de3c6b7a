#pragma once

#include "app/effect/TreeData.h"
#include "ui/toolkit/Adapter.h"

namespace vy {

class CVYAudioProtocol;
class IEffectListOwner;

// The effect tree: a group "默认列表" with the workspace's effect-file
// effects. Each row shows the name, a use button and, for groups, a switch
// that expands or collapses them. A row's item is its node's address.
class CEffectTreeViewAdapter : public STreeAdapter {
public:
    static constexpr const char* kGroupName = "默认列表";

    CEffectTreeViewAdapter(CVYAudioProtocol& workspace, IEffectListOwner& owner);

    // Rebuilds the tree from the workspace and marks the current effect.
    void Build();
    // Marks the item of the current effect (kind and index) in use.
    void MarkCurrent();
    const CTreeData& Root() const { return m_root; }

    HTREEITEM GetFirstChild(HTREEITEM item) const override;
    HTREEITEM GetNextSibling(HTREEITEM item) const override;
    bool IsExpanded(HTREEITEM item) const override;
    void InitView(SWindow* row) override;
    void GetView(HTREEITEM item, SWindow* row) override;

private:
    const CTreeData* Node(HTREEITEM item) const;
    CTreeData* Node(HTREEITEM item);
    bool OnUse(SWindow* row);
    void OnMenu(SWindow* row);

    CVYAudioProtocol& m_workspace;
    IEffectListOwner& m_owner;
    CTreeData m_root;
};

} // namespace vy
