// The effect page's lists: the effect-file trees, the cloud and downloaded
// effect lists, and the downloads of cloud effect files.
#include "app/effect/CloudEffectListMcAdapter.h"
#include "app/effect/DownloadEffectListMcAdapter.h"
#include "app/effect/EffectTreeViewAdapter.h"
#include "app/effect/EffectUIHandler.h"
#include "app/effect/EffectUseButton.h"
#include "base/Log.h"
#include "cloud/CloudEffectFileDownloader.h"
#include "cloud/CloudEvents.h"
#include "protocol/TipSink.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/ItemView.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/Tr.h"

#include <QCursor>

#include <algorithm>

namespace vy {
namespace {

constexpr const char* kTreeName = "trctl_mian_page_other_eff_list";
constexpr const char* kListMenu = "smenu:menu_treeview_effect1";

} // namespace

// Builds one tree adapter for each tree view found under kTreeName, plus one adapter each for the
// cloud list and the downloaded list. This class owns the adapters, while the views are only
// remembered so that DetachLists can unplug them.
void CEffectUIHandler::AttachLists()
{
    // The page may have more than one effect-file tree: each gets its own adapter.
    for (STreeView* view : m_main.findChildren<STreeView*>(QString::fromLatin1(kTreeName))) {
        // The adapter is built before the view gets it, and moved into m_trees only after
        // SetAdapter took its raw pointer; moving the unique_ptr keeps that pointer valid.
        auto tree = std::make_unique<CEffectTreeViewAdapter>(m_workspace, *this);
        tree->Build();
        view->SetAdapter(tree.get());
        m_trees.push_back(std::move(tree));
        m_treeViews.emplace_back(view);
    }
    // The cloud adapter exists even when its view is missing, so SetCloudCatalogue and the
    // download finish handler still have entries to update.
    m_cloudList = std::make_unique<CCloudEffectListMcAdapter>(m_workspace, *this);
    if (auto* view = m_main.FindChildByName2<SMCListView>("mclist_main_page_cloud_effect")) {
        view->SetAdapter(m_cloudList.get());
        m_listViews.emplace_back(view);
    }
    m_downloadList = std::make_unique<CDownloadEffectListMcAdapter>(m_workspace, *this);
    if (auto* view = m_main.FindChildByName2<SMCListView>("mclist_main_page_download_effect")) {
        view->SetAdapter(m_downloadList.get());
        m_listViews.emplace_back(view);
    }
}

// Views are held as QPointer, so a view already destroyed reads as null and is skipped. The
// adapters stay alive; only the views' links to them are cut.
void CEffectUIHandler::DetachLists()
{
    for (const QPointer<STreeView>& view : m_treeViews)
        if (view)
            view->SetAdapter(nullptr);
    for (const QPointer<SMCListView>& view : m_listViews)
        if (view)
            view->SetAdapter(nullptr);
    m_treeViews.clear();
    m_listViews.clear();
}

void CEffectUIHandler::MarkLists()
{
    for (const auto& tree : m_trees)
        tree->MarkCurrent();
    RedrawLists();
}

// The empty notice is shown only when the download adapter exists and holds zero rows.
void CEffectUIHandler::RedrawLists()
{
    if (m_cloudList)
        m_cloudList->notifyDataSetChanged();
    if (m_downloadList)
        m_downloadList->notifyDataSetChanged();
    // An empty list says why it is empty.
    if (SWindow* empty = m_main.FindChildByName("txt_download_effect_empty"))
        empty->SetVisible(m_downloadList && m_downloadList->GetCount() == 0);
}

void CEffectUIHandler::RebuildTrees()
{
    for (const auto& tree : m_trees)
        tree->Build();
}

void CEffectUIHandler::SetCloudCatalogue(const std::vector<CloudEffectItem>& items)
{
    if (m_cloudList)
        m_cloudList->SetCatalogue(items);
    RedrawLists();
}

// The save prompt comes before the switch. The page is refreshed whether or not the selection
// worked, and a failure also shows an error tip.
bool CEffectUIHandler::UseFileEffect(int32_t index, int32_t kind)
{
    AskToSaveChanges();
    const bool selected = m_workspace.SelectFileEffect(index, kind);
    if (!selected)
        Tip(Tr("使用音效失败！"), true);
    RefreshPage();
    return selected;
}

bool CEffectUIHandler::UseCloudEffect(int32_t cloudId)
{
    // Choosing the cloud effect already in use returns false before any save prompt.
    const EffectRecord& current = m_workspace.Current();
    if ((current.kind == kEffectKindDownloaded || current.kind == kEffectKindCloudFile) && current.cloudId == cloudId)
        return false;
    AskToSaveChanges();
    // A cloud effect must have been downloaded first; otherwise message 9 is shown and nothing
    // changes.
    if (!m_workspace.FindDownloaded(cloudId)) {
        ShowMessage(9);
        return false;
    }
    if (!m_workspace.SelectCloudEffect(cloudId)) {
        ShowMessage(1);
        RefreshPage();
        return false;
    }
    // The toggles are reset only on success.
    RefreshPage();
    ResetToggles();
    return true;
}

// The job is kept only if Start succeeds; m_cloudFiles owns every running download until its
// finish event arrives.
bool CEffectUIHandler::StartCloudEffectDownload(const CloudEffectItem& item)
{
    auto job = std::make_unique<CCloudEffectFileDownloader>(item);
    if (!job->Start()) {
        VY_LOG("effect page: the download of cloud effect %d could not start", item.id);
        return false;
    }
    m_cloudFiles.push_back(std::move(job));
    return true;
}

void CEffectUIHandler::OnCloudEffectFileFinish(const EventCommonThreadFinishEvent& event)
{
    // A finish event is matched by thread pointer to the jobs this page started; an event for any
    // other job is ignored.
    const auto owned = std::find_if(m_cloudFiles.begin(), m_cloudFiles.end(),
        [&](const std::unique_ptr<CCloudEffectFileDownloader>& job) { return job.get() == event.Thread(); });
    if (owned == m_cloudFiles.end())
        return;
    SCloudEffectEntry* entry = m_cloudList ? m_cloudList->Find(event.CloudEffectId()) : nullptr;
    if (entry)
        entry->status = kCloudEffectIdle;
    // The entry goes back to idle first, and becomes downloaded only if a record came with
    // success. A failed store into the workspace is logged, yet the entry still shows as
    // downloaded.
    if (event.Success() != 0 && event.Record()) {
        if (!m_workspace.AddDownloaded(*event.Record()))
            VY_LOG("effect page: the downloaded effect %d was not stored", event.CloudEffectId());
        if (entry)
            entry->status = kCloudEffectDownloaded;
    } else {
        Tip(TrFormat("%s云音效下载失败！", { entry ? ShownName(entry->item.name) : std::string() }), true);
    }
    RedrawLists();
    // The job is stopped and erased last, after the redraw; erasing invalidates owned, and nothing
    // uses it afterwards.
    if (!(*owned)->Stop(CCloudEffectFileDownloader::kStopTimeoutMs))
        VY_LOG(
            "effect page: a cloud effect download did not stop in %d ms", CCloudEffectFileDownloader::kStopTimeoutMs);
    m_cloudFiles.erase(owned);
}

void CEffectUIHandler::OpenListMenu(const EffectRecord& record, EffectMenuSource source)
{
    // The row's record and source are kept for the menu commands, and m_menuEffect becomes -1, so
    // commands that act on an effect button find no effect.
    m_menuRecord = record;
    m_menuSource = source;
    m_menuEffect = -1;
    SMenu menu;
    if (!menu.LoadMenu(kListMenu)) {
        VY_LOG("effect page: no menu %s", kListMenu);
        return;
    }
    const QPoint at = QCursor::pos();
    menu.TrackPopupMenu(0, at.x(), at.y(), &m_main);
}

} // namespace vy
