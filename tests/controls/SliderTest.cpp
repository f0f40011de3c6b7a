/*
 * Tests the slider, rotary knob and level-bar controls at two levels. Free functions in `slider::`
 * and `knob::` are checked against tables of inputs and expected results. Whole controls are built
 * from SOUI markup through the `ControlsTest` fixture and driven with simulated presses, moves,
 * releases, keys, wheel steps and hovers. A typical widget test builds a window, looks up the
 * control by name, attaches an `EventLog` of `EventSliderPos`, acts, and then compares values,
 * part rectangles and event counts. The value tooltip is one shared `SSimpleToolTip` whose
 * reference count follows the sliders that use it.
 */
#include "model/FolderResourceProvider.h"
#include "tests/controls/ControlsFixture.h"
#include "tests/support/TempDir.h"
#include "ui/controls/SimpleToolTip.h"
#include "ui/controls/SliderMath.h"
#include "ui/controls/VyProgress.h"
#include "ui/controls/VyRotaryKnob.h"
#include "ui/controls/VySlider.h"

#include <QImage>

#include <cmath>
#include <filesystem>

namespace vy::test {
namespace {

TEST(SliderMath, JumpDragAndKeys)
{
    // A 0-9 slider on a 100-pixel rail.
    QRect rail(10, 0, 100, 8);
    // The rail starts at x = 10, so points are given as 10 plus an offset: 55 pixels into the
    // 100-pixel rail is expected to give 5, and the last pixel (99) gives 9.
    EXPECT_EQ(slider::JumpValue(0, 9, rail, QPoint(10 + 55, 4), false), 5);
    EXPECT_EQ(slider::JumpValue(0, 9, rail, QPoint(10 + 99, 4), false), 9);
    EXPECT_EQ(slider::JumpValue(0, 9, rail, QPoint(10, 4), false), 0);
    // For a vertical rail the value is counted up from the bottom: y = 45 is 55 pixels above the
    // bottom edge and gives 5, the same as the horizontal case.
    QRect vrail(0, 0, 8, 100); // vertical: the bottom is the minimum
    EXPECT_EQ(slider::JumpValue(0, 9, vrail, QPoint(4, 45), true), 5);
    // The arguments are start value, pixels moved, min, max and rail length. Over ten values a
    // step is 10 pixels here: 9 pixels is no step, 20 pixels is two steps (5 to 7), and ±500
    // pixels clamp to the ends.
    EXPECT_EQ(slider::DragValue(5, 9, 0, 9, 100), 5); // less than one step
    EXPECT_EQ(slider::DragValue(5, 20, 0, 9, 100), 7);
    EXPECT_EQ(slider::DragValue(5, 500, 0, 9, 100), 9); // clamped
    EXPECT_EQ(slider::DragValue(5, -500, 0, 9, 100), 0);

    // An empty optional means that `KeyValue` ignores the key. Page keys move by 10, the arrows by
    // 1, and results are clamped to 0..100. End goes to the minimum and Home to the maximum.
    struct Case {
        int key;
        int value;
        std::optional<int> expected;
    } cases[] = {
        { Qt::Key_PageUp, 90, 100 },
        { Qt::Key_PageUp, 10, 20 },
        { Qt::Key_PageDown, 10, 0 },
        { Qt::Key_PageDown, 35, 25 },
        { Qt::Key_End, 55, 0 },
        { Qt::Key_Home, 55, 100 },
        { Qt::Key_Left, 0, 0 },
        { Qt::Key_Down, 7, 6 },
        { Qt::Key_Up, 100, 100 },
        { Qt::Key_Right, 7, 8 },
        { Qt::Key_A, 7, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(slider::KeyValue(c.key, c.value, 0, 100), c.expected) << c.key << " at " << c.value;
}

TEST(SliderMath, SkinStatesByCondition)
{
    // Each row gives the number of skin states and the control's conditions. The expected index
    // depends on how many states the skin has. With five states, which no row supports, the index
    // falls back to 0 even while dragging.
    struct Case {
        int states;
        bool disabled, dragging, hover, focused;
        int expected;
    } cases[] = {
        { 2, false, true, false, false, 1 },
        { 2, false, false, true, false, 0 },
        { 2, false, false, false, true, 1 },
        { 3, false, false, true, false, 1 },
        { 3, false, true, true, false, 2 },
        { 3, true, false, false, false, 0 },
        { 4, true, true, false, false, 3 },
        { 4, false, false, false, false, 0 },
        { 5, false, true, false, false, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(slider::SkinStateIndex(c.states, c.disabled, c.dragging, c.hover, c.focused), c.expected);
}

TEST(KnobMath, AnglesDotAndBackgroundStates)
{
    // The included angle is the dead zone at the bottom of the knob. The value range is spread
    // over 360 - 30 = 330 degrees, so the middle of -50..50 is at 165.
    const double alpha = 30;
    EXPECT_DOUBLE_EQ(knob::AngleOfValue(0, 0, 100, alpha), 0);
    EXPECT_DOUBLE_EQ(knob::AngleOfValue(100, 0, 100, alpha), 330);
    EXPECT_DOUBLE_EQ(knob::AngleOfValue(0, -50, 50, alpha), 165); // straight up
    // `Direction` adds 90 + alpha / 2 = 105 to a value angle to give screen degrees (y down). The
    // minimum points at 105, below and left, and the maximum at 330 + 105 = 435, which is 75.
    EXPECT_DOUBLE_EQ(std::fmod(knob::Direction(0, alpha), 360), 105);
    EXPECT_DOUBLE_EQ(std::fmod(knob::Direction(330, alpha), 360), 75);
    // `AngleOfPoint` works the other way: it takes the screen angle of (dx, dy) and subtracts 105.
    // Straight left is 180 - 105 = 75. Straight down is 90 - 105 = -15, which is 345. (-10, 1) is
    // atan2 of about 174.3 degrees, which gives about 69.4.
    struct Case {
        int dx, dy;
        double expected;
    } cases[]
        = { { -10, 0, 75 }, { 0, -10, 165 }, { 10, 0, 255 }, { 0, 10, 345 }, { -10, 1, 69.4 }, { -10, -1, 80.6 } };
    for (const Case& c : cases) {
        auto kappa = knob::AngleOfPoint(c.dx, c.dy, alpha);
        ASSERT_TRUE(kappa);
        EXPECT_NEAR(*kappa, c.expected, 0.3) << c.dx << "," << c.dy;
    }
    // With zero distance there is no direction, so no angle is returned.
    EXPECT_FALSE(knob::AngleOfPoint(0, 0, alpha));
    // Straight above from 0: 165 * 101 / 330 = 50.
    EXPECT_EQ(knob::StepForAngle(*knob::AngleOfPoint(0, -10, alpha) - 0, 0, 100, alpha), 50);
    // Dot at value 0: 105 degrees, below and left of the centre.
    QPoint dot = knob::DotPosition(0, alpha, 100, 100, 20);
    EXPECT_EQ(dot,
        QPoint(static_cast<int>(100 + 20 * std::cos(105 * 3.14 / 180)),
            static_cast<int>(100 + 20 * std::sin(105 * 3.14 / 180))));
    EXPECT_LT(dot.x(), 100);
    EXPECT_GT(dot.y(), 100);
    // The thresholds are 10, 50 and 90. The value 50, which lies exactly on the middle threshold,
    // gets its own index 2, and 70 gets 3.
    const int values[] = { 5, 30, 50, 70, 95 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(knob::BackgroundState(values[i], 10, 50, 90), i);
}

TEST(KnobMath, WrapGuardsHoldTheEnds)
{
    // The guard stops a drag from wrapping across the dead zone. A jump from max to min is refused
    // and the guard stays blocked. Every step is refused until the new value is back at the end it
    // left. The step that releases the guard is also refused, and only the next one (97 or 2) is
    // passed through.
    knob::CWrapGuard guard;
    EXPECT_EQ(guard.Step(100, 0, 0, 100), std::nullopt); // max -> min: blocked
    EXPECT_TRUE(guard.BlockedAtMax());
    EXPECT_EQ(guard.Step(100, 3, 0, 100), std::nullopt); // still blocked
    EXPECT_EQ(guard.Step(100, 100, 0, 100), std::nullopt); // back at max: released
    EXPECT_FALSE(guard.BlockedAtMax());
    EXPECT_EQ(guard.Step(100, 97, 0, 100), 97);
    EXPECT_EQ(guard.Step(0, 100, 0, 100), std::nullopt);
    EXPECT_TRUE(guard.BlockedAtMin());
    EXPECT_EQ(guard.Step(0, 40, 0, 100), std::nullopt);
    EXPECT_EQ(guard.Step(0, 0, 0, 100), std::nullopt);
    EXPECT_EQ(guard.Step(0, 2, 0, 100), 2);
}

// Shared layout for the widget tests. `slider_tip` has delta -20 with `showPercent`, so its
// tooltip shows 35 - 20 = 15. The knob is 80 pixels square with a 30-pixel ring, the same radius
// that `OnCircle` uses by default.
constexpr const char* kSliders = R"(
<SOUI width="300" height="200"><root>
  <vyslider name="slider" pos="0,0,@100,@8" min="0" max="9" thumbInRail="1"/>
  <vyslider name="slider_tip" pos="0,40,@200,@16" min="0" max="100" value="35" delta="-20" showPercent="1"/>
  <vyslider name="slider_quiet" pos="0,80,@200,@16" min="0" max="100" value="35" showPercent="0"/>
  <vyrotaryknob name="knob" pos="200,100,@80,@80" min="0" max="100" value="0" includedAngle="30" fgRadius="30"/>
  <vyslider3 name="slider3" pos="0,120,@120,@16" min="-12" max="12" value="0" selectPos="0" showPercent="1"/>
</root></SOUI>)";

TEST_F(ControlsTest, SliderInsetsAndDeflateAcrossTheRail)
{
    // A rail skin 4 pixels across: the rail is centred in the 16-pixel slider.
    CTempDir dir;
    std::filesystem::create_directories(dir.File("IMG"));
    QImage railImage(50, 4, QImage::Format_ARGB32);
    railImage.fill(QColor(80, 80, 80));
    railImage.save(QString::fromStdString(dir.File("IMG/rail.png")));
    CFolderResourceProvider folder(dir.Path());
    m_app->AddResourceProvider(folder);
    SHostWnd* wnd = Build(R"(<SOUI width="300" height="200"><root>
      <vyslider3 name="upright" pos="0,0,@16,@120" vertical="1" min="0" max="10" value="10" selectPos="0"
                 thumbInRail="1" thumbShadowTop="10" thumbShadowBottom="2"/>
      <vyslider name="flat" pos="40,0,@200,@16" min="0" max="10" value="5" SelectPosDeflate="3"
                bkgndSkin="IMG:rail"/>
    </root></SOUI>)");
    ASSERT_NE(wnd, nullptr);
    auto* upright = dynamic_cast<VySlider3*>(wnd->FindChildByName("upright"));
    ASSERT_NE(upright, nullptr);
    // The top inset keeps the rail off the top edge, the bottom one off the bottom.
    QRect rail = upright->GetPartRect(SSliderBar::kPartRail);
    // `thumbShadowTop` 10 moves the rail's top to 10. `thumbShadowBottom` 2 ends it at 117, which
    // is the last pixel row (119) minus 2.
    EXPECT_EQ(rail.top(), 10);
    EXPECT_EQ(rail.bottom(), 120 - 1 - 2);
    auto* flat = dynamic_cast<VySlider*>(wnd->FindChildByName("flat"));
    ASSERT_NE(flat, nullptr);
    // The selected part is narrowed by exactly the deflate from the client's
    // top and bottom, not inside the rail that was centred already.
    QRect selected = flat->GetPartRect(SSliderBar::kPartSelected);
    EXPECT_EQ(selected.top(), 3);
    EXPECT_EQ(selected.bottom(), 16 - 1 - 3);
    EXPECT_EQ(flat->GetPartRect(SSliderBar::kPartRail).height(), 4); // the skin was found
    // Windows built with the folder's skin are cleared first. The provider is then unregistered
    // before the local folder object and the temporary directory go out of scope at the end of the
    // test.
    m_windows.clear();
    m_app->RemoveResourceProvider(folder);
}

TEST_F(ControlsTest, SliderClickJumpsAndRaisesEvenWhenUnchanged)
{
    SHostWnd* wnd = Build(kSliders);
    auto* s = Control<VySlider>(wnd, "slider");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsClass("sliderbar"));
    // With `thumbInRail` set, the rail covers the whole 100-pixel client from x = 0.
    EXPECT_EQ(s->GetPartRect(SSliderBar::kPartRail).left(), 0);
    EXPECT_EQ(s->GetPartRect(SSliderBar::kPartRail).width(), 100);
    EventLog<EventSliderPos> log(s);
    ClickAt(s, QPoint(55, 4));
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].nPos, 5);
    EXPECT_EQ(s->GetValue(), 5);
    ASSERT_FALSE(s->GetPartRect(SSliderBar::kPartThumb).contains(QPoint(59, 4)));
    // The second click is off the thumb but maps to the same value 5. A jump click still raises an
    // event even though the value does not change.
    ClickAt(s, QPoint(59, 4)); // 59 px is still 5, off the thumb
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[1].nPos, 5);
}

TEST_F(ControlsTest, SliderDragRaisesOnlyOnChangesAndStopsAtTheEnds)
{
    SHostWnd* wnd = Build(kSliders);
    auto* s = Control<VySlider>(wnd, "slider");
    s->SetValue(5);
    EventLog<EventSliderPos> log(s);
    QPoint onThumb = s->GetPartRect(SSliderBar::kPartThumb).center();
    Press(s, onThumb);
    // No event until the drag has moved a whole 10-pixel step from the grab point.
    EXPECT_TRUE(log.events.empty()); // a press on the thumb starts a drag only
    Move(s, onThumb + QPoint(5, 0)); // half a step
    EXPECT_TRUE(log.events.empty());
    // 20 pixels is two steps from 5, which gives 7 and the first event.
    Move(s, onThumb + QPoint(20, 0));
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].nPos, 7);
    Move(s, onThumb + QPoint(500, 0));
    EXPECT_EQ(s->GetValue(), 9);
    // The first far move raised the second event (9). Moving further stays at 9 and raises
    // nothing. The move to -900 raises the third event (0), and the release adds none.
    Move(s, onThumb + QPoint(600, 0)); // still 9: nothing new
    EXPECT_EQ(log.events.size(), 2u);
    Move(s, onThumb + QPoint(-900, 0));
    EXPECT_EQ(s->GetValue(), 0);
    Release(s, onThumb);
    EXPECT_EQ(log.events.size(), 3u);
}

