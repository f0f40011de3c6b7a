// Global hotkeys as a user meets them: the program runs in an X11 session
// on a private Xvfb, hotkeys are set through the program's own dialogs, and
// the keys are pressed through the X server (XTEST, by xdotool). Another X
// client beside the program holds keys the way a desktop's shortcuts do.
#include "app/effect/DlgSaveEffect.h"
#include "app/shell/VYAudioApp.h"
#include "app/sound/EventHandlerSound.h"
#include "base/HotkeyRegistrar.h"
#include "base/HotkeyText.h"
#include "platform/GlobalHotkeys.h"
#include "protocol/EffectHotkeys.h"
#include "protocol/SettingsFile.h"
#include "store/SoundPadStore.h"
#include "tests/app/EffectFixture.h"
#include "tests/platform/XClient.h"
#include "tests/platform/XvfbServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/qt/WhenShown.h"
#include "ui/toolkit/TabCtrl.h"

#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vy::test {
namespace {

const uint32_t kCtrlShiftK = MakeHotkey(kHotkeyCtrl | kHotkeyShift, 'K');
const uint32_t kCtrlShiftJ = MakeHotkey(kHotkeyCtrl | kHotkeyShift, 'J');
constexpr int kSinging = 1; // 唱歌, effect button 6001
constexpr int kChatting = 2; // 聊天, effect button 6002
constexpr uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

// What reaches the card's output ("PX40-Test"), recorded from its monitor
// as 16-bit mono samples.
class CMonitorRecording {
public:
    explicit CMonitorRecording(const std::string& path)
        : m_path(path)
        , m_recorder({ "/bin/sh", "-c",
              "exec parec -d px40.monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > '" + path
                  + "'" })
    {
    }
    ~CMonitorRecording() { m_recorder.Stop(SIGTERM); }
    bool Started() { return m_recorder.Started(); }
    std::vector<int16_t> Samples() const
    {
        std::ifstream in(m_path, std::ios::binary);
        const std::vector<char> raw { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        std::vector<int16_t> samples(raw.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i]
                = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8);
        return samples;
    }
    // Sound somewhere after sample `from`.
    bool LoudAfter(size_t from) const
    {
        const std::vector<int16_t> samples = Samples();
        for (size_t i = from; i < samples.size(); ++i)
            if (std::abs(samples[i]) > 30)
                return true;
        return false;
    }
    // The last `count` samples recorded are silence.
    bool QuietTail(size_t count) const
    {
        const std::vector<int16_t> samples = Samples();
        if (samples.size() < count)
            return false;
        for (size_t i = samples.size() - count; i < samples.size(); ++i)
            if (std::abs(samples[i]) > 30)
                return false;
        return true;
    }

private:
    std::string m_path;
    CChildProcess m_recorder;
};

class HotkeyKeyPressTest : public CEffectFixture {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_xvfb.Display().empty()) << "Xvfb did not start";
        m_app.UseXDisplay(m_xvfb.Display());
        StartProgram();
        ASSERT_EQ(m_app.Host()->GlobalHotkeys()->BackendName(), "x11");
    }

    // Key presses through the X server, as a keyboard makes them.
    static void Press(const std::string& keys)
    {
        CChildProcess xdotool({ "/usr/bin/xdotool", "key", keys });
        int status = -1;
        ASSERT_TRUE(xdotool.WaitForExit(15000, status));
        ASSERT_EQ(status, 0);
    }
    // The hotkey switch, clicked into `on`.
    void Switch(bool on)
    {
        SWindow* hotkeySwitch = m_app.Find("chk_hotkey_switch");
        ASSERT_NE(hotkeySwitch, nullptr);
        if (hotkeySwitch->IsChecked() != on) {
            ASSERT_TRUE(m_app.ClickWidget(hotkeySwitch));
        }
        ASSERT_EQ(m_app.Client()->IsHotkeySwitchOn(), on);
    }
    // "设置热键" from the effect button's menu, answered with `hotkey`.
    void SetEffectHotkey(int g, uint32_t hotkey)
    {
        const int opened = m_app.MenusOpened();
        m_app.AnswerHotkeyDialog(hotkey);
        m_app.ChooseMenuItem(effectcmd::kSetHotkey);
        ASSERT_TRUE(CAppHarness::RightClick(m_app.FindById(6000 + g)));
        ASSERT_EQ(m_app.MenusOpened(), opened + 1);
    }
    // A click on another effect's button, so that a hotkey has something to change.
    void ClickEffect(int g)
    {
        ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6000 + g)));
        ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0 && Items()[0] == g; }));
        CAppHarness::Pump(300);
        ClearPackets();
    }
    bool EffectWritten(int g)
    {
        return m_app.WaitFor([&] { return Items().count(0) != 0 && Items()[0] == g; });
    }
    // Presses a key that no client of the program may hold: another client
    // takes it (which fails while anyone holds it) and sees the press.
    void PressUnheldKey(uint32_t keysym, const std::string& keys)
    {
        CXClient other(m_xvfb.Display());
        const xcb_keycode_t keycode = other.Keycode(keysym);
        ASSERT_TRUE(other.Grab(keycode, { kCtrlShift })) << "the program still holds " << keys;
        Press(keys);
        ASSERT_TRUE(other.WaitForKeyPress(keycode)) << keys;
        // The program had its chance at the press as well.
        CAppHarness::Pump(300);
    }

    CXvfbServer m_xvfb;
};

