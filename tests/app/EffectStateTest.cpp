// The effect page keeps what the singer set on the card: across restarts of
// the program, through effect switches and through the card's own reports.
// Driven as a user drives it: clicks on the page, the emulator's console
// (the card's knobs), a restart of the program on the same files.
#include "app/effect/DlgSaveEffect.h"
#include "emu/EmuConsole.h"
#include "protocol/SettingsFile.h"
#include "tests/app/EffectFixture.h"
#include "tests/support/qt/WhenShown.h"
#include "ui/controls/InputDialogs.h"
#include "ui/controls/MoveThumb.h"
#include "ui/controls/VyEQ.h"
#include "ui/toolkit/ComboBox.h"
#include "ui/toolkit/ItemView.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/Messages.h"

#include <QApplication>
#include <QTest>

#include <climits>
#include <cmath>
#include <memory>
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

    // What the save dialog did with one click on its OK button.
    struct SSaveOutcome {
        std::string question; // the overwrite question, empty when none came
        std::string answeredWith; // the text of the button clicked in it
        bool stayedOpen = false; // the dialog was still open after OK
        std::string refusal; // what the dialog said when it stayed open
    };
    // Saves through the page's save button and the save dialog as a user
    // does: type (0 device slot, 1 personal slot), slot, name, OK. A question
    // that comes is answered by clicking its button `answer` (IDOK or
    // IDCANCEL); a dialog left open is then cancelled. `shot` names a
    // screenshot of the question.
    SSaveOutcome SaveAs(int type, int slot, const std::string& name, int answer, const char* shot = nullptr)
    {
        SSaveOutcome outcome;
        WhenShown<CDlgSaveEffect>([&](CDlgSaveEffect* dialog) {
            dialog->FindChildByName2<SComboBox>("combo_save_type")->SetCurSel(type);
            dialog->FindChildByName2<SComboBox>(type == 0 ? "deviceEffect_combo_save_to" : "myEffect_combo_save_to")
                ->SetCurSel(slot);
            dialog->FindChildByName("edit_name")->SetWindowText(name);
            auto done = std::make_shared<bool>(false);
            RepeatUntil(5, [done, &outcome, answer, shot, this] {
                if (*done)
                    return true;
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* box = qobject_cast<SMessageBoxImpl*>(widget);
                    if (!box || !box->isVisible() || !box->IsModalRunning())
                        continue;
                    outcome.question = box->Text();
                    SWindow* button = box->FindChildByName(answer == IDOK ? "btn_ok" : "btn_cancel");
                    outcome.answeredWith = button ? button->GetWindowText() : "<no button>";
                    if (shot)
                        SaveScreenshot(*box, shot);
                    if (!button || !m_app.ClickWidget(button))
                        box->EndDialog(IDCANCEL);
                    return true;
                }
                return false;
            });
            if (!m_app.ClickWidget(dialog->FindChildByName("btnOK")))
                outcome.refusal = "btnOK not clickable";
            *done = true;
            outcome.stayedOpen = dialog->Result() == 0; // not ended by OK
            if (outcome.refusal.empty())
                outcome.refusal = dialog->LastRefusal();
            if (outcome.stayedOpen)
                m_app.ClickWidget(dialog->FindChildByName("btnCancel"));
        });
        EXPECT_TRUE(Click(6100)); // the save-effect button
        return outcome;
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
    EXPECT_EQ(TipText(), "已恢复音效：原声"); // says what came back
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

// Saving into a slot that holds an effect asks first ("覆盖" or cancel); an
// empty slot (a device slot still as the product has it, an empty personal
// slot) is saved into at once.
TEST_F(EffectStateTest, SavingOverAFilledSlotAsksFirst)
{
    struct SCase {
        int type;
        int slot;
        const char* first;
        const char* second;
    };
    const SCase cases[] = {
        { 0, 0, "暖声", "亮声" }, // device slot 自定义1
        { 1, 0, "柔声", "清声" }, // personal slot 1
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        SWindow* button = m_app.FindById(
            6000 + c.slot + (c.type == 0 ? Workspace().DefaultEffectCount() : Workspace().DeviceEffectCount()));
        ASSERT_NE(button, nullptr);
        // The reverb level the slot holds: on the card for a device slot, in
        // the program's list for a personal one.
        auto stored = [&] {
            if (c.type == 0)
                return m_card->WithState(
                    [&](const emu::SEmuState& s) { return s.customSlots[static_cast<size_t>(c.slot)][5].Value(); });
            return Workspace().MyEffects()[static_cast<size_t>(c.slot)].values[5];
        };
        ASSERT_NO_FATAL_FAILURE(UseEffect(6001));
        MoveSlider(8003, 44);
        SSaveOutcome outcome = SaveAs(c.type, c.slot, c.first, IDCANCEL);
        EXPECT_EQ(outcome.question, "");
        EXPECT_FALSE(outcome.stayedOpen) << outcome.refusal;
        EXPECT_EQ(TipText(), "保存音效成功！");
        EXPECT_EQ(button->GetWindowText(), c.first);
        ASSERT_TRUE(m_app.WaitFor([&] { return stored() == 44; })) << stored();

        MoveSlider(8003, 62);
        outcome = SaveAs(c.type, c.slot, c.second, IDCANCEL);
        EXPECT_EQ(outcome.question, std::string("此位置已保存音效“") + c.first + "”，是否覆盖？");
        EXPECT_EQ(outcome.answeredWith, "取消");
        EXPECT_TRUE(outcome.stayedOpen);
        CAppHarness::Pump(300);
        EXPECT_EQ(button->GetWindowText(), c.first);
        EXPECT_EQ(stored(), 44);

        outcome = SaveAs(c.type, c.slot, c.second, IDOK, c.type == 0 ? "save_effect_overwrite_question" : nullptr);
        EXPECT_NE(outcome.question, "");
        EXPECT_EQ(outcome.answeredWith, "覆盖");
        EXPECT_FALSE(outcome.stayedOpen);
        EXPECT_EQ(button->GetWindowText(), c.second);
        ASSERT_TRUE(m_app.WaitFor([&] { return stored() == 62; })) << stored();
    }
}