TEST_F(ControlsTest, SliderKeysAndWheel)
{
    SHostWnd* wnd = Build(kSliders);
    auto* s = Control<VySlider>(wnd, "slider_tip");
    s->SetValue(90);
    EventLog<EventSliderPos> log(s);
    struct Case {
        int key;
        int expected;
    } cases[] = { { Qt::Key_PageUp, 100 }, { Qt::Key_PageUp, 100 }, { Qt::Key_End, 0 }, { Qt::Key_Home, 100 },
        { Qt::Key_Left, 99 } };
    for (const Case& c : cases) {
        QTest::keyClick(s, static_cast<Qt::Key>(c.key));
        EXPECT_EQ(s->GetValue(), c.expected);
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.back().nPos, c.expected); // raised even when clamped
    }
    size_t before = log.events.size();
    QTest::keyClick(s, Qt::Key_A);
    EXPECT_EQ(log.events.size(), before);
    // One wheel notch of 120 moves one step: +1 clamps at 100 and -120 gives 99. Each notch raises
    // one event, so the count grows by exactly two.
    Wheel(s, 120);
    EXPECT_EQ(s->GetValue(), 100);
    Wheel(s, -120);
    EXPECT_EQ(s->GetValue(), 99);
    EXPECT_EQ(log.events.size(), before + 2);
}

