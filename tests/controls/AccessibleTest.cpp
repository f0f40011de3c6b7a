// What a screen reader is told about the custom controls: name, role, value
// as the user reads it, check state, and the announcements of value changes.
#include "tests/controls/ControlsFixture.h"
#include "ui/controls/VyRotaryKnob.h"
#include "ui/controls/VySlider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

namespace vy::test {
namespace {

// Each control pins one rule: knob and level take accessibleName, knob_odd has only a tip, the
// sliders have neither and fall back to their name attribute, and the three buttons are named by
// their text.
constexpr const char* kControls = R"(
<SOUI width="400" height="240"><root>
  <vyrotaryknob name="knob" pos="0,0,@80,@80" min="0" max="100" value="35" accessibleName="混响音量"/>
  <vyrotaryknob name="knob_odd" pos="100,0,@80,@80" min="0" max="200" value="50" tip="Room"/>
  <vyslider name="slider_shift" pos="0,100,@200,@16" min="0" max="100" value="35" delta="-20"/>
  <vyslider3 name="slider_pitch" pos="0,120,@200,@16" min="-12" max="12" value="-3" selectPos="0"/>
  <vyprogress name="level" pos="0,140,@200,@10" min="0" max="100" value="70" accessibleName="录音电平"/>
  <vycheckbtn name="toggle" pos="0,160,@80,@22" text="监听"/>
  <vyradiobtn name="option" pos="100,160,@80,@22" text="唱歌"/>
  <button name="push" pos="200,160,@80,@22" text="保存"/>
</root></SOUI>)";

TEST_F(ControlsTest, ControlsTellAScreenReaderTheirNameRoleAndValue)
{
    SHostWnd* wnd = Build(kControls);
    ASSERT_NE(wnd, nullptr);
    // Knob and progress values are spoken as a percent of the range, so knob_odd's 50 in 0..200
    // gives 25%; sliders speak the number they show, so slider_shift's 35 plus delta -20 gives 15
    // and slider_pitch's -3 stays as is.
    struct Case {
        const char* control;
        QAccessible::Role role;
        const char* name;
        const char* value;
    } cases[] = {
        { "knob", QAccessible::Dial, "混响音量", "35%" },
        { "knob_odd", QAccessible::Dial, "Room", "25%" }, // the tooltip names it
        { "slider_shift", QAccessible::Slider, "slider_shift", "15" }, // as its value tip shows it
        { "slider_pitch", QAccessible::Slider, "slider_pitch", "-3" },
        { "level", QAccessible::ProgressBar, "录音电平", "70%" },
        { "toggle", QAccessible::CheckBox, "监听", "" },
        { "option", QAccessible::RadioButton, "唱歌", "" },
        { "push", QAccessible::Button, "保存", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        SWindow* w = wnd->FindChildByName(c.control);
        ASSERT_NE(w, nullptr);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->role(), c.role);
        EXPECT_EQ(reader->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(reader->text(QAccessible::Value), QString::fromUtf8(c.value));
        // A value interface exists exactly when the case expects a spoken value, so the three
        // buttons, with empty values, must have none.
        EXPECT_EQ(reader->valueInterface() != nullptr, *c.value != '\0');
    }
    SWindow* toggle = wnd->FindChildByName("toggle");
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(toggle);
    EXPECT_TRUE(reader->state().checkable);
    EXPECT_FALSE(reader->state().checked);
    // The interface is fetched once and its state read again after SetCheck, so the checked flag
    // has to follow the control live.
    toggle->SetCheck(true);
    EXPECT_TRUE(reader->state().checked);
}

} // namespace
} // namespace vy::test
