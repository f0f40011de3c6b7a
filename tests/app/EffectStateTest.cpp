// The effect page keeps what the singer set on the card: across restarts of
// the program, through effect switches and through the card's own reports.
// Driven as a user drives it: clicks on the page, the emulator's console
// (the card's knobs), a restart of the program on the same files.
#include "app/effect/DlgSaveEffect.h"
#include "emu/EmuConsole.h"
#include "tests/app/EffectFixture.h"
#include "tests/support/qt/WhenShown.h"
#include "ui/controls/VyEQ.h"
#include "ui/toolkit/ComboBox.h"
#include "ui/toolkit/ItemView.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/Messages.h"

#include <string>

namespace vy::test {
namespace {

// The electric voice's controls: the switch, the key options (C = 0 .. B =
// 11) and the scale options (major, minor, ...), ids as the "ui" document
// gives them.
constexpr int kElectricSwitch = 2500;
int KeyOption(int key)
{
    return 2600001 + 1000 * key;
}
int ScaleOption(int scale)
{
    return 2700002 + 1000 * scale;
}
constexpr int kElectricWord = 24;

class EffectStateTest : public CEffectFixture {
protected:
    // Quits the program and starts it again on the same files and card.
    void Restart()
    {
        m_app.Stop();
        ASSERT_EQ(m_app.Start(), 0);
        ASSERT_NE(m_app.MainDlg(), nullptr);
        ASSERT_TRUE(m_app.WaitFor([&] { return Workspace().IsDeviceReady(); }));
        CAppHarness::Pump(300);
        ClearPackets();
    }
    bool Click(int id) { return m_app.ClickWidget(m_app.FindById(id)); }
    bool Checked(int id) { return m_app.FindById(id) && m_app.FindById(id)->IsChecked(); }
    // The value the card holds for a card parameter.
    int CardValue(int n)
    {
        return m_card->WithState([n](const emu::SEmuState& s) { return s.params[static_cast<size_t>(n)].Value(); });
    }
    // A line typed into the emulator's console.
    std::string Console(const std::string& line) { return emu::RunConsoleCommand(*m_card, line); }
    // The control the "ui" document binds to parameter n.
    SWindow* BoundTo(int n)
    {
        const int id = Page().Binder().PrimaryControl(n);
        return id >= 0 ? m_app.FindById(id) : nullptr;
    }
    // Sets parameter n to v as a user does on the page: drags the slider or
    // knob, clicks the switch or the option, picks the list entry, drags the
    // equaliser band.
    void SetOnPage(int n, int v)
    {
        const int eqFirst = Workspace().EqFirstParam();
        if (n >= eqFirst && n < eqFirst + Workspace().EqBandCount()) {
            auto* eq = dynamic_cast<VyEQ*>(m_app.Find("eq_curve"));
            ASSERT_NE(eq, nullptr);
            EventEqValueChanged drag(eq, n - eqFirst, EventEqValueChanged::kGainChanged, v - 12, 0);
            eq->FireEvent(drag);
            return;
        }
        const int id = Page().Binder().PrimaryControl(n);
        ASSERT_GE(id, 0) << n;
        const ControlBinding* binding = Page().Binder().Binding(id);
        ASSERT_NE(binding, nullptr) << n;
        SWindow* control = m_app.FindById(id);
        ASSERT_NE(control, nullptr) << n;
        if (control->IsClass("sliderbar")) {
            MoveSlider(id, v);
        } else if (auto* list = dynamic_cast<SComboBox*>(control)) {
            list->SetCurSel(v);
        } else if (control->IsClass("radio")) {
            // Option k of parameter n has the id n * 100000 + k * 1000 + its group.
            ASSERT_TRUE(Click(n * 100000 + v * 1000 + id % 1000)) << n;
        } else if (control->IsChecked() != (v != 0)) {
            ASSERT_TRUE(m_app.ClickWidget(control)) << n;
        }
    }
    // What the page shows for parameter n, read back from its control.
    int ShownOnPage(int n)
    {
        const int eqFirst = Workspace().EqFirstParam();
        if (n >= eqFirst && n < eqFirst + Workspace().EqBandCount()) {
            auto* eq = dynamic_cast<VyEQ*>(m_app.Find("eq_curve"));
            const int band = n - eqFirst;
            return eq && band < static_cast<int>(eq->Data().BandCount())
                ? static_cast<int>(eq->Data().Band(band).gain) + 12
                : -1;
        }
        const int id = Page().Binder().PrimaryControl(n);
        SWindow* control = id >= 0 ? m_app.FindById(id) : nullptr;
        if (!control)
            return -1;
        if (auto* slider = dynamic_cast<SSliderBar*>(control); slider && control->IsClass("sliderbar"))
            return slider->GetValue();
        if (auto* list = dynamic_cast<SComboBox*>(control))
            return list->GetCurSel();
        if (control->IsClass("radio")) {
            for (int k = 0; k < 16; ++k)
                if (Checked(n * 100000 + k * 1000 + id % 1000))
                    return k;
            return -1;
        }
        return control->IsChecked() ? 1 : 0;
    }
    void UseEffect(int button)
    {
        ASSERT_TRUE(Click(button));
        ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0; }));
        ClearPackets();
    }
};

