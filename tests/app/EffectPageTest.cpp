// The effect page inside the running program, against an emulated card.
#include "app/effect/DlgSaveEffect.h"
#include "tests/app/EffectFixture.h"
#include "tests/support/qt/WhenShown.h"
#include "ui/controls/VyEQ.h"
#include "ui/toolkit/Messages.h"

namespace vy::test {
namespace {

class EffectPageTest : public CEffectFixture { };

TEST_F(EffectPageTest, ReverbKnobAndEqualiserBandReachTheCardAndTheirLabels)
{
    // 唱歌 opens the reverb (原声 forbids it).
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6001)));
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0; }));
    ClearPackets();
    MoveSlider(8003, 62);
    EXPECT_EQ(Text(8103), "62%");
    ASSERT_TRUE(m_app.WaitFor([&] { return Items()[5] == 62; }));
    MoveSlider(8005, 31); // decay in tenths of a second
    EXPECT_EQ(Text(8105), "3.1 s");
    ASSERT_TRUE(m_app.WaitFor([&] { return Items()[7] == 31; }));

    auto* eq = dynamic_cast<VyEQ*>(m_app.Find("eq_curve"));
    ASSERT_NE(eq, nullptr);
    EventEqValueChanged drag(eq, 3, EventEqValueChanged::kGainChanged | EventEqValueChanged::kFreqChanged, 4.6, 250);
    eq->FireEvent(drag);
    EXPECT_EQ(Text(1403), "4 dB");
    ASSERT_TRUE(m_app.WaitFor([&] { return Items()[17] == 16; }));
    EXPECT_EQ(Workspace().GetValue(17), 16);
    Shot("effect_page_connected");
}

TEST_F(EffectPageTest, CardKnobMovesTheControlAndTheGraphFollowsAReport)
{
    ASSERT_TRUE(m_card->TurnKnob(2, 33));
    ASSERT_TRUE(m_app.WaitFor([&] { return Text(8101) == "33"; }));
    EXPECT_EQ(dynamic_cast<SSliderBar*>(m_app.FindById(8001))->GetValue(), 33);
    ASSERT_TRUE(m_card->TurnKnob(14, 18));
    ASSERT_TRUE(m_app.WaitFor([&] { return Text(1400) == "6 dB"; }));
    auto* eq = dynamic_cast<VyEQ*>(m_app.Find("eq_curve"));
    ASSERT_TRUE(m_app.WaitFor([&] { return eq->Data().BandCount() > 0 && eq->Data().Band(0).gain == 6; }));
}

TEST_F(EffectPageTest, EffectButtonsWriteWhatTheCardNeeds)
{
    // A built-in effect: the effect number alone.
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6002)));
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0; }));
    EXPECT_EQ(Items(), (std::map<int, int> { { 0, 2 } }));
    EXPECT_TRUE(m_app.FindById(6002)->IsChecked());
    EXPECT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：聊天");
    // Already checked: nothing is written, and it stays checked.
    ClearPackets();
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6002)));
    CAppHarness::Pump(400);
    EXPECT_EQ(PacketCount(), 0u);
    EXPECT_TRUE(m_app.FindById(6002)->IsChecked());
    // An empty my-effect slot: drawn dim, unlike an effect.
    EXPECT_NE(m_app.FindById(6012)->TextColor(), m_app.FindById(6002)->TextColor());
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6012)));
    EXPECT_EQ(TipText(), "您尚未保存音效！");
    EXPECT_TRUE(m_app.FindById(6002)->IsChecked());
    EXPECT_FALSE(m_app.FindById(6012)->IsChecked());
}

