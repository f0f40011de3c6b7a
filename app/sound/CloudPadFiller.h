#pragma once

#include "store/SoundItem.h"

#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace vy {

class CSoundPadTemplates;
class SScrollView;
class SWindow;

// Fills the cloud pages with their pads a slice at a time on the event loop,
// so that a long catalogue never holds the window (clicks, the end of the
// session): a page shows its first kPadsPerRound pads, then a "more" pad
// that adds the next round when clicked.
class CCloudPadFiller {
public:
    static constexpr size_t kPadsPerRound = 200;
    static constexpr size_t kPadsPerSlice = 20;
    static constexpr const char* kMoreText = "更多…";

    // Pads of a page are numbered firstId + item index; the "more" pad is
    // firstId + moreIndex, past every item's.
    CCloudPadFiller(const CSoundPadTemplates& templates, int moreIndex);
    CCloudPadFiller(const CCloudPadFiller&) = delete;
    CCloudPadFiller& operator=(const CCloudPadFiller&) = delete;

    // Forgets every page (their views are about to go).
    void Clear();
    // A new page: its first round of pads is queued.
    void AddPage(SScrollView& view, int firstId, std::vector<SoundItem> items);
    // The "more" pad of the page whose pads start at firstId was clicked:
    // it goes, and the page's next round is queued.
    void ShowMore(int firstId);
    bool IsBuilding() const { return !m_queue.empty(); }
    // Called for every pad made, to finish its look.
    using PadMade = std::function<void(SWindow& pad, const SoundItem& item)>;
    void SetPadMade(PadMade padMade) { m_padMade = std::move(padMade); }

private:
    struct SPage {
        QPointer<SScrollView> view;
        int firstId = 0;
        std::vector<SoundItem> items;
        size_t built = 0; // pads made so far
        size_t roundEnd = 0; // where the current round stops
    };
    void QueueRound(size_t page);
    void BuildSlice();

    const CSoundPadTemplates& m_templates;
    const int m_moreIndex;
    std::vector<SPage> m_pages;
    std::deque<size_t> m_queue; // pages with pads still to make, in order
    QTimer m_timer;
    PadMade m_padMade;
};

} // namespace vy