// The card holds the electric voice as one word (switch bit 0, key bits
// 4..1, scale bits 7..5). After a restart the page shows what the word says,
// and the next click changes only its own field.
TEST_F(EffectStateTest, TheElectricVoiceSurvivesARestartAndTheNextClickKeepsItOn)
{
    ASSERT_TRUE(Click(6001)); // 唱歌
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0; }));
    ASSERT_TRUE(Click(kElectricSwitch));
    ASSERT_TRUE(Click(KeyOption(2))); // D
    ASSERT_TRUE(Click(ScaleOption(1))); // 小调
    ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(kElectricWord) == 0x25; })) << CardValue(kElectricWord);

    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_TRUE(m_app.WaitFor([&] { return Checked(kElectricSwitch); }));
    EXPECT_TRUE(Checked(ScaleOption(1)));
    EXPECT_FALSE(Checked(ScaleOption(0)));
    EXPECT_EQ(Workspace().GetValue(25), 1);
    EXPECT_EQ(Workspace().GetValue(26), 2);
    EXPECT_EQ(Workspace().GetValue(27), 1);
    Shot("electric_voice_after_restart");

    ASSERT_TRUE(Click(KeyOption(4))); // E
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(kElectricWord) != 0; }));
    EXPECT_EQ(Items()[kElectricWord], 0x29); // on, E, minor
    ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(kElectricWord) == 0x29; }));
}

// The electric voice changed on the card: the page follows the word's
// fields, each masked to its width.
TEST_F(EffectStateTest, TheCardsElectricWordReachesItsThreeControls)
{
    ASSERT_TRUE(Click(6001));
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0; }));
    EXPECT_EQ(Console("knob 24 0x4f"), "parameter 24 = 79 reported\n"); // on, key 7 (G), scale 2
    ASSERT_TRUE(m_app.WaitFor([&] { return Checked(kElectricSwitch) && Checked(ScaleOption(2)); }));
    EXPECT_EQ(Workspace().GetValue(26), 7);
    // A word with bits past the scale's field: the scale keeps its three bits.
    EXPECT_EQ(Console("knob 24 0x1e8"), "parameter 24 = 488 reported\n"); // off, key 4 (E), scale 7
    ASSERT_TRUE(m_app.WaitFor([&] { return Workspace().GetValue(27) == 7; }));
    EXPECT_EQ(Workspace().GetValue(25), 0);
    EXPECT_EQ(Workspace().GetValue(26), 4);
    EXPECT_FALSE(Checked(kElectricSwitch));
}

// Picking an effect file switches off the one-touch soundtrack and the
// dodge, never the card's phantom power, monitoring or loopback.
TEST_F(EffectStateTest, UsingAnEffectFileLeavesPhantomPowerMonitoringAndLoopbackAlone)
{
    SWindow* phantom = BoundTo(35);
    ASSERT_NE(phantom, nullptr);
    ASSERT_TRUE(m_app.ClickWidget(phantom));
    ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(35) == 1; }));
    ASSERT_EQ(CardValue(33), 1);
    ASSERT_EQ(CardValue(34), 1);
    ClearPackets();

    SItemView* tree = ShowEffectFileTree();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->RowCount(), 4);
    const uint64_t before = EffectFilesCompleted();
    m_app.ChooseMenuItem(effectcmd::kSendFile1);
    ASSERT_TRUE(CAppHarness::RightClick(tree->Row(1)->FindChildByName("txt_iterm_name")));
    ASSERT_TRUE(m_app.WaitFor([&] { return EffectFilesCompleted() == before + 1; }, 20000));
    CAppHarness::Pump(400);
    const std::map<int, int> written = Items();
    for (int n : { 33, 34, 35 }) {
        EXPECT_EQ(written.count(n), 0u) << n;
        EXPECT_EQ(CardValue(n), 1) << n;
        EXPECT_TRUE(BoundTo(n)->IsChecked()) << n;
    }
}

