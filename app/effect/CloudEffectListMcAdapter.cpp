/*
 * Shows the cloud effect catalogue as list rows, each with a name, a use button and a download
 * button, and passes their clicks to the owner. SetCatalogue replaces every entry and marks it
 * idle; Download asks the owner to start a download and marks the row as downloading, and changes
 * redraw the rows through notifyDataSetChanged. Whether an entry counts as downloaded is asked of
 * the workspace each time a row is drawn, not read from the status field.
 */
#include "app/effect/CloudEffectListMcAdapter.h"

#include "app/effect/EffectListOwner.h"
#include "app/effect/EffectUseButton.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/toolkit/Tr.h"
#include "ui/toolkit/UiEvents.h"
#include "ui/toolkit/Window.h"

namespace vy {

CCloudEffectListMcAdapter::CCloudEffectListMcAdapter(CVYAudioProtocol& workspace, IEffectListOwner& owner)
    : m_workspace(workspace)
    , m_owner(owner)
{
}

void CCloudEffectListMcAdapter::SetCatalogue(const std::vector<CloudEffectItem>& items)
{
    m_entries.clear();
    for (const CloudEffectItem& item : items)
        m_entries.push_back({ item, kCloudEffectIdle });
    notifyDataSetChanged();
}

SCloudEffectEntry* CCloudEffectListMcAdapter::Find(int id)
{
    for (SCloudEffectEntry& entry : m_entries)
        if (entry.item.id == id)
            return &entry;
    return nullptr;
}

bool CCloudEffectListMcAdapter::IsDownloaded(const SCloudEffectEntry& entry) const
{
    // Id -1 counts as downloaded without a workspace lookup, so such a row shows its use button
    // from the start.
    return entry.item.id == -1 || m_workspace.FindDownloaded(entry.item.id) != nullptr;
}

bool CCloudEffectListMcAdapter::Download(int position)
{
    // Refuses a position outside the list, a row already downloading or downloaded, and a start
    // the owner declines; only an accepted start changes the row.
    if (position < 0 || position >= GetCount())
        return false;
    SCloudEffectEntry& entry = m_entries[static_cast<size_t>(position)];
    if (entry.status != kCloudEffectIdle || IsDownloaded(entry))
        return false;
    if (!m_owner.StartCloudEffectDownload(entry.item))
        return false;
    entry.status = kCloudEffectDownloading;
    notifyDataSetChanged();
    return true;
}

void CCloudEffectListMcAdapter::InitView(SWindow* row)
{
    if (SWindow* use = row->FindChildByName("btn_use"))
        use->SubscribeEvent(EventCmd::kId, [this, use](CUiEvent&) {
            // InitView runs once per row widget while GetView rebinds it, so the handlers read the
            // user data at click time: the cloud id on the use button, the row position on the
            // download button.
            const auto id = static_cast<int32_t>(use->GetUserData());
            m_owner.UseCloudEffect(id);
            notifyDataSetChanged(); // the click toggled the check: the current effect decides
            return true;
        });
    if (SWindow* download = row->FindChildByName("btn_download"))
        download->SubscribeEvent(EventCmd::kId, [this, download](CUiEvent&) {
            Download(static_cast<int>(download->GetUserData()));
            return true;
        });
    if (SWindow* name = row->FindChildByName("txt_name"))
        name->SubscribeEvent(EventCtxMenu::kId, [this, row](CUiEvent&) {
            // A position past the end of the catalogue is ignored.
            const auto position = static_cast<size_t>(row->GetUserData());
            if (position >= m_entries.size())
                return true;
            const CloudEffectItem& item = m_entries[position].item;
            const EffectRecord* downloaded = m_workspace.FindDownloaded(item.id);
            // Without a downloaded record the menu gets a blank record filled in with the
            // catalogue name, the cloud id and the cloud-file kind.
            EffectRecord record = downloaded ? *downloaded : EffectRecord {};
            if (!downloaded) {
                record.SetName(item.name);
                record.cloudId = item.id;
                record.kind = kEffectKindCloudFile;
            }
            m_owner.OpenListMenu(record, EffectMenuSource::kCloud);
            return true;
        });
}

void CCloudEffectListMcAdapter::GetView(int position, SWindow* row)
{
    const SCloudEffectEntry& entry = m_entries[static_cast<size_t>(position)];
    const bool downloaded = IsDownloaded(entry);
    if (SWindow* name = row->FindChildByName("txt_name")) {
        name->SetWindowText(ShownName(entry.item.name));
        name->SetToolTipText(ShownName(entry.item.name));
    }
    if (SWindow* use = row->FindChildByName("btn_use")) {
        use->SetVisible(downloaded);
        use->SetUserData(entry.item.id);
        // The check follows whichever cloud effect is current, not the click, which is why the
        // click handler redraws.
        ShowUseState(*use, IsCurrentCloudEffect(m_workspace, entry.item.id));
    }
    if (SWindow* download = row->FindChildByName("btn_download")) {
        download->SetVisible(!downloaded);
        download->SetUserData(position);
        // The label depends only on the status field, so a row reads "下载中" from an accepted start
        // until it counts as downloaded and the button is hidden.
        download->SetWindowText(entry.status == kCloudEffectDownloading ? Tr("下载中") : Tr("下载"));
    }
}

} // namespace vy
