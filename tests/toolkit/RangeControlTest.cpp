// The range and value rules the progress and slider bars share.
#include "tests/toolkit/ToolkitFixture.h"
#include "ui/toolkit/Progress.h"
#include "ui/toolkit/SliderBar.h"

#include <QImage>

namespace vy::test {
namespace {

// One control made from `element`, inside a host window kept by the caller.
SRangeControl* MakeControl(SHostWnd& wnd, const std::string& element)
{
    pugi::xml_document doc;
    const std::string xml = "<SOUI width=\"200\" height=\"40\"><root>" + element + "</root></SOUI>";
    if (!doc.load_string(xml.c_str()) || !wnd.CreateFromXml(doc.document_element()))
        return nullptr;
    return wnd.FindChildByName2<SRangeControl>("r");
}

TEST_F(ToolkitTest, ProgressAndSliderKeepTheirValueInsideTheRange)
{
    struct Case {
        const char* attributes; // applied in this order
        int min, max, value;
    } cases[] = {
        { R"(min="10" max="5")", 5, 5, 5 }, // a bound past the other moves it
        { R"(max="5" min="10")", 10, 10, 10 },
        { R"(value="50" min="60")", 60, 100, 60 },
        { R"(value="500")", 0, 100, 100 },
        { R"(min="-20" max="-10" value="-30")", -20, -10, -20 },
    };
    for (const char* kind : { "progress", "sliderbar" }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + " " + c.attributes);
            SHostWnd wnd;
            SRangeControl* control
                = MakeControl(wnd, std::string("<") + kind + " name=\"r\" pos=\"0,0\" " + c.attributes + "/>");
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->GetMin(), c.min);
            EXPECT_EQ(control->GetMax(), c.max);
            EXPECT_EQ(control->GetValue(), c.value);
            control->SetRange(c.max + 30, c.max + 10); // the wrong way round
            EXPECT_EQ(control->GetMin(), c.max + 10);
            EXPECT_EQ(control->GetMax(), c.max + 30);
            EXPECT_EQ(control->GetValue(), c.max + 10);
            control->SetValue(c.max + 20);
            EXPECT_EQ(control->GetValue(), c.max + 20);
        }
    }
}

TEST_F(ToolkitTest, ProgressOverTheWholeIntRangeIsHalfLitAtZero)
{
    // The span from the smallest to the largest int does not fit an int.
    SHostWnd wnd;
    SRangeControl* control = MakeControl(wnd,
        R"(<progress name="r" pos="0,0" size="200,10" bkgndSkin="" posSkin="" colorPos="#ff0000"
             min="-2147483648" max="2147483647" value="0"/>)");
    ASSERT_NE(control, nullptr);
    wnd.resize(200, 40);
    const QImage image = control->grab().toImage();
    ASSERT_EQ(image.width(), 200);
    EXPECT_EQ(image.pixelColor(90, 5), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(110, 5), QColor(255, 0, 0));
}

} // namespace
} // namespace vy::test