TEST_F(ControlsTest, ValueTooltipShowsValuePlusDeltaOnlyWithShowPercent)
{
    SHostWnd* wnd = Build(kSliders);
    auto* quiet = Control<VySlider>(wnd, "slider_quiet");
    // With `showPercent` set to 0, hovering the thumb never creates the shared tooltip.
    Hover(quiet, quiet->GetPartRect(SSliderBar::kPartThumb).center());
    EXPECT_EQ(SSimpleToolTip::Instance(), nullptr);

    auto* s = Control<VySlider>(wnd, "slider_tip");
    Hover(s, s->GetPartRect(SSliderBar::kPartThumb).center());
    ASSERT_NE(SSimpleToolTip::Instance(), nullptr);
    EXPECT_EQ(SSimpleToolTip::Instance()->Text(), "15");
    EXPECT_TRUE(SSimpleToolTip::Instance()->isVisible());
    EXPECT_EQ(s->GetValue(), 35);
    // Each slider that has shown the tip holds one reference on the shared window.
    EXPECT_EQ(SSimpleToolTip::References(), 1);
    Hover(s, QPoint(190, 2)); // off the thumb: hidden and cleared
    EXPECT_FALSE(SSimpleToolTip::Instance()->isVisible());
    EXPECT_EQ(SSimpleToolTip::Instance()->Text(), "");
    // VySlider3 shows the value alone after a key.
    auto* s3 = Control<VySlider3>(wnd, "slider3");
    // The `vyslider3` range is -12..12 and it starts at 0. Up gives 1, and this slider has no
    // delta, so the tip reads "1".
    QTest::keyClick(s3, Qt::Key_Up);
    EXPECT_EQ(SSimpleToolTip::Instance()->Text(), "1");
    EXPECT_TRUE(s3->KeyboardTip());
    EXPECT_EQ(SSimpleToolTip::References(), 2);
    m_windows.clear(); // the last slider releases the shared window
    EXPECT_EQ(SSimpleToolTip::Instance(), nullptr);
    EXPECT_EQ(SSimpleToolTip::References(), 0);
}