// Deleting the personal effect in use moves the page to a real effect:
// restoring and resetting then never write the empty slot's zeros (every
// band at -12 dB, pitch -12, decay below its minimum).
TEST_F(EffectStateTest, AfterDeletingTheCurrentEffectRestoreAndResetWriteNoEmptyRecord)
{
    ASSERT_NO_FATAL_FAILURE(UseEffect(6001));
    MoveSlider(8003, 44);
    WhenShown<CDlgSaveEffect>([](CDlgSaveEffect* dialog) {
        dialog->FindChildByName2<SComboBox>("combo_save_type")->SetCurSel(1);
        dialog->FindChildByName2<SComboBox>("myEffect_combo_save_to")->SetCurSel(0);
        dialog->FindChildByName("edit_name")->SetWindowText("暖声");
        dialog->FindChildByName("btnOK")->FireCommand();
    });
    ASSERT_TRUE(Click(6100));
    const int mine = Workspace().DeviceEffectCount(); // personal slot 0
    ASSERT_TRUE(m_app.WaitFor([&] { return m_app.FindById(6000 + mine)->GetWindowText() == "暖声"; }));
    ASSERT_NO_FATAL_FAILURE(UseEffect(6002));
    ASSERT_TRUE(Click(6000 + mine));
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0; }));
    ASSERT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：暖声");

    m_app.AnswerMessageBoxes(IDYES);
    m_app.ChooseMenuItem(effectcmd::kDelete);
    ASSERT_TRUE(CAppHarness::RightClick(m_app.FindById(6000 + mine)));
    ASSERT_EQ(TipText(), "音效删除成功！");
    Shot("effect_page_after_deleting_the_current_effect");
    EXPECT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：原声");
    EXPECT_TRUE(Checked(6000));
    EXPECT_FALSE(Checked(6000 + mine));
    CAppHarness::Pump(300);

    ClearPackets();
    ASSERT_TRUE(Click(6101)); // 恢复音效
    ASSERT_TRUE(Click(6210)); // the equaliser's 重置
    CAppHarness::Pump(400);
    for (const auto& [n, value] : Items()) {
        if (n >= 14 && n <= 23) {
            EXPECT_NE(value, 0) << n;
        }
        EXPECT_FALSE(n == 7 && value == 0) << "decay 0";
    }
    for (int n = 14; n <= 23; ++n)
        EXPECT_NE(CardValue(n), 0) << n;
    EXPECT_GE(CardValue(7), 1);
}

// Key and scale are two choices: picking one keeps the other shown, on the
// page, after a preset and after a restart.
TEST_F(EffectStateTest, TheElectricKeyAndScaleAreShownTogether)
{
    ASSERT_NO_FATAL_FAILURE(UseEffect(6001));
    ASSERT_TRUE(Click(KeyOption(2)));
    ASSERT_TRUE(Click(ScaleOption(1)));
    EXPECT_TRUE(Checked(KeyOption(2)));
    EXPECT_TRUE(Checked(ScaleOption(1)));
    ASSERT_TRUE(Click(6401)); // the preset G大调
    EXPECT_TRUE(Checked(KeyOption(7)));
    EXPECT_TRUE(Checked(ScaleOption(0)));
    EXPECT_TRUE(Checked(kElectricSwitch));
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_TRUE(m_app.WaitFor([&] { return Checked(KeyOption(7)) && Checked(ScaleOption(0)); }))
        << CardValue(kElectricWord) << " " << Workspace().GetValue(26) << " " << Workspace().GetValue(27);
}

// Saving makes the effect saved: neither the save itself nor the next
// switch asks to save again.
TEST_F(EffectStateTest, ASavedEffectIsNotOfferedForSavingAgain)
{
    ASSERT_NO_FATAL_FAILURE(UseEffect(6001));
    MoveSlider(8003, 44);
    m_app.AnswerMessageBoxes(IDNO);
    WhenShown<CDlgSaveEffect>([](CDlgSaveEffect* dialog) {
        dialog->FindChildByName("edit_name")->SetWindowText("暖声");
        dialog->FindChildByName("btnOK")->FireCommand();
    });
    ASSERT_TRUE(Click(6100)); // the save-effect button
    ASSERT_TRUE(m_app.WaitFor([&] { return TipText() == "保存音效成功！"; }));
    EXPECT_EQ(m_app.MessageBoxCount(), 0) << m_app.LastMessageText();
    ASSERT_TRUE(Click(6002));
    EXPECT_EQ(m_app.MessageBoxCount(), 0) << m_app.LastMessageText();
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0 && Items()[0] == 2; }));
}