// An effect hotkey set through the hotkey dialog selects its effect on the
// card and the page; with the switch off the key is not even taken.
TEST_F(HotkeyKeyPressTest, AnEffectHotkeySelectsItsEffectOnlyWhileTheSwitchIsOn)
{
    Switch(true);
    SetEffectHotkey(kSinging, kCtrlShiftK);
    ASSERT_EQ(Workspace().Hotkeys().at(kSinging), kCtrlShiftK);
    EXPECT_EQ(m_app.FindById(6000 + kSinging)->GetWindowText(), "唱歌(" + HotkeyText(kCtrlShiftK) + ")");
    ClickEffect(kChatting);

    Press("ctrl+shift+k");
    ASSERT_TRUE(EffectWritten(kSinging)) << "the effect hotkey did not reach the card";
    EXPECT_TRUE(m_app.FindById(6000 + kSinging)->IsChecked());
    EXPECT_FALSE(m_app.FindById(6000 + kChatting)->IsChecked());
    EXPECT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：唱歌");
    Shot("hotkey_selected_effect");

    ClickEffect(kChatting);
    Switch(false);
    PressUnheldKey(XK_k, "ctrl+shift+k");
    EXPECT_EQ(PacketCount(), 0u);
    EXPECT_TRUE(m_app.FindById(6000 + kChatting)->IsChecked());

    // On again: the key works again.
    Switch(true);
    Press("ctrl+shift+k");
    EXPECT_TRUE(EffectWritten(kSinging));
}

// The favorites' keypad hotkeys play their pads on the card's output.
TEST_F(HotkeyKeyPressTest, FavoriteHotkeysPlayTheirPadsOnTheCardOutput)
{
    CEventHandlerSound* sound = m_app.FindPage<CEventHandlerSound>();
    ASSERT_NE(sound, nullptr);
    const CSoundPadStore& store = m_app.Client()->GetSoundPadStore();
    ASSERT_GE(store.GetFavorites().size(), 2u);
    ASSERT_EQ(store.GetFavoriteHotkey(0), MakeHotkey(0, VkNumpad(1)));
    ASSERT_EQ(store.GetFavoriteHotkey(1), MakeHotkey(0, VkNumpad(2)));
    Switch(true);
    // The sound pad page, for its stop button.
    auto* mainTab = dynamic_cast<STabCtrl*>(m_app.Find("tab_main"));
    ASSERT_NE(mainTab, nullptr);
    mainTab->SetCurSel(1);

    CMonitorRecording heard(m_app.Root() + "/heard.raw");
    ASSERT_TRUE(heard.Started());
    // A tenth of a second of silence before each press.
    const size_t quiet = 4410;
    struct Case {
        const char* key;
        size_t favorite;
    };
    // The keypad's 1 and 2 with Num Lock off.
    for (const Case c : { Case { "KP_End", 0 }, Case { "KP_Down", 1 } }) {
        ASSERT_TRUE(m_app.WaitFor([&] { return heard.QuietTail(quiet); })) << c.key;
        const size_t before = heard.Samples().size();
        Press(c.key);
        ASSERT_TRUE(m_app.WaitFor([&] {
            return sound->LastPlayedId() == soundpad::kFavoriteBase + static_cast<int>(c.favorite);
        })) << c.key;
        EXPECT_EQ(sound->CurrentItem().Path(), store.GetFavorites()[c.favorite].Path()) << c.key;
        EXPECT_TRUE(m_app.WaitFor([&] { return heard.LoudAfter(before); })) << c.key << " was not heard";
        ASSERT_TRUE(m_app.Click("btn_sound_stop"));
    }
}