QPoint OnCircle(const VyRotaryKnob* k, double screenDegrees, int radius = 30)
{
    // Returns the point at the given screen angle (degrees, y down) from the knob's centre,
    // rounded to whole pixels. The default radius of 30 matches the layout's `fgRadius`.
    double rad = screenDegrees * 3.14159265358979 / 180;
    return k->CentrePoint()
        + QPoint(static_cast<int>(std::lround(radius * std::cos(rad))),
            static_cast<int>(std::lround(radius * std::sin(rad))));
}

TEST_F(ControlsTest, KnobClickAboveTheCentreGivesFiftyAndDragsAreGuarded)
{
    SHostWnd* wnd = Build(kSliders);
    auto* k = Control<VyRotaryKnob>(wnd, "knob");
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->IsClass("sliderbar"));
    // Centre of the 80 by 80 knob. A click at (40, 10) is straight above it, which is value angle
    // 165, half of 330, so the value is 50.
    EXPECT_EQ(k->CentrePoint(), QPoint(40, 40));
    EventLog<EventSliderPos> log(k);
    ClickAt(k, QPoint(40, 10));
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].nPos, 50);
    EXPECT_EQ(k->GetValue(), 50);

    // From the maximum, clockwise over the dead zone: the value holds.
    k->SetValue(100);
    log.events.clear();
    // Screen 75 degrees is value angle 330, the maximum, so the press keeps 100.
    Press(k, OnCircle(k, 75));
    EXPECT_EQ(k->GetValue(), 100);
    // 107 is value angle 2, just past the dead zone on the minimum side. The guard blocks there,
    // and 120 (value angle 15) stays blocked.
    Move(k, OnCircle(k, 107));
    EXPECT_EQ(k->GetValue(), 100);
    EXPECT_TRUE(k->Guard().BlockedAtMax());
    Move(k, OnCircle(k, 120));
    EXPECT_EQ(k->GetValue(), 100);
    // Returning to screen 75 degrees computes 100 again and releases the guard.
    Move(k, OnCircle(k, 75)); // back to where it computes the maximum again
    EXPECT_FALSE(k->Guard().BlockedAtMax());
    // Screen 45 degrees is value angle 300, below the maximum, so the value drops and an event
    // reports the new value.
    Move(k, OnCircle(k, 45)); // then turning back lowers it
    EXPECT_LT(k->GetValue(), 100);
    EXPECT_EQ(log.events.back().nPos, k->GetValue());
    Release(k, OnCircle(k, 45));
    EXPECT_FALSE(k->IsDragging());
    // A click on the centre changes nothing but still reports.
    int value = k->GetValue();
    ClickAt(k, k->CentrePoint());
    EXPECT_EQ(k->GetValue(), value);
    // Keys as the sliders.
    QTest::keyClick(k, Qt::Key_Home);
    EXPECT_EQ(k->GetValue(), 100);
    EXPECT_EQ(log.events.back().nPos, 100);
}

