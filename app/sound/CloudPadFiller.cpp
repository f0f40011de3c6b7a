/*
 * Fills cloud pages with pads a slice at a time. m_pages holds each page's items and progress, and
 * m_queue holds the indices of pages with a round still to build. A zero-interval timer takes the
 * front page on each tick, makes up to 20 pads, and at the end of a 200-pad round adds a "more"
 * button if items remain. ShowMore removes that button and queues the next round. Clear drops the
 * pages and the queue together, so no stale index survives.
 */
#include "app/sound/CloudPadFiller.h"

#include "app/sound/SoundPadGrid.h"
#include "app/sound/SoundPadTemplates.h"
#include "base/Log.h"
#include "ui/toolkit/ScrollView.h"

#include <algorithm>

namespace vy {

CCloudPadFiller::CCloudPadFiller(const CSoundPadTemplates& templates, int moreIndex)
    : m_templates(templates)
    , m_moreIndex(moreIndex)
{
    // A zero interval: one slice per turn of the event loop, whatever else
    // waits (input, the session's end) runs between two slices.
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { BuildSlice(); });
}

void CCloudPadFiller::Clear()
{
    m_timer.stop();
    m_queue.clear();
    m_pages.clear();
}

void CCloudPadFiller::AddPage(SScrollView& view, int firstId, std::vector<SoundItem> items)
{
    // Existing children are destroyed, so the page starts empty with built at 0.
    view.ChildContainer()->DestroyAllChildren();
    SPage page;
    page.view = &view;
    page.firstId = firstId;
    page.items = std::move(items);
    m_pages.push_back(std::move(page));
    QueueRound(m_pages.size() - 1);
}

void CCloudPadFiller::ShowMore(int firstId)
{
    for (size_t p = 0; p < m_pages.size(); ++p) {
        SPage& page = m_pages[p];
        // A page is skipped if its view is gone, if all its pads are made, or if it is already
        // queued, so a repeated click cannot queue a round twice.
        if (page.firstId != firstId || !page.view || page.built >= page.items.size()
            || std::find(m_queue.begin(), m_queue.end(), p) != m_queue.end())
            continue;
        // Its own click is still being handled: it goes once that is done.
        if (SWindow* more = page.view->FindChildByID(firstId + m_moreIndex)) {
            // The button is hidden and unparented at once so it leaves the view. Its object is
            // freed later by the event loop.
            more->hide();
            more->setParent(nullptr);
            more->deleteLater();
        }
        QueueRound(p);
        return;
    }
}

void CCloudPadFiller::QueueRound(size_t page)
{
    SPage& target = m_pages[page];
    // For a page of 450 items, built 0 gives a round end of 200, built 200 gives 400, and built
    // 400 gives 450.
    target.roundEnd = std::min(target.items.size(), target.built + kPadsPerRound);
    m_queue.push_back(page);
    if (!m_timer.isActive())
        m_timer.start();
}

void CCloudPadFiller::BuildSlice()
{
    if (m_queue.empty()) {
        m_timer.stop();
        return;
    }
    SPage& page = m_pages[m_queue.front()];
    // The QPointer turns null when the view is destroyed. Such a page is dropped from the queue
    // without building.
    if (!page.view) {
        m_queue.pop_front();
        return;
    }
    const size_t end = std::min(page.roundEnd, page.built + kPadsPerSlice);
    for (; page.built < end; ++page.built) {
        SWindow* pad = CSoundPadGrid::AddPad(*page.view, page.firstId + static_cast<int>(page.built),
            page.items[page.built], CSoundPadGrid::Kind::kCloud, m_templates);
        if (pad && m_padMade)
            m_padMade(*pad, page.items[page.built]);
    }
    // pads counts the pads made plus the "more" button, if one was added, so the grid is sized for
    // both. For example, 450 items fill in 10 ticks of 20 up to 200, the page leaves the queue,
    // the button is added, and the grid is sized for 201.
    size_t pads = page.built;
    if (page.built == page.roundEnd) {
        m_queue.pop_front();
        if (page.built < page.items.size()
            && page.view->ChildContainer()->CreateChildrenFromText(
                m_templates.ListButton(page.firstId + m_moreIndex, kMoreText)))
            ++pads;
    }
    CSoundPadGrid::SetGridSize(*page.view, static_cast<int>(pads), CSoundPadGrid::Kind::kCloud, m_templates);
    // The timer stops as soon as the queue empties, rather than on an extra idle tick.
    if (m_queue.empty())
        m_timer.stop();
}

} // namespace vy