// A settings file edited by hand or damaged: what it holds for a personal
// effect or a custom preset reaches the card within each parameter's range,
// and the electric key stays inside its own bits of the word.
TEST_F(EffectStateTest, APersonalEffectAndAPresetFromADamagedSettingsFileReachTheCardWithinRange)
{
    ASSERT_NO_FATAL_FAILURE(UseEffect(6001));
    ASSERT_EQ(SaveAs(1, 0, "暖声", IDCANCEL).question, "");
    m_app.Stop();
    {
        CSettingsFile file;
        ASSERT_TRUE(file.Open(m_app.SettingsPath()));
        EffectRecord record;
        ASSERT_TRUE(file.ReadEffect(settings::kMyCustomEffect, "0", record));
        record.values[14] = INT_MAX; // 31 Hz
        record.values[15] = -40; // 62 Hz
        record.values[7] = 0; // decay below its minimum
        record.values[25] = 1; // electric voice on
        record.values[26] = 1000; // key
        record.values[27] = 1; // minor
        record.values[24] = 0;
        ASSERT_TRUE(file.WriteEffect(settings::kMyCustomEffect, "0", record));
        // The electric voice's first custom preset (after its four built-in
        // ones): on, key 1000, scale 2.
        SPreset preset;
        preset.name[0] = u'P';
        preset.values[0] = 1;
        preset.values[1] = 1000;
        preset.values[2] = 2;
        preset.count = 3;
        ASSERT_TRUE(file.WritePreset(settings::kCustomPreset, "3_4", preset));
    }
    ASSERT_EQ(m_app.Start(), 0);
    ASSERT_TRUE(m_app.WaitFor([&] { return Workspace().IsDeviceReady(); }));
    CAppHarness::Pump(300);
    ClearPackets();

    ASSERT_TRUE(Click(6000 + Workspace().DeviceEffectCount()));
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(kElectricWord) != 0; }));
    std::map<int, int> sent = Items();
    EXPECT_EQ(sent[14], 24);
    EXPECT_EQ(sent[15], 0);
    EXPECT_EQ(sent[7], 1);
    EXPECT_EQ(sent[kElectricWord], 1 | 11 << 1 | 1 << 5); // on, B, minor
    ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(kElectricWord) == (1 | 11 << 1 | 1 << 5); }));
    EXPECT_EQ(CardValue(14), 24);
    EXPECT_TRUE(Checked(KeyOption(11)));
    EXPECT_TRUE(Checked(ScaleOption(1)));
    EXPECT_EQ(ShownOnPage(14), 24);

    ClearPackets();
    ASSERT_TRUE(Click(6404)); // the electric voice's 预设1
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(kElectricWord) != 0; }));
    EXPECT_EQ(Items()[kElectricWord], 1 | 11 << 1 | 2 << 5); // on, B, scale 2
    EXPECT_TRUE(Checked(KeyOption(11)));
    EXPECT_TRUE(Checked(ScaleOption(2)));
}