// Near the centre a pixel is tens of degrees: a press there keeps the value
// and the drag turns the knob by the distance moved up or down.
TEST_F(ControlsTest, KnobPressNearTheCentreKeepsTheValueAndItsDragIsRelative)
{
    SHostWnd* wnd = Build(kSliders);
    auto* k = Control<VyRotaryKnob>(wnd, "knob");
    ASSERT_NE(k, nullptr);
    k->SetValue(80);
    EventLog<EventSliderPos> log(k);
    // (-3, 4) points at about 127 screen degrees, which is value angle 22. The press does not jump
    // there: it keeps 80 but still reports it once.
    const QPoint start = k->CentrePoint() + QPoint(-3, 4); // its direction points far from 80
    Press(k, start);
    EXPECT_EQ(k->GetValue(), 80);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].nPos, 80);
    struct SStep {
        int up; // pixels above the start
        int value;
    };
    // Each step is measured from the press, not from the last move. One pixel up is half a value:
    // 10 up gives 85, 20 down gives 70, and the ends clamp at 100 and 0. Moving back to the start
    // gives 80 again.
    for (const SStep& step :
        { SStep { 10, 85 }, SStep { -20, 70 }, SStep { 100, 100 }, SStep { -400, 0 }, SStep { 0, 80 } }) {
        Move(k, start - QPoint(0, step.up));
        EXPECT_EQ(k->GetValue(), step.value) << step.up << " px up";
        EXPECT_EQ(log.events.back().nPos, step.value);
    }
    Release(k, start);
    EXPECT_FALSE(k->IsDragging());
    // A press on the ring still turns the knob to the pressed direction.
    ClickAt(k, k->CentrePoint() + QPoint(0, -30));
    EXPECT_EQ(k->GetValue(), 50);
}

