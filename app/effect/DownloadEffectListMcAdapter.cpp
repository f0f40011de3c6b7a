/*
 * A list adapter with one row for each downloaded cloud effect of the workspace. GetView fills a
 * row's name and stores the record's cloud id in its use button. The handlers that InitView wires
 * act on whatever the row currently shows, so one handler serves all the records the row is reused
 * for.
 */
#include "app/effect/DownloadEffectListMcAdapter.h"

#include "app/effect/EffectListOwner.h"
#include "app/effect/EffectUseButton.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/toolkit/UiEvents.h"
#include "ui/toolkit/Window.h"

namespace vy {

CDownloadEffectListMcAdapter::CDownloadEffectListMcAdapter(CVYAudioProtocol& workspace, IEffectListOwner& owner)
    : m_workspace(workspace)
    , m_owner(owner)
{
}

int CDownloadEffectListMcAdapter::GetCount() const
{
    return static_cast<int>(m_workspace.Downloaded().size());
}

void CDownloadEffectListMcAdapter::InitView(SWindow* row)
{
    if (SWindow* use = row->FindChildByName("btn_use"))
        use->SubscribeEvent(EventCmd::kId, [this, use](CUiEvent&) {
            // The cloud id comes from the button's user data, which GetView sets, not from the
            // record present when the row was created. Refreshing afterwards updates the use state
            // of every row.
            m_owner.UseCloudEffect(static_cast<int32_t>(use->GetUserData()));
            notifyDataSetChanged();
            return true;
        });
    if (SWindow* name = row->FindChildByName("txt_name"))
        name->SubscribeEvent(EventCtxMenu::kId, [this, row](CUiEvent&) {
            const auto position = static_cast<size_t>(row->GetUserData());
            // The row's user data is taken as its list position, and an out-of-range position
            // opens no menu.
            if (position < m_workspace.Downloaded().size())
                m_owner.OpenListMenu(m_workspace.Downloaded()[position], EffectMenuSource::kDownloaded);
            return true;
        });
}

void CDownloadEffectListMcAdapter::GetView(int position, SWindow* row)
{
    // Indexes without a check; `position` must be below GetCount().
    const EffectRecord& record = m_workspace.Downloaded()[static_cast<size_t>(position)];
    if (SWindow* name = row->FindChildByName("txt_name")) {
        name->SetWindowText(ShownName(record.Name()));
        name->SetToolTipText(ShownName(record.Name()));
    }
    if (SWindow* use = row->FindChildByName("btn_use")) {
        use->SetUserData(record.cloudId);
        ShowUseState(*use, IsCurrentCloudEffect(m_workspace, record.cloudId));
    }
}

} // namespace vy
