#pragma once

#include <QRect>
#include <QSize>

#include <functional>
#include <string_view>
#include <vector>

// Where a control goes inside its parent when the parent has no box layout:
// the "pos", "width"/"height" and "offset" attributes and the maths that
// turns them into a rectangle. Pure functions, no widgets.
namespace vy::layout {

// One coordinate of "pos": "10" from the start, "-10" from the end, "|10"
// from the centre, "@10" a size (for the far corner: start plus 10).
struct PosItem {
    enum Ref { kStart, kEnd, kCenter, kSize } ref = kStart;
    int value = 0;
};
// "width"/"height": a number of pixels, or one of these.
enum SizeSpec { kWrap = -1, kFull = -2 };

struct LayoutParam {
    std::vector<PosItem> pos;
    int width = kWrap;
    int height = kWrap;
    double offsetX = 0; // in units of the control's own width
    double offsetY = 0;
    int weight = 0;
    bool sizeGiven = false;
};

std::vector<PosItem> ParsePos(std::string_view text);
// "full"/"match_parent"/-2, "wrap"/"wrap_content"/-1, or pixels.
int ParseSizeSpec(std::string_view text);

// The rectangle of a control with parameters `p` inside the parent's client
// rectangle, given the control's preferred size and, for wrapped text, its
// height at a width.
QRect PlaceChild(
    const LayoutParam& p, const QRect& client, const QSize& hint, const std::function<int(int)>& heightForWidth = {});

} // namespace vy::layout