TEST_F(ControlsTest, KnobAttributesAndBackgroundStates)
{
    SHostWnd* wnd = Build(R"(<SOUI width="100" height="100"><root>
        <vyrotaryknob name="k" pos="0,0,@81,@81" min="-50" max="50" value="0" bChangebgSkin="1"
            changeBgSkinByValue1="10" changeBgSkinByValue2="50" changeBgSkinByValue3="90" colorCircle="#64E7DD"/>
      </root></SOUI>)");
    auto* k = Control<VyRotaryKnob>(wnd, "k");
    ASSERT_NE(k, nullptr);
    // An 81-pixel client has no middle pixel, and the centre is taken as 40 + 1 on each axis.
    EXPECT_EQ(k->CentrePoint(), QPoint(41, 41)); // odd width: both + 1
    EXPECT_DOUBLE_EQ(knob::AngleOfValue(k->GetValue(), k->GetMin(), k->GetMax(), k->IncludedAngle()), 165);
    // An empty colour is refused and the colour set in markup is kept. A skin that names a missing
    // image is refused as well.
    EXPECT_FALSE(k->SetAttribute("colorCircle", ""));
    EXPECT_EQ(k->CircleColor(), QColor(0x64, 0xE7, 0xDD));
    EXPECT_FALSE(k->SetAttribute("slashSkin", "IMG:no_such_image"));
    // After the range changes to 0..100, `BackgroundStateNow` follows the markup's thresholds of
    // 10, 50 and 90, the same table as `knob::BackgroundState` above.
    k->SetRange(0, 100);
    const int values[] = { 5, 30, 50, 70, 95 };
    for (int i = 0; i < 5; ++i) {
        k->SetValue(values[i]);
        EXPECT_EQ(k->BackgroundStateNow(), i);
    }
}

