// Placement of a control inside a parent without a box layout.
#include "ui/toolkit/LayoutParam.h"

#include <gtest/gtest.h>

namespace vy::layout {
namespace {

// Builds a placement from a pos text, a width and height (kWrap by default, which takes the hint's
// size) and fractional offsets.
LayoutParam Param(std::string_view pos, int width = kWrap, int height = kWrap, double offsetX = 0, double offsetY = 0)
{
    LayoutParam p;
    p.pos = ParsePos(pos);
    p.width = width;
    p.height = height;
    p.offsetX = offsetX;
    p.offsetY = offsetY;
    return p;
}

TEST(LayoutParam, PlacesByPositionSizeAndOffset)
{
    // Traces for the cases below, in a client whose left is 5 and right edge 205. "-50" puts the
    // left edge 50 before 205, giving 155. "|-20" starts 20 before the centre at 105, giving 85.
    // An offset of -0.5 on a 40x20 control moves its point 100,50 (105,55 in the client) by
    // -20,-10, giving 85,45. A far corner at 10,10 lies before the start at 55,55, so the size is
    // 0.
    const QRect client(5, 5, 200, 100); // a padding of 5
    const QSize hint(30, 12);
    struct Case {
        const char* name;
        LayoutParam param;
        QRect expected;
    } cases[] = {
        { "from the start, preferred size", Param("10,20"), QRect(15, 25, 30, 12) },
        { "from the far edges", Param("-50,-30", 40, 20), QRect(155, 75, 40, 20) },
        { "from the centre", Param("|-20,|0", 40, 20), QRect(85, 55, 40, 20) },
        { "far corner as a size", Param("10,10,@50,@20"), QRect(15, 15, 50, 20) },
        { "far corner from the end", Param("0,0,-0,-0"), QRect(5, 5, 200, 100) },
        { "full width", Param("0,0", kFull, 10), QRect(5, 5, 200, 10) },
        { "centred on its point", Param("100,50", 40, 20, -0.5, -0.5), QRect(85, 45, 40, 20) },
        { "a corner before its start is empty", Param("50,50,10,10"), QRect(55, 55, 0, 0) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceChild(c.param, client, hint), c.expected) << c.name;
}

TEST(LayoutParam, WrappedTextTakesItsHeightAtTheWidthItGets)
{
    const QRect client(0, 0, 300, 200);
    // The callback gives the height for a width: 400 px of text in 16 px lines. At 100 px that is
    // 4 lines, 64; at kFull the control gets the client's 300, so 2 lines, 32; a fixed height of
    // 20 ignores it.
    const auto linesOf40 = [](int width) { return ((400 + width - 1) / width) * 16; }; // 400 px of text
    EXPECT_EQ(PlaceChild(Param("0,0", 100), client, QSize(400, 16), linesOf40).height(), 64);
    EXPECT_EQ(PlaceChild(Param("0,0", kFull), client, QSize(400, 16), linesOf40).height(), 32);
    EXPECT_EQ(PlaceChild(Param("0,0", 100, 20), client, QSize(400, 16), linesOf40).height(), 20); // a fixed height
}

TEST(LayoutParam, PositionAndSizeTexts)
{
    // Spaces after the commas are allowed. A "-" prefix refers to the far end and keeps the value
    // positive, "|" refers to the centre and "@" makes a size; "[7" and "+2" give the values 7 and
    // 2.
    const std::vector<PosItem> pos = ParsePos("10, -5,|3,@40,[7,+2");
    ASSERT_EQ(pos.size(), 6u);
    EXPECT_EQ(pos[0].ref, PosItem::kStart);
    EXPECT_EQ(pos[1].ref, PosItem::kEnd);
    EXPECT_EQ(pos[1].value, 5);
    EXPECT_EQ(pos[2].ref, PosItem::kCenter);
    EXPECT_EQ(pos[3].ref, PosItem::kSize);
    EXPECT_EQ(pos[4].value, 7);
    EXPECT_EQ(pos[5].value, 2);
    // The keyword texts map to kFull and kWrap, and a negative number falls back to kWrap.
    EXPECT_EQ(ParseSizeSpec("full"), kFull);
    EXPECT_EQ(ParseSizeSpec("WRAP_CONTENT"), kWrap);
    EXPECT_EQ(ParseSizeSpec("-7"), kWrap);
    EXPECT_EQ(ParseSizeSpec("120"), 120);
}

TEST(LayoutParam, HugeNumbersArePlacedWithoutOverflow)
{
    // A layout asking for sizes near the int limit (found by fuzzing: the
    // placement's additions overflowed).
    const QRect client(0, 0, 300, 200);
    // A size of INT_MAX starting at 20 must still leave the width past the client and the height
    // as given, without the far edge wrapping around.
    const QRect placed = PlaceChild(Param("20,0,@2147483647,@30"), client, QSize(10, 10));
    EXPECT_EQ(placed.left(), 20);
    EXPECT_GT(placed.width(), 300);
    EXPECT_EQ(placed.height(), 30);
    const QRect far = PlaceChild(Param("-2147483647,|2147483647"), client, QSize(10, 10));
    EXPECT_LT(far.left(), 0); // that far before the far edge
    EXPECT_GT(far.top(), 200);
    // A parsed size is no larger than 1 << 20 (1048576), however large the text.
    EXPECT_LE(ParseSizeSpec("2147483647"), 1 << 20);
}

TEST(LayoutParam, PlacementAttributes)
{
    struct Case {
        const char* name;
        const char* value;
        AttributeResult result;
        int width, height; // as they are after the attribute
        double offsetX, offsetY;
        int weight;
        bool sizeGiven;
    } cases[] = {
        { "size", "40,full", AttributeResult::Applied, 40, kFull, 0, 0, 0, true },
        { "size", "40", AttributeResult::Refused, 7, 9, 0, 0, 0, false },
        { "width", "wrap", AttributeResult::Applied, kWrap, 9, 0, 0, 0, true },
        { "height", "25", AttributeResult::Applied, 7, 25, 0, 0, 0, true },
        { "offset", "-0.5,0.25", AttributeResult::Applied, 7, 9, -0.5, 0.25, 0, false },
        { "offset", "-1", AttributeResult::Applied, 7, 9, -1, 0, 0, false },
        { "offset", "junk,x", AttributeResult::Applied, 7, 9, 0, 0, 0, false },
        { "weight", "2", AttributeResult::Applied, 7, 9, 0, 0, 2, false },
        { "layout_weight", "3", AttributeResult::Applied, 7, 9, 0, 0, 3, false },
        { "gravity", "center", AttributeResult::NotLayout, 7, 9, 0, 0, 0, false },
    };
    // Each case starts from width 7 and height 9, so unchanged fields read 7 and 9. "size" needs
    // two values, so "40" alone is refused and changes nothing. One offset value sets only X, and
    // unreadable offsets apply as 0. Only size, width and height set sizeGiven. "weight" and
    // "layout_weight" both set the weight, and gravity is reported as not a layout attribute.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        LayoutParam p;
        p.width = 7;
        p.height = 9;
        EXPECT_EQ(ApplyAttribute(p, c.name, c.value), c.result);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.offsetX, c.offsetX);
        EXPECT_EQ(p.offsetY, c.offsetY);
        EXPECT_EQ(p.weight, c.weight);
        EXPECT_EQ(p.sizeGiven, c.sizeGiven);
    }
    LayoutParam p;
    // pos goes through ApplyAttribute too, with the same prefix rules as ParsePos.
    EXPECT_EQ(ApplyAttribute(p, "pos", "10,|-5"), AttributeResult::Applied);
    ASSERT_EQ(p.pos.size(), 2u);
    EXPECT_EQ(p.pos[1].ref, PosItem::kCenter);
}

} // namespace
} // namespace vy::layout