TEST_F(EffectPageTest, ForbiddingRulesShowTheirCoversAndTheOneTouchToggleKeepsTheEqGrey)
{
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6003))); // 喊麦 forbids the equaliser
    ASSERT_TRUE(m_app.WaitFor([&] { return Visible("forbid_eq_param"); }));
    SWindow* oneTouch = m_app.FindById(7010);
    ASSERT_NE(oneTouch, nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(m_app.ClickWidget(oneTouch));
        EXPECT_TRUE(Visible("forbid_eq_param")) << i;
        auto* line = dynamic_cast<VyEqCurve*>(m_app.Find("eq_curveLine"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->LineColor().name().toStdString(), "#f0f0f0") << i;
    }
    Shot("effect_page_forbidding_rule");
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6001))); // 唱歌: no rule
    ASSERT_TRUE(m_app.WaitFor([&] { return !Visible("forbid_eq_param"); }));
    EXPECT_FALSE(Visible("forbid_electric_param"));
    EXPECT_TRUE(Visible("wnd_save_effect"));
}

// Each greyed panel says why, and no part of the page lies under two dimming
// covers (the reverb page sits inside the reverb-and-pitch card, both
// locked by 原声): every locked panel is as dark as the others.
TEST_F(EffectPageTest, CoversSayWhyAndNeverDimAPanelTwice)
{
    const char* const covers[] = { "forbid_eq_param", "forbid_volumn_control", "forbid_reverb_param",
        "forbid_pitch_param", "forbid_reverb_ptich_param", "forbid_electric_param" };
    // The dimming covers on screen, with the part of the page they cover.
    const auto dimming = [&] {
        std::vector<std::pair<std::string, QRect>> shown;
        std::vector<SWindow*> windows;
        for (const char* name : covers)
            windows.push_back(m_app.Find(name));
        windows.push_back(m_app.FindById(4090)); // the reverb switch's own cover
        for (SWindow* w : windows)
            if (w && w->isVisible() && w->BackgroundColor().alpha() > 0)
                shown.emplace_back(w->objectName().toStdString() + "/" + std::to_string(w->GetID()),
                    QRect(w->mapTo(m_app.MainDlg(), QPoint(0, 0)), w->size()));
        return shown;
    };
    struct Case {
        int effect;
        const char* name;
        std::vector<std::string> saying; // covers shown with the rule's text
    } cases[] = {
        { 6000, "原声", { "forbid_reverb_ptich_param", "forbid_electric_param" } },
        { 6002, "聊天", { "forbid_pitch_param", "forbid_electric_param" } },
        { 6003, "喊麦", { "forbid_eq_param" } },
    };
    for (const Case& c : cases) {
        if (!m_app.FindById(c.effect)->IsChecked()) {
            ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(c.effect))) << c.name;
        }
        ASSERT_TRUE(m_app.WaitFor([&] { return m_app.Find(c.saying.front())->IsVisibleSelf(); })) << c.name;
        Shot((std::string("effect_page_covers_") + c.name).c_str());
        for (const std::string& name : c.saying)
            EXPECT_EQ(m_app.Find(name)->GetWindowText(), "当前音效不能调节此项") << c.name << " " << name;
        const auto shown = dimming();
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                    << c.name << ": " << shown[i].first << " over " << shown[j].first;
    }
    // The one-touch soundtrack locks the equaliser and reverb for its own reason.
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6001))); // 唱歌: no rule
    ASSERT_TRUE(m_app.WaitFor([&] { return !Visible("forbid_eq_param"); }));
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(7010)));
    ASSERT_TRUE(m_app.WaitFor([&] { return Visible("forbid_eq_param"); }));
    EXPECT_EQ(m_app.Find("forbid_eq_param")->GetWindowText(), "一键原声开启时不能调节");
    Shot("effect_page_covers_one_touch");
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(7010)));
}