// The one-touch soundtrack hotkey toggles its control, which the card follows.
TEST_F(HotkeyKeyPressTest, TheOneTouchHotkeyTogglesTheOneTouchSoundtrack)
{
    Switch(true);
    const uint32_t ctrlShiftO = MakeHotkey(kHotkeyCtrl | kHotkeyShift, 'O');
    m_app.AnswerHotkeyDialog(ctrlShiftO);
    m_app.ChooseMenuItem(1100);
    SWindow* oneTouch = m_app.FindById(7010);
    ASSERT_NE(oneTouch, nullptr);
    ASSERT_TRUE(CAppHarness::RightClick(oneTouch));
    ASSERT_EQ(m_app.Client()->OneTouchHotkey(), ctrlShiftO);
    const bool was = oneTouch->IsChecked();
    ClearPackets();
    Press("ctrl+shift+o");
    ASSERT_TRUE(m_app.WaitFor([&] { return oneTouch->IsChecked() != was; }));
    EXPECT_TRUE(m_app.WaitFor([&] { return PacketCount() != 0; })) << "the card did not follow";
    Press("ctrl+shift+o");
    EXPECT_TRUE(m_app.WaitFor([&] { return oneTouch->IsChecked() == was; }));
}

// A change to a key another program holds is refused with the program's
// message; the old key keeps working and stays what the page and the
// settings file show.
TEST_F(HotkeyKeyPressTest, AChangeToAKeyAnotherProgramHoldsKeepsTheOldKey)
{
    Switch(true);
    SetEffectHotkey(kSinging, kCtrlShiftK);
    ASSERT_EQ(Workspace().Hotkeys().at(kSinging), kCtrlShiftK);
    CXClient desktop(m_xvfb.Display());
    ASSERT_TRUE(desktop.Grab(desktop.Keycode(XK_j), { kCtrlShift }));

    SetEffectHotkey(kSinging, kCtrlShiftJ);
    EXPECT_EQ(TipText(), "此热键已经被占用，设置热键失败！");
    EXPECT_EQ(Workspace().Hotkeys().at(kSinging), kCtrlShiftK);
    EXPECT_EQ(m_app.FindById(6000 + kSinging)->GetWindowText(), "唱歌(" + HotkeyText(kCtrlShiftK) + ")");
    // What a restart would read back from data.db.
    CSettingsFile stored;
    stored.Attach(m_app.SettingsPath());
    CEffectHotkeys readBack;
    EXPECT_EQ(readBack.Load(stored, kSinging), kCtrlShiftK);

    ClickEffect(kChatting);
    Press("ctrl+shift+k");
    EXPECT_TRUE(EffectWritten(kSinging)) << "the old key stopped working";
}

// While the save-effect dialog is open the effect hotkey does nothing (the
// key is not even taken); once it has closed the key works again.
TEST_F(HotkeyKeyPressTest, NoHotkeyActsBehindTheSaveEffectDialog)
{
    Switch(true);
    SetEffectHotkey(kSinging, kCtrlShiftK);
    ClickEffect(kChatting);
    bool pressed = false;
    size_t packetsWhileOpen = 1;
    WhenShown<CDlgSaveEffect>([&](CDlgSaveEffect* dialog) {
        PressUnheldKey(XK_k, "ctrl+shift+k");
        pressed = true;
        packetsWhileOpen = PacketCount();
        m_app.ClickWidget(dialog->FindChildByName("btnCancel"));
    });
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6100)));
    ASSERT_TRUE(pressed);
    EXPECT_EQ(packetsWhileOpen, 0u);
    EXPECT_TRUE(m_app.FindById(6000 + kChatting)->IsChecked());

    Press("ctrl+shift+k");
    EXPECT_TRUE(EffectWritten(kSinging)) << "the hotkey did not come back after the dialog";
}

} // namespace
} // namespace vy::test
