/*
 * Parses and applies a child control's layout attributes. Pos lists, size specs, offset and weight
 * are stored in a LayoutParam, and PlaceChild turns one into a rectangle inside the parent's
 * client area. Pos items and margins pass through Bounded, which clamps them to plus or minus
 * kMaxCoordinate, and ParseSizeSpec caps sizes at kMaxCoordinate.
 */
#include "ui/toolkit/LayoutParam.h"

#include "base/Utf.h"
#include "ui/toolkit/AttrParse.h"

#include <algorithm>
#include <cmath>

namespace vy::layout {

namespace {

int Bounded(int value)
{
    return std::clamp(value, -kMaxCoordinate, kMaxCoordinate);
}

} // namespace

std::vector<PosItem> ParsePos(std::string_view text)
{
    std::vector<PosItem> out;
    size_t start = 0;
    // The <= lets an empty string or a trailing comma yield one more empty item; e.g. "10," gives
    // two items.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string_view piece
            = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Only leading spaces are trimmed.
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        PosItem item;
        if (!piece.empty()) {
            char c = piece.front();
            if (c == '-') {
                item.ref = PosItem::kEnd;
                piece.remove_prefix(1);
            } else if (c == '|') {
                item.ref = PosItem::kCenter;
                piece.remove_prefix(1);
            } else if (c == '@') {
                item.ref = PosItem::kSize;
                piece.remove_prefix(1);
            } else if (c == '[' || c == '+') {
                piece.remove_prefix(1);
            }
            item.value = Bounded(ParseInt(piece));
        }
        // An empty piece still adds a default item, so positions keep their place in the list.
        out.push_back(item);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out;
}

int ParseSizeSpec(std::string_view text)
{
    // The names and -2 mean fill the parent. The names, -1, any other negative value and
    // unparsable text mean wrap to the size hint.
    if (EqualsNoCase(text, "full") || EqualsNoCase(text, "match_parent") || text == "-2")
        return kFull;
    if (EqualsNoCase(text, "wrap") || EqualsNoCase(text, "wrap_content") || text == "-1")
        return kWrap;
    int v = ParseInt(text, kWrap);
    return v < 0 ? kWrap : std::min(v, kMaxCoordinate);
}

QRect PlaceChild(
    const LayoutParam& p, const QRect& client, const QSize& hint, const std::function<int(int)>& heightForWidth)
{
    // E.g. a client with left 10 and width 200: "-20" gives 190, "|5" gives 115, "@50" after a
    // start of 30 gives 80, and "40" gives 50.
    auto resolve = [&](const PosItem& item, bool horizontal, int start) {
        int lo = horizontal ? client.left() : client.top();
        int extent = horizontal ? client.width() : client.height();
        switch (item.ref) {
        case PosItem::kEnd:
            return lo + extent - item.value;
        case PosItem::kCenter:
            return lo + extent / 2 + item.value;
        case PosItem::kSize:
            return start + item.value;
        default:
            return lo + item.value;
        }
    };
    int x = client.left();
    int y = client.top();
    // With fewer than two pos items the child starts at the client's top-left corner.
    if (p.pos.size() >= 2) {
        x = resolve(p.pos[0], true, 0);
        y = resolve(p.pos[1], false, 0);
    }
    int w;
    int h;
    // Four items give the far corner, so width and height are differences. E.g. pos
    // "10,10,-10,-10" in a 200x100 client at 0,0 gives 180x80.
    if (p.pos.size() >= 4) {
        w = resolve(p.pos[2], true, x) - x;
        h = resolve(p.pos[3], false, y) - y;
    } else {
        // Full stretches from x or y to the client's right or bottom edge.
        w = p.width == kFull ? client.right() + 1 - x : (p.width == kWrap ? hint.width() : p.width);
        h = p.height == kFull ? client.bottom() + 1 - y : (p.height == kWrap ? hint.height() : p.height);
        if (p.height == kWrap && heightForWidth)
            h = heightForWidth(w);
    }
    // A far corner that lies before the start gives a size of 0, not a negative one.
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    // Offsets are fractions of the child's own size. E.g. offset -0.5,-0.5 on an 80x40 child
    // shifts it by -40,-20, centring it on its pos point.
    x += static_cast<int>(std::lround(p.offsetX * w));
    y += static_cast<int>(std::lround(p.offsetY * h));
    return QRect(x, y, w, h);
}

QMargins BoundedMargins(const QMargins& margins)
{
    return { Bounded(margins.left()), Bounded(margins.top()), Bounded(margins.right()), Bounded(margins.bottom()) };
}

AttributeResult ApplyAttribute(LayoutParam& p, std::string_view name, std::string_view value)
{
    if (name == "pos") {
        p.pos = ParsePos(value);
        return AttributeResult::Applied;
    }
    if (name == "size") {
        size_t comma = value.find(',');
        // size needs a comma; without one the attribute is refused.
        if (comma == std::string_view::npos)
            return AttributeResult::Refused;
        p.width = ParseSizeSpec(value.substr(0, comma));
        p.height = ParseSizeSpec(value.substr(comma + 1));
        p.sizeGiven = true;
        return AttributeResult::Applied;
    }
    if (name == "width" || name == "height") {
        (name == "width" ? p.width : p.height) = ParseSizeSpec(value);
        p.sizeGiven = true;
        return AttributeResult::Applied;
    }
    if (name == "offset") {
        size_t comma = value.find(',');
        // A missing or unparsable part becomes 0.
        p.offsetX = ParseReal(value.substr(0, comma)).value_or(0);
        p.offsetY = comma == std::string_view::npos ? 0 : ParseReal(value.substr(comma + 1)).value_or(0);
        return AttributeResult::Applied;
    }
    if (name == "weight" || name == "layout_weight") {
        p.weight = ParseInt(value);
        return AttributeResult::Applied;
    }
    // Other names are left to the caller.
    return AttributeResult::NotLayout;
}

} // namespace vy::layout
