#pragma once

#include "store/SoundItem.h"

#include <string>
#include <vector>

namespace vy {

class CSoundPadTemplates;
class SScrollView;

// Fills a scroll view with a grid of pads made from a template: pad i gets
// id firstId + i and the item's name (favorites also their hotkey text),
// the name as its tooltip, and the grid its column and row counts.
class CSoundPadGrid {
public:
    enum class Kind {
        kFavorites, // the hotkey template
        kList, // the common template
        kListWithAdd, // the common template and the "+" pad at the end
        kCloud, // the common template with the cloud page's columns
    };

    // Removes the view's pads and builds the new ones; returns how many
    // pads it holds (the "+" pad included).
    static int Build(SScrollView& view, int firstId, const std::vector<SoundItem>& items, Kind kind,
        const CSoundPadTemplates& templates);
};

} // namespace vy