TEST_F(ControlsTest, LevelBarsFillByValueAndFallBack)
{
    SHostWnd* wnd = Build(R"(<SOUI width="300" height="200"><root>
        <vyprogress name="v" pos="0,0,@20,@100" vertical="1" min="0" max="100" posDeflate-x="2" posDeflate-y="3"/>
        <vyprogress name="h" pos="40,0,@200,@20" min="0" max="100"/>
        <vyprogressex name="ex" pos="40,40,@200,@20" max="100" DeclineSpeed="4"/>
        <vyprogressex1 name="ex1" pos="40,80,@200,@20" max="100"/>
        <vyprogressex name="cover" pos="40,120,@200,@20" min="10" max="110" value="60"/>
        <vyvugroup name="group" pos="0,150,@100,@40">
          <vyvumeter name="m1" pos="0,0,@10,@40" value="50"/>
          <text name="t"/>
          <vyvumeter name="m2" pos="20,0,@10,@40" value="70"/>
        </vyvugroup>
      </root></SOUI>)");
    auto* v = Control<VyProgress>(wnd, "v");
    auto* h = Control<VyProgress>(wnd, "h");
    v->SetValue(0);
    EXPECT_TRUE(v->LitRect().isEmpty());
    v->SetValue(50);
    // `LitRect(false)` ignores the deflate: half of the 100-pixel bar, lit from the bottom.
    EXPECT_EQ(v->LitRect(false), QRect(0, 50, 20, 50)); // the lower half
    h->SetValue(50);
    EXPECT_EQ(h->LitRect(), QRect(0, 0, 100, 20)); // the left half
    v->SetValue(150); // clamped
    EXPECT_EQ(v->GetValue(), 100);
    // The full bar with the deflate applied is 20 - 2·2 wide and 100 - 2·3 high, offset by (2, 3).
    EXPECT_EQ(v->LitRect(), QRect(2, 3, 16, 94));

    auto* ex = Control<VyProgressEX>(wnd, "ex");
    ex->SetValue(80);
    ex->grab();
    std::vector<int> shown;
    // With `DeclineSpeed` 4, each repaint lowers the shown level by 4 toward the new value. From
    // 80 this gives 76, 72, …, 24, fourteen repaints, then 20 for the last two of the sixteen.
    for (int i = 0; i < 16; ++i) {
        ex->SetValue(20);
        ex->grab(); // one repaint
        shown.push_back(ex->ShownValue());
    }
    std::vector<int> expected;
    for (int s = 76; s > 20; s -= 4)
        expected.push_back(s);
    expected.push_back(20);
    expected.push_back(20);
    EXPECT_EQ(shown, expected);
    ex->SetValue(80);
    ex->grab();
    ex->SetValue(0);
    ex->grab();
    EXPECT_EQ(ex->ShownValue(), 0); // zero drops at once

    auto* ex1 = Control<VyProgressEX1>(wnd, "ex1");
    ex1->SetValue(80);
    ex1->grab();
    shown.clear();
    // `ex1` has no `DeclineSpeed` attribute yet also falls 4 per repaint. Unlike `ex`, it decays
    // all the way to 0: twenty steps from 76 to 0, then one more at 0.
    for (int i = 0; i < 21; ++i) {
        ex1->SetValue(0);
        ex1->grab();
        shown.push_back(ex1->ShownValue());
    }
    expected.clear();
    for (int s = 76; s >= 0; s -= 4)
        expected.push_back(s);
    expected.push_back(0);
    EXPECT_EQ(shown, expected);
    // A repaint without a new value shows the same level.
    ex1->SetValue(40);
    ex1->grab();
    ex1->grab();
    EXPECT_EQ(ex1->ShownValue(), 40);

    auto* cover = Control<VyProgressEX>(wnd, "cover");
    // The value 60 is half of the range 10..110, so the cover spans the right 100 of the 200
    // pixels.
    EXPECT_EQ(cover->CoverRect(), QRect(100, 0, 100, 20));

    auto* group = Control<VyVuGroup>(wnd, "group");
    // Only the two `vyvumeter` children count as meters; the text child is not one.
    ASSERT_EQ(group->Meters().size(), 2u);
    auto* m2 = Control<VyVumeter>(wnd, "m2");
    EXPECT_EQ(m2->GetValue(), 70);
    // `m2` is moved out of the group before the group is deleted. The group's destructor is still
    // expected to reset it to 0, so it acts on the meters it collected and not only on its current
    // children.
    group->setParent(nullptr);
    m2->setParent(wnd); // keep one meter to see the group's last act
    delete group;
    EXPECT_EQ(m2->GetValue(), 0);
}

} // namespace
} // namespace vy::test