// After a start the card's effect and values are what is saved: nothing was
// changed, so the first switch asks nothing.
TEST_F(EffectStateTest, NoSaveQuestionOnTheFirstSwitchAfterAStart)
{
    // The card as it starts: on 原声 with 原声's values.
    m_app.AnswerMessageBoxes(IDNO);
    ASSERT_TRUE(Click(6002));
    EXPECT_EQ(m_app.MessageBoxCount(), 0) << m_app.LastMessageText();
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0 && Items()[0] == 2; }));
    ClearPackets();
    // The card as the singer left it: on 唱歌 with another reverb level.
    ASSERT_NO_FATAL_FAILURE(UseEffect(6001));
    MoveSlider(8003, 62); // on the card, as the card keeps it
    ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(5) == 62; }));
    m_app.AnswerMessageBoxes(IDNO);
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_TRUE(m_app.WaitFor([&] { return Checked(6001); }));
    ASSERT_TRUE(Click(6002));
    EXPECT_EQ(m_app.MessageBoxCount(), 0) << m_app.LastMessageText();
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0 && Items()[0] == 2; }));
}

// Every parameter the page offers: a value set on the page is on the card,
// survives a restart and shows the same; a value set on the card (its
// console) shows on the page. The one-touch soundtrack (32) is left out: it
// is put back at every exit by design.
TEST_F(EffectStateTest, EveryParameterOfThePageRoundTripsThroughARestartAndTheCard)
{
    struct SCase {
        int param;
        int onPage; // set on the page, kept over a restart
        int onCard; // then set on the card
    };
    const SCase cases[] = {
        { 1, 42, 17 },
        { 2, 33, 90 },
        { 3, 21, 75 },
        { 4, 0, 1 },
        { 5, 62, 11 },
        { 6, 71, 3 },
        { 7, 31, 45 },
        { 8, 120, 7 },
        { 9, 2, 3 },
        { 10, 45, 5 },
        { 11, 600, 90 },
        { 12, 50, 80 },
        { 13, 15, 4 },
        { 14, 18, 3 },
        { 15, 6, 20 },
        { 16, 16, 9 },
        { 17, 9, 13 },
        { 18, 20, 1 },
        { 19, 24, 0 },
        { 20, 0, 24 },
        { 21, 10, 15 },
        { 22, 14, 11 },
        { 23, 5, 19 },
        { 25, 1, 0 },
        { 26, 9, 3 },
        { 27, 3, 5 },
        { 28, 1, 0 },
        { 29, 70, 25 },
        { 31, 35, 58 },
        // Moving the threshold (31) switches the gate on: the gate's switch comes after it.
        { 30, 0, 1 },
        { 33, 0, 1 },
        { 34, 0, 1 },
        { 35, 1, 0 },
    };
    ASSERT_NO_FATAL_FAILURE(UseEffect(6001)); // 唱歌 forbids nothing
    for (const SCase& c : cases)
        ASSERT_NO_FATAL_FAILURE(SetOnPage(c.param, c.onPage));
    for (const SCase& c : cases)
        EXPECT_EQ(Workspace().GetValue(c.param), c.onPage) << c.param;
    ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(35) == 1 && CardValue(24) == (1 | 9 << 1 | 3 << 5); }))
        << CardValue(35) << " " << CardValue(24);
    CAppHarness::Pump(300);

    ASSERT_NO_FATAL_FAILURE(Restart());
    for (const SCase& c : cases) {
        EXPECT_EQ(Workspace().GetValue(c.param), c.onPage) << c.param;
        EXPECT_EQ(ShownOnPage(c.param), c.onPage) << c.param;
    }
    Shot("effect_page_after_round_trip");

    for (const SCase& c : cases) {
        const std::string line = "knob " + std::to_string(c.param) + " " + std::to_string(c.onCard);
        ASSERT_EQ(
            Console(line), "parameter " + std::to_string(c.param) + " = " + std::to_string(c.onCard) + " reported\n");
        ASSERT_TRUE(m_app.WaitFor([&] { return Workspace().GetValue(c.param) == c.onCard; })) << c.param;
        EXPECT_EQ(ShownOnPage(c.param), c.onCard) << c.param;
    }
}

} // namespace
} // namespace vy::test
