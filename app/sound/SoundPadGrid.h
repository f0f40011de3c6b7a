#pragma once

#include "store/SoundItem.h"

#include <string>
#include <vector>

namespace vy {

class CSoundPadTemplates;
class SScrollView;
class SWindow;

// Fills a scroll view with a grid of pads made from a template: pad i gets
// id firstId + i and the item's name (favorites also their hotkey text),
// the name as its tooltip, and the grid its column and row counts. A pad
// whose sound file is missing is shown dimmed, its tooltip naming the file.
class CSoundPadGrid {
public:
    // The dim text of a pad that cannot play now.
    static constexpr const char* kUnavailableColor = "#757575";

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

    // Adds one pad for `item` with that id at the end of the view; the pad
    // made (null when its template does not parse).
    static SWindow* AddPad(
        SScrollView& view, int id, const SoundItem& item, Kind kind, const CSoundPadTemplates& templates);
    // The grid's column and row counts for `count` pads, and its layout.
    static void SetGridSize(SScrollView& view, int count, Kind kind, const CSoundPadTemplates& templates);

    // "文件不存在：<path>" for a file item whose file is missing, else "".
    static std::string MissingFileText(const SoundItem& item);
};

} // namespace vy