// Renaming the effect in use renames the page's title; deleting it moves
// the page to 原声 with its title.
TEST_F(EffectStateTest, RenamingOrDeletingTheCurrentEffectUpdatesTheTitle)
{
    ASSERT_NO_FATAL_FAILURE(UseEffect(6001));
    ASSERT_EQ(SaveAs(1, 0, "暖声", IDCANCEL).question, "");
    const int mine = 6000 + Workspace().DeviceEffectCount();
    ASSERT_TRUE(Click(mine));
    ASSERT_TRUE(m_app.WaitFor([&] { return Checked(mine); }));
    ASSERT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：暖声");

    WhenShown<SDlgInput>([](SDlgInput* dialog) {
        dialog->FindChildByName("txt_input")->SetWindowText("亮声");
        dialog->FindChildByName("btnOK")->FireCommand();
    });
    m_app.ChooseMenuItem(effectcmd::kRename);
    ASSERT_TRUE(CAppHarness::RightClick(m_app.FindById(mine)));
    ASSERT_TRUE(m_app.WaitFor([&] { return Text(mine) == "亮声"; }));
    EXPECT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：亮声");

    m_app.AnswerMessageBoxes(IDYES);
    m_app.ChooseMenuItem(effectcmd::kDelete);
    ASSERT_TRUE(CAppHarness::RightClick(m_app.FindById(mine)));
    ASSERT_EQ(TipText(), "音效删除成功！");
    EXPECT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：原声");
}

// The dodge-depth slider switches dodge on, except under an effect whose
// rule disables dodge (空灵): there it sets the depth only.
TEST_F(EffectStateTest, TheDodgeDepthSliderLeavesDodgeOffWhereTheEffectDisablesIt)
{
    struct SCase {
        int effect;
        bool dodgeAllowed;
    };
    m_app.AnswerMessageBoxes(IDNO); // the switch to the next effect may ask to save the depth
    for (const SCase c : { SCase { 6007, false }, SCase { 6001, true } }) {
        SCOPED_TRACE(c.effect);
        ASSERT_NO_FATAL_FAILURE(UseEffect(c.effect));
        SWindow* dodge = m_app.FindById(7007);
        ASSERT_NE(dodge, nullptr);
        ASSERT_FALSE(dodge->IsChecked());
        ASSERT_EQ(dodge->IsDisabled(), !c.dodgeAllowed);
        const int depth = CardValue(29);
        // A click on the right end of the rail moves the depth one page up.
        SWindow* slider = m_app.FindById(2900);
        ASSERT_TRUE(slider && slider->isVisible());
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 3, slider->height() / 2));
        ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(29) > depth; }));
        CAppHarness::Pump(300);
        EXPECT_EQ(dodge->IsChecked(), c.dodgeAllowed);
        EXPECT_EQ(Workspace().GetValue(28), c.dodgeAllowed ? 1 : 0);
        EXPECT_EQ(CardValue(28), c.dodgeAllowed ? 1 : 0);
    }
}

// The equaliser's bands have fixed frequencies: a handle dragged up and
// sideways moves up only, the graph keeps the band's frequency and the
// card gets the new gain.
TEST_F(EffectStateTest, AnEqualiserHandleDraggedSidewaysMovesUpOnly)
{
    ASSERT_NO_FATAL_FAILURE(UseEffect(6001));
    auto* eq = dynamic_cast<VyEQ*>(m_app.Find("eq_curve"));
    ASSERT_NE(eq, nullptr);
    const int band = 5; // 1 kHz
    const int param = Workspace().EqFirstParam() + band;
    SMoveThumb* handle = eq->Handle(band);
    ASSERT_TRUE(handle && handle->isVisible());
    const double freq = eq->Data().Band(band).freq;
    ASSERT_EQ(freq, 1000.0);
    const int before = CardValue(param);
    const QPoint start = handle->Centre();
    // Up by 3.5 dB and 80 px to the right, in four steps of the mouse.
    const QPoint end = start + QPoint(80, -static_cast<int>(std::lround(3.5 * eq->Layout().pixelsPerDb)));
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFromParent(start));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(handle, handle->mapFromParent(start + (end - start) * step / 4));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFromParent(end));

    EXPECT_EQ(eq->Data().Band(band).freq, freq);
    EXPECT_EQ(handle->Centre().x(), start.x());
    EXPECT_LT(handle->Centre().y(), start.y());
    ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(param) == before + 3; })) << CardValue(param);
    EXPECT_EQ(ShownOnPage(param), before + 3);
    for (int other = 0; other < eq->Data().BandCount(); ++other)
        if (other != band) {
            EXPECT_EQ(Items().count(Workspace().EqFirstParam() + other), 0u) << other;
        }
}

// The noise gate's threshold has a slider a user can see and move: the
// value reaches the card and its label shows it in dB.
TEST_F(EffectStateTest, TheGateThresholdIsSetWithItsSlider)
{
    ASSERT_NO_FATAL_FAILURE(UseEffect(6001));
    SWindow* slider = m_app.FindById(3100);
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isVisible());
    ASSERT_GE(slider->width(), 80);
    const int threshold = CardValue(31);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 3, slider->height() / 2));
    ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(31) > threshold; }));
    EXPECT_EQ(Text(3101), std::to_string(CardValue(31) - 80) + " dB");
    EXPECT_TRUE(m_app.FindById(3000)->IsChecked());
}

} // namespace
} // namespace vy::test
