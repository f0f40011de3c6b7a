#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <functional>
#include <string_view>
#include <vector>

// Where a control goes inside its parent when the parent has no box layout:
// the "pos", "width"/"height" and "offset" attributes and the maths that
// turns them into a rectangle. Pure functions, no widgets.
namespace vy::layout {

// Coordinates and sizes a layout may ask for. Far beyond any screen, and small
// enough that placing a control can never overflow an int.
constexpr int kMaxCoordinate = 1 << 20;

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

// Padding with each side bounded like a coordinate, so that sums of sides
// and sizes stay inside an int.
QMargins BoundedMargins(const QMargins& margins);

// What a layout attribute did to the parameters.
enum class AttributeResult { NotLayout, Applied, Refused };
// Applies one placement attribute ("pos", "size", "width", "height",
// "offset", "weight" or "layout_weight"; `name` in lower case) to `p`. A
// refused value leaves `p` as it was.
AttributeResult ApplyAttribute(LayoutParam& p, std::string_view name, std::string_view value);
// "full"/"match_parent"/-2, "wrap"/"wrap_content"/-1, or pixels.
int ParseSizeSpec(std::string_view text);

// The rectangle of a control with parameters `p` inside the parent's client
// rectangle, given the control's preferred size and, for wrapped text, its
// height at a width.
QRect PlaceChild(
    const LayoutParam& p, const QRect& client, const QSize& hint, const std::function<int(int)>& heightForWidth = {});

} // namespace vy::layout
