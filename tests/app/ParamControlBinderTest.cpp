/*
 * Tests for the binder that ties workspace parameter numbers to page controls. Free helpers come
 * first: format scanning, the number-to-text step, item splitting and option-button ids. Then a
 * fixture builds a page from a binding table (kUi) and a layout (kPage). The tests check both
 * directions: model values pushed into each parameter's primary control and its followers, and
 * user actions on controls written back as parameters. `m_log->answers` records (control id,
 * handled) pairs, which separate user actions from updates the model caused.
 */
#include "tests/app/BinderFixture.h"

#include "ui/controls/ControlEvents.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ComboBox.h"
#include "ui/toolkit/Edit.h"
#include "ui/toolkit/SliderBar.h"

#include <gtest/gtest.h>

namespace vy::test {
namespace {

// --- printing and reading numbers -------------------------------------------

struct FormatCase {
    // The printf-style text that ScanFormat searches for its first usable conversion.
    const char* format;
    EFormatKind kind;
};

class FormatScan : public ::testing::TestWithParam<FormatCase> { };

TEST_P(FormatScan, FindsTheFirstIntegerOrFloatingConversion)
{
    EXPECT_EQ(ScanFormat(GetParam().format), GetParam().kind) << GetParam().format;
}

// "%+d" is none because a flag is not accepted before the conversion. "%x then %03d" passes the
// hex conversion and finds %03d. In "%d%%" the %% is literal. The lone trailing % of "100%" is no
// conversion.
INSTANTIATE_TEST_SUITE_P(Binder, FormatScan,
    ::testing::Values(FormatCase { "%.1f dB", EFormatKind::kFloat }, FormatCase { "%d%%", EFormatKind::kInt },
        FormatCase { "%+d", EFormatKind::kNone }, FormatCase { "%s", EFormatKind::kNone },
        FormatCase { "", EFormatKind::kNone }, FormatCase { "%x then %03d", EFormatKind::kInt },
        FormatCase { "100%", EFormatKind::kNone }, FormatCase { "%5.2f s", EFormatKind::kFloat }));

// ComputeText turns a displayed number x into a parameter value, limits it to minVal..maxVal and
// prints the limited value. For x = 1.5 at xScale 0.1 the value is 15 and the text "1.5 s".
struct TextCase {
    const char* name;
    const char* format;
    // With nDelta -12 a value of 0 shows as -12.0, and with xScale 0.1 a value of 15 shows as 1.5.
    float xScale;
    int32_t nDelta;
    int32_t minVal, maxVal;
    double x; // the displayed number handed in
    int32_t value; // the parameter value it stands for
    const char* text;
};

class ComputeTextCase : public ::testing::TestWithParam<TextCase> { };

TEST_P(ComputeTextCase, GivesTheLimitedValueAndItsText)
{
    const TextCase& c = GetParam();
    ControlBinding b;
    b.format = c.format;
    // The binding carries the scanned kind beside its format, so both are filled from the same
    // string.
    b.formatKind = ScanFormat(c.format);
    b.xScale = c.xScale;
    b.nDelta = c.nDelta;
    b.minVal = c.minVal;
    b.maxVal = c.maxVal;
    std::string text;
    // The value is checked apart from the text: with "%+d" the value is still 5 while the text is
    // the bad-conversion marker.
    EXPECT_EQ(ComputeText(b, c.x, text), c.value) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
}

// Trace of "truncated toward zero": -60.7 minus nDelta -80 is 19.3, cut to 19. Printing 19 + -80
// gives "-61 dB", not a rounding of the typed -60.7. ±1e12 is limited to the range, not wrapped
// through int.
INSTANTIATE_TEST_SUITE_P(Binder, ComputeTextCase,
    ::testing::Values(TextCase { "pitch low end", "%.1f", 1, -12, 0, 24, -12, 0, "-12.0" },
        TextCase { "pitch high end", "%.1f", 1, -12, 0, 24, 12, 24, "12.0" },
        TextCase { "percent sign", "%d%%", 1, 0, 0, 100, 55, 55, "55%" },
        TextCase { "typed above the range", "%d", 1, 0, 0, 100, 1000, 100, "100" },
        TextCase { "typed below the range", "%d", 1, 0, 1, 50, -7, 1, "1" },
        TextCase { "beyond int", "%d", 1, 0, 0, 100, 1e12, 100, "100" },
        TextCase { "far below int", "%d", 1, 0, 0, 100, -1e12, 0, "0" },
        TextCase { "tenths of a second", "%.1f s", 0.1f, 0, 1, 50, 1.5, 15, "1.5 s" },
        TextCase { "truncated toward zero", "%d dB", 1, -80, 0, 60, -60.7, 19, "-61 dB" },
        TextCase { "sign flag is no conversion", "%+d", 1, 0, 0, 100, 5, 5, kBadConversionText },
        TextCase { "a second conversion stays text", "%d %s", 1, 0, 0, 100, 7, 7, "7 %s" }),
    [](const ::testing::TestParamInfo<TextCase>& param) {
        std::string name = param.param.name;
        // Generated test names must be letters, digits or underscores; the cast to unsigned char
        // keeps isalnum defined for bytes of non-ASCII text.
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(BinderItems, SplitKeepsEmptyItems)
{
    // "[#]" separates items. An empty string still yields one empty item, and adjacent or trailing
    // separators keep their empty items.
    EXPECT_EQ(SplitItems(""), std::vector<std::string>({ "" }));
    EXPECT_EQ(SplitItems("a[#][#]b"), std::vector<std::string>({ "a", "", "b" }));
    EXPECT_EQ(SplitItems("a[#]"), std::vector<std::string>({ "a", "" }));
    // In these examples the index sits in the thousands place: 302005 gives 2, and index 7 turns
    // it into 307005. The radios 5, 1005 and 2005 are options 0, 1 and 2.
    EXPECT_EQ(OptionIndex(302005), 2);
    EXPECT_EQ(OptionButtonId(302005, 7), 307005);
    EXPECT_DOUBLE_EQ(ReadNumber(" 12.5"), 12.5);
    // Text that is no number reads as 0, and a leading space or plus sign is accepted.
    EXPECT_DOUBLE_EQ(ReadNumber("abc"), 0);
    EXPECT_DOUBLE_EQ(ReadNumber("+3"), 3);
}

// --- a page bound to the workspace -------------------------------------------

// Parameters used: 4 reverb switch, 5 reverb level (0..100), 7 decay (1..50),
// 9 reverb type (0..3), 13 pitch (0..24, default 12), 26 key (0..11),
// 28/29 dodge switch and depth, 30/31 noise gate switch and threshold.
constexpr const char* kUi = R"(<VyAudio><data>
<x Name="EffectBtn"><item ctrlStartId="1"/></x>
<x Name="ControlBindDataModel">
  <bad paramNo="-1" id="1301" ctrlType="6" format="%d"/>
  <bad paramNo="36" id="1301" ctrlType="6" format="%d"/>
  <missing paramNo="5" id="9999" ctrlType="10"/>
  <pitchLabel paramNo="13" id="1301" ctrlType="6" format="%.1f" nDelta="-12"/>
  <pitchSlider paramNo="13" id="1300" ctrlType="10" showCtrlId="1301"/>
  <signLabel paramNo="5" id="501" ctrlType="9" format="%+d"/>
  <levelEdit paramNo="5" id="502" ctrlType="9" format="%d"/>
  <decayEdit paramNo="7" id="701" ctrlType="9" format="%d"/>
  <type paramNo="9" id="900" ctrlType="2" uiString="大厅[#]房间[#]板式[#]弹簧"/>
  <reverbOn paramNo="4" id="400" ctrlType="3" VisibleCtrlId="410" VisibleVal="1" UnVisibleVal="0"/>
  <key0 paramNo="26" id="5" ctrlType="5" uiString="C[#]C#[#]D"/>
  <key1 paramNo="26" id="1005" ctrlType="5" uiString="C[#]C#[#]D"/>
  <key2 paramNo="26" id="2005" ctrlType="5" uiString="C[#]C#[#]D"/>
  <dodgeOn paramNo="28" id="2800" ctrlType="3" checkMinVal="0" unCehckMaxVal="50" showCtrlId="2900" showCtrlId2="2901"/>
  <dodgeDepth paramNo="29" id="2900" ctrlType="10"/>
  <dodgeLabel paramNo="29" id="2901" ctrlType="6" format="%d%%"/>
  <gateOn paramNo="30" id="3000" ctrlType="4"/>
  <gateLevel paramNo="31" id="3100" ctrlType="1" checkCtrlId="3000" showCtrlId="3101"/>
  <gateLabel paramNo="31" id="3101" ctrlType="6" format="%d dB" nDelta="-80"/>
  <reset paramNo="10" id="1000" ctrlType="7"/>
</x></data></VyAudio>)";

// Only controls inside param_content are bound. Text 7777 lies outside it for the unbound-event
// test. Window 410 is shown and hidden by the reverb switch 400.
constexpr const char* kPage = R"(<SOUI width="600" height="300"><root>
<window name="param_content" pos="0,0,-0,-0">
  <sliderbar id="1300" pos="0,0,@100,@20"/><text id="1301" pos="110,0,@60,@20"/>
  <text id="501" pos="0,30,@60,@20"/><edit2 id="502" pos="70,30,@60,@24"/><edit2 id="701" pos="140,30,@60,@24"/>
  <combobox id="900" pos="0,60,@100,@24"/>
  <check id="400" pos="0,90,@60,@20"/><window id="410" pos="70,90,@60,@20"/>
  <radio id="5" pos="0,120,@60,@20"/><radio id="1005" pos="70,120,@60,@20"/><radio id="2005" pos="140,120,@60,@20"/>
  <check id="2800" pos="0,150,@60,@20"/><sliderbar id="2900" pos="70,150,@100,@20"/><text id="2901" pos="180,150,@60,@20"/>
  <check id="3000" pos="0,180,@60,@20"/><sliderbar id="3100" pos="70,180,@100,@20"/><text id="3101" pos="180,180,@60,@20"/>
  <button id="1000" pos="0,210,@60,@20"/>
</window>
<text id="7777" pos="0,250,@60,@20"/>
</root></SOUI>)";

TEST_F(BinderTest, BindsOnlyValidElementsAndShowsDefaults)
{
    BuildPage(kUi, kPage);
    ASSERT_EQ(m_binder->ParamContent() != nullptr, true);
    // Two bad parameter numbers and a missing control bind nothing.
    EXPECT_EQ(m_binder->BindingCount(), 17u);
    EXPECT_EQ(m_binder->Binding(9999), nullptr);
    // The later element of a parameter is its primary control.
    EXPECT_EQ(m_binder->PrimaryControl(13), 1300);
    EXPECT_EQ(m_binder->PrimaryControl(29), 2901);
    EXPECT_EQ(m_binder->PrimaryControl(-1), -1);
    // First display: slider range and default, labels at value / xScale + nDelta.
    auto* pitch = Ctl<SSliderBar>(1300);
    EXPECT_EQ(pitch->GetMin(), 0);
    EXPECT_EQ(pitch->GetMax(), 24);
    EXPECT_EQ(pitch->GetValue(), 12);
    // Default 12 plus nDelta -12 prints "0.0".
    EXPECT_EQ(Ctl(1301)->GetWindowText(), "0.0");
    // "%+d" prints nothing on first display but the bad-conversion text on an explicit update.
    EXPECT_EQ(Ctl(501)->GetWindowText(), ""); // no conversion: empty at first
    auto* type = Ctl<SComboBox>(900);
    EXPECT_EQ(type->GetCount(), 4);
    EXPECT_EQ(type->GetLBText(3), "弹簧");
    EXPECT_EQ(type->GetCurSel(), 0);
    // Each radio takes the uiString item at its option index.
    EXPECT_EQ(Ctl(5)->GetWindowText(), "C");
    EXPECT_EQ(Ctl(1005)->GetWindowText(), "C#");
    EXPECT_EQ(Ctl(2005)->GetWindowText(), "D");
    EXPECT_TRUE(Ctl(5)->IsChecked());
    EXPECT_TRUE(Ctl(400)->IsChecked());
    // The first display raised nothing the binder took as a user action.
    for (const auto& [id, handled] : m_log->answers)
        EXPECT_FALSE(handled) << id;
}

TEST_F(BinderTest, NothingIsBoundWithoutParamContentOrTable)
{
    // A page without a param_content window binds nothing even though the table is full.
    BuildPage(kUi, R"(<SOUI width="100" height="100"><root><text id="1301"/></root></SOUI>)");
    EXPECT_EQ(m_binder->BindingCount(), 0u);
    EXPECT_EQ(m_binder->PrimaryControl(13), -1);
    // Both fixture members are dropped before the second page is built.
    m_binder.reset();
    m_log.reset();
    // No ControlBindDataModel table: param_content is found but nothing binds.
    BuildPage("<VyAudio><data/></VyAudio>", kPage);
    EXPECT_EQ(m_binder->BindingCount(), 0u);
    EXPECT_NE(m_binder->ParamContent(), nullptr);
}

TEST_F(BinderTest, ModelValuesReachThePrimaryControlAndItsFollowers)
{
    BuildPage(kUi, kPage);
    struct Case {
        int32_t param, value;
        int control;
        std::string text;
    };
    // Example: parameter 31 at 20 plus nDelta -80 shows "-60 dB" on label 3101.
    const Case cases[] = {
        { 13, 0, 1301, "-12.0" },
        { 13, 24, 1301, "12.0" },
        { 31, 20, 3101, "-60 dB" },
        { 29, 35, 2901, "35%" },
        { 5, 40, 502, "40" },
    };
    for (const Case& c : cases) {
        // Each value is set in the workspace and then announced with RaiseParamChanged.
        m_workspace->SetParam(c.param, c.value);
        m_workspace->RaiseParamChanged();
        EXPECT_EQ(Ctl(c.control)->GetWindowText(), c.text) << c.param << "=" << c.value;
    }
    // A label whose format has no conversion it can print.
    m_binder->UpdateBoundControl(501, 40);
    EXPECT_EQ(Ctl(501)->GetWindowText(), kBadConversionText);
    // Slider 1300 still holds 24 from the second case, as the primary of parameter 13.
    EXPECT_EQ(Ctl<SSliderBar>(1300)->GetValue(), 24);
    // 29's primary is the label, so its slider does not move on this path.
    EXPECT_EQ(Ctl<SSliderBar>(2900)->GetValue(), 50);
    // Option buttons: the model value checks the button of that index.
    m_workspace->SetParam(26, 2);
    m_workspace->RaiseParamChanged();
    EXPECT_TRUE(Ctl(2005)->IsChecked());
    EXPECT_FALSE(Ctl(5)->IsChecked());
}

TEST_F(BinderTest, ListChangedByTheModelIsNoUserAction)
{
    BuildPage(kUi, kPage);
    auto* type = Ctl<SComboBox>(900);
    // Cleared so only answers raised by the model change below are checked.
    m_log->answers.clear();
    m_workspace->SetParam(9, 2);
    m_workspace->RaiseParamChanged();
    EXPECT_EQ(type->GetCurSel(), 2);
    // Checked for content first so the loop below cannot pass on an empty log.
    ASSERT_FALSE(m_log->answers.empty());
    for (const auto& [id, handled] : m_log->answers)
        EXPECT_FALSE(handled) << id;
    // The same list changed by the user writes the parameter.
    m_log->answers.clear();
    // A selection made directly on the control counts as a user action and is handled.
    type->SetCurSel(3);
    EXPECT_EQ(Value(9), 3);
    EXPECT_TRUE(m_log->answers.back().second);
}

TEST_F(BinderTest, UserActionsWriteTheirParameters)
{
    BuildPage(kUi, kPage);
    // Slider: the parameter and the label that follows it.
    auto* pitch = Ctl<SSliderBar>(1300);
    // The slider value is set before its position event fires.
    pitch->SetValue(3);
    EventSliderPos move(pitch, 3);
    pitch->FireEvent(move);
    EXPECT_EQ(Value(13), 3);
    // The following label shows 3 + -12.
    EXPECT_EQ(Ctl(1301)->GetWindowText(), "-9.0");
    // Option button k = 1 writes 1.
    Click(Ctl(1005));
    EXPECT_EQ(Value(26), 1);
    // Push button: a click writes 0.
    m_workspace->SetParam(10, 40);
    Click(Ctl(1000));
    EXPECT_EQ(Value(10), 0);
    // Visibility follows the switch both ways.
    Click(Ctl(400));
    EXPECT_EQ(Value(4), 0);
    EXPECT_FALSE(Ctl(410)->IsVisibleSelf());
    Click(Ctl(400));
    EXPECT_EQ(Value(4), 1);
    EXPECT_TRUE(Ctl(410)->IsVisibleSelf());
}

TEST_F(BinderTest, TypedValuesAreLimitedAndRewritten)
{
    BuildPage(kUi, kPage);
    struct Case {
        int control;
        int32_t param;
        const char* typed;
        int step; // 0: leaving the box
        int32_t stored;
        const char* shown;
    };
    const Case cases[] = {
        { 502, 5, "1000", 0, 100, "100" },
        { 502, 5, "-5", 0, 0, "0" },
        { 502, 5, "41", 1, 42, "42" },
        { 502, 5, "100", 1, 100, "100" },
        { 701, 7, "abc", 0, 1, "1" }, // not a number reads as 0, limited to min 1
        { 701, 7, "12", -1, 11, "11" },
    };
    // The cases share boxes and stored values, so each sets its own typed text first.
    for (const Case& c : cases) {
        SWindow* box = Ctl(c.control);
        box->SetWindowText(c.typed);
        // Leaving the box limits the typed number. A step of ±1 adds to the typed number before
        // limiting: 41 + 1 is 42, and 100 + 1 stays at the maximum 100.
        if (c.step == 0) {
            EventKillFocus leave(box);
            box->FireEvent(leave);
        } else {
            EventEditValueChanging step(box, c.step);
            box->FireEvent(step);
        }
        EXPECT_EQ(Value(c.param), c.stored) << c.typed;
        EXPECT_EQ(box->GetWindowText(), c.shown) << c.typed;
    }
}

TEST_F(BinderTest, CheckBoxPassesItsValuesToFollowersWithoutWritingThem)
{
    BuildPage(kUi, kPage);
    auto* depth = Ctl<SSliderBar>(2900);
    // Stored as 70 to show that the check box never writes its follower's parameter 29.
    m_workspace->SetParam(29, 70);
    Click(Ctl(2800)); // set
    EXPECT_EQ(Value(28), 1);
    EXPECT_EQ(depth->GetValue(), 0); // checkMinVal
    EXPECT_EQ(Ctl(2901)->GetWindowText(), "0%");
    Click(Ctl(2800)); // cleared
    EXPECT_EQ(Value(28), 0);
    EXPECT_EQ(depth->GetValue(), 50); // unCehckMaxVal
    EXPECT_EQ(Ctl(2901)->GetWindowText(), "50%");
    EXPECT_EQ(Value(29), 70); // the follower's parameter is not written
    // ReportToggle reports the box as it stands.
    Ctl(2800)->SetCheck(true);
    m_binder->ReportToggle(2800, Ctl(2800));
    EXPECT_EQ(Value(28), 1);
    EXPECT_EQ(depth->GetValue(), 0);
}

struct TieCase {
    const char* name;
    const char* tie; // the attributes of the check box and slider
    // The check box state before the slider moves and after it.
    bool boxBefore;
    // The slider position handed in, which is also what parameter 31 must hold.
    int position;
    bool boxAfter;
    int32_t switchValue; // the check box's parameter afterwards
};

class BinderTie : public BinderTest, public ::testing::WithParamInterface<TieCase> { };

TEST_P(BinderTie, SliderDrivesItsCheckBox)
{
    const TieCase& c = GetParam();
    const std::string ui
        = std::string(R"(<VyAudio><data><x Name="ControlBindDataModel">)") + c.tie + R"(</x></data></VyAudio>)";
    BuildPage(ui, kPage);
    SWindow* box = Ctl(3000);
    box->SetCheck(c.boxBefore);
    // The switch parameter is made to match the box so any write is visible.
    m_workspace->SetParam(30, c.boxBefore ? 1 : 0);
    auto* slider = Ctl<SSliderBar>(3100);
    slider->SetValue(c.position);
    EventSliderPos move(slider, c.position);
    slider->FireEvent(move);
    EXPECT_EQ(Value(31), c.position);
    EXPECT_EQ(box->IsChecked(), c.boxAfter);
    EXPECT_EQ(Value(30), c.switchValue);
}

// Without thresholds, moving the slider changes the box and writes parameter 30 (inverted with
// oppositeState). With unCehckMaxVal 10, position 11 checks the box and 10 clears it, but
// parameter 30 keeps its old value. A type-10 slider leaves the box alone.
INSTANTIATE_TEST_SUITE_P(Binder, BinderTie,
    ::testing::Values(
        TieCase { "clears",
            R"(<a paramNo="30" id="3000" ctrlType="3"/><b paramNo="31" id="3100" ctrlType="1" checkCtrlId="3000"/>)",
            true, 30, false, 0 },
        TieCase { "opposite_sets",
            R"(<a paramNo="30" id="3000" ctrlType="3"/><b paramNo="31" id="3100" ctrlType="1" checkCtrlId="3000" oppositeState="true"/>)",
            false, 30, true, 1 },
        TieCase { "threshold_above",
            R"(<a paramNo="30" id="3000" ctrlType="3" unCehckMaxVal="10" checkMinVal="0"/><b paramNo="31" id="3100" ctrlType="1" checkCtrlId="3000"/>)",
            false, 11, true, 0 },
        TieCase { "threshold_at",
            R"(<a paramNo="30" id="3000" ctrlType="3" unCehckMaxVal="10" checkMinVal="0"/><b paramNo="31" id="3100" ctrlType="1" checkCtrlId="3000"/>)",
            true, 10, false, 1 },
        TieCase { "type_10_has_no_tie",
            R"(<a paramNo="30" id="3000" ctrlType="3"/><b paramNo="31" id="3100" ctrlType="10" checkCtrlId="3000"/>)",
            true, 30, true, 1 }),
    [](const ::testing::TestParamInfo<TieCase>& param) { return std::string(param.param.name); });

TEST_F(BinderTest, FollowerOfALabelGetsTheSameTextAndEventsOfUnboundControlsPass)
{
    // Edit 502 is followed by label 501, which has its own "%d%%" format.
    const std::string ui = R"(<VyAudio><data><x Name="ControlBindDataModel">
      <a paramNo="5" id="502" ctrlType="9" format="%d" showCtrlId="501"/>
      <b paramNo="5" id="501" ctrlType="6" format="%d%%"/>
    </x></data></VyAudio>)";
    BuildPage(ui, kPage);
    SWindow* box = Ctl(502);
    box->SetWindowText("33");
    EventKillFocus leave(box);
    // FireEvent reports true because the binder handled the focus loss.
    EXPECT_TRUE(box->FireEvent(leave));
    EXPECT_EQ(Value(5), 33);
    // The follower gets the edit's own text "33", not its own "33%".
    EXPECT_EQ(Ctl(501)->GetWindowText(), "33"); // a label after a label: the same text
    // On the model path a label that follows a label is blanked.
    m_binder->UpdateBoundControl(502, 60);
    EXPECT_EQ(box->GetWindowText(), "60");
    EXPECT_EQ(Ctl(501)->GetWindowText(), "");
    // Not bound: not the binder's.
    EventCmd click(Ctl(7777));
    // OnControlEvent returns false for a control it did not bind, leaving the event to others.
    EXPECT_FALSE(m_binder->OnControlEvent(click));
}

} // namespace
} // namespace vy::test