TEST_F(EffectPageTest, BuiltInEqualiserPresetWritesTheGroupAndMovesTheGraph)
{
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6201))); // 低音增强
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(23) != 0; }));
    const std::map<int, int> items = Items();
    const int expected[] = { 18, 17, 16, 14, 12, 12, 12, 12, 12, 12 };
    for (int band = 0; band < 10; ++band)
        EXPECT_EQ(items.at(14 + band), expected[band]) << band;
    EXPECT_TRUE(m_app.FindById(6201)->IsChecked());
    EXPECT_EQ(Text(1400), "6 dB");
    auto* eq = dynamic_cast<VyEQ*>(m_app.Find("eq_curve"));
    ASSERT_GT(eq->Data().BandCount(), 0);
    EXPECT_EQ(eq->Data().Band(0).gain, 6);
    EXPECT_EQ(m_app.FindById(6201)->GetWindowText(), "低音增强");
    // An empty custom slot of the group.
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6205)));
    EXPECT_EQ(TipText(), "您尚未保存预设！");
}

TEST_F(EffectPageTest, LosingTheCardShowsTheCoversAndANewOneHidesThem)
{
    EXPECT_FALSE(Visible("forbid_device_conn_status"));
    m_app.StopEmulator();
    ASSERT_TRUE(m_app.WaitFor([&] { return Visible("forbid_device_conn_status"); }, 20000));
    EXPECT_TRUE(Visible("effect_adjust_forbid_device_conn_status"));
    Shot("effect_page_disconnected");
    m_app.StartEmulator();
    ASSERT_TRUE(m_app.WaitFor([&] { return !Visible("forbid_device_conn_status"); }, 20000));
}

// Leaving an effect whose values were changed asks to save them first: No
// switches at once, Yes opens the save dialog and then switches.
TEST_F(EffectPageTest, UnsavedChangesAreOfferedForSavingBeforeASwitch)
{
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6001))); // 唱歌
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0; }));
    m_app.AnswerMessageBoxes(IDNO);
    // Unchanged: no question.
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6002)));
    EXPECT_EQ(m_app.MessageBoxCount(), 0);
    ASSERT_TRUE(m_app.WaitFor([&] { return Items()[0] == 2; }));

    MoveSlider(8003, 40);
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6001)));
    EXPECT_EQ(m_app.MessageBoxCount(), 1);
    EXPECT_EQ(m_app.LastMessageText(), "当前音效参数已改变，是否保存？");
    EXPECT_EQ(m_app.LastMessageCaption(), "提示");
    EXPECT_TRUE(m_app.FindById(6001)->IsChecked());
    ASSERT_TRUE(m_app.WaitFor([&] { return Items()[0] == 1; }));

    MoveSlider(8003, 55);
    m_app.AnswerMessageBoxes(IDYES);
    bool saveDialog = false;
    WhenShown<CDlgSaveEffect>([&](CDlgSaveEffect* dialog) {
        saveDialog = true;
        dialog->FindChildByName("btnCancel")->FireCommand();
    });
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6004)));
    EXPECT_EQ(m_app.MessageBoxCount(), 2);
    EXPECT_TRUE(saveDialog);
    EXPECT_TRUE(m_app.FindById(6004)->IsChecked());
}

// A value moved on the page comes back after a restart. The product adopts
// the card's state at connection (its rules keep the current effect on the
// card rather than in data.db), so the card that kept the value hands it back.
TEST_F(EffectPageTest, AMovedValueComesBackAfterARestart)
{
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6001))); // 唱歌 opens the reverb
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0; }));
    MoveSlider(8003, 62);
    ASSERT_TRUE(m_app.WaitFor([&] { return Items()[5] == 62; }));
    m_app.Stop();
    ASSERT_EQ(m_app.Start(), 0);
    ASSERT_NE(m_app.MainDlg(), nullptr);
    ASSERT_TRUE(m_app.WaitFor([&] { return Workspace().IsDeviceReady(); }));
    auto* knob = dynamic_cast<SSliderBar*>(m_app.FindById(8003));
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(m_app.WaitFor([&] { return knob->GetValue() == 62; }));
    EXPECT_EQ(Text(8103), "62%");
    EXPECT_EQ(Workspace().GetValue(5), 62);
    EXPECT_TRUE(m_app.FindById(6001)->IsChecked());
}

} // namespace
} // namespace vy::test
