// The effect menus in the whole program: effect hotkeys set and cleared
// through the hotkey dialog (with their conflicts), my-effect rename, copy to
// a device slot and delete, and the list rows' menu sending an effect file.
#include "base/HotkeyRegistrar.h"
#include "base/HotkeyText.h"
#include "store/SoundPadStore.h"
#include "tests/app/EffectFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/qt/WhenShown.h"
#include "ui/controls/InputDialogs.h"
#include "ui/toolkit/ItemView.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/Messages.h"

#include <QAction>
#include <QMenu>

namespace vy::test {
namespace {

constexpr int kFirstButton = 6000; // the effect button of global index g is 6000 + g
constexpr uint32_t kCtrlF9 = kHotkeyCtrl << 16 | 0x78;

class EffectMenusTest : public CEffectFixture {
protected:
    SWindow* Button(int g) { return m_app.FindById(kFirstButton + g); }
    // Opens the effect button's menu and chooses `command` in it.
    void Choose(int g, int command)
    {
        const int opened = m_app.MenusOpened();
        m_app.ChooseMenuItem(command);
        ASSERT_TRUE(CAppHarness::RightClick(Button(g)));
        ASSERT_EQ(m_app.MenusOpened(), opened + 1) << "no menu for " << g;
    }
    // A command as the menu sends it (the menus themselves are opened once
    // per test: one real popup is enough to show the way there).
    void Command(int g, int command)
    {
        Page().SetMenuEffect(g);
        m_app.MainDlg()->SendMessage(WM_COMMAND, static_cast<uintptr_t>(command), 0);
    }
    // The next text input dialog gets `text` and OK.
    void AnswerInput(const std::string& text)
    {
        WhenShown<SDlgInput>([text](SDlgInput* dialog) {
            dialog->FindChildByName("txt_input")->SetWindowText(text);
            dialog->FindChildByName("btnOK")->FireCommand();
        });
    }
};

TEST_F(EffectMenusTest, AnEffectHotkeyIsSetRefusedWhenTakenKeptOnCancelAndCleared)
{
    m_app.Client()->SetHotkeySwitch(1);
    EXPECT_EQ(Page().EffectMenuFor(4), "SMENU::menu_deviceEffect1");
    m_app.AnswerHotkeyDialog(kCtrlF9);
    Choose(4, effectcmd::kSetHotkey);
    ASSERT_TRUE(m_app.WaitFor([&] { return Workspace().Hotkeys().count(4) != 0; }));
    EXPECT_EQ(Workspace().Hotkeys().at(4), kCtrlF9);
    EXPECT_EQ(Button(4)->GetWindowText(), "电音(" + HotkeyText(kCtrlF9) + ")");
    EXPECT_EQ(Page().EffectMenuFor(4), "SMENU::menu_deviceEffect");

    // Keys a sound pad, the one-touch soundtrack or another effect holds.
    const uint32_t altF10 = kHotkeyAlt << 16 | 0x79;
    const uint32_t shiftF8 = kHotkeyShift << 16 | 0x77;
    m_app.Client()->SetOneTouchHotkey(1, altF10);
    ASSERT_TRUE(Workspace().SetEffectHotkey(2, shiftF8));
    const uint32_t padHotkey = m_app.Client()->GetSoundPadStore().GetFavoriteHotkey(0);
    ASSERT_NE(padHotkey, 0u);
    for (uint32_t taken : { padHotkey, altF10, shiftF8 }) {
        if (CTipWnd* tip = CTipWnd::Current())
            tip->hide();
        m_app.AnswerHotkeyDialog(taken);
        Command(4, effectcmd::kSetHotkey);
        EXPECT_TRUE(CTipWnd::Current() && CTipWnd::Current()->isVisible()) << taken;
        EXPECT_EQ(TipText(), "此热键已经被占用，设置热键失败！") << taken;
        EXPECT_EQ(Workspace().Hotkeys().at(4), kCtrlF9) << taken;
    }

    // Cancelling changes nothing, and every hotkey is registered again
    // (the offscreen platform has no hotkey backend: each registration is
    // tried and logged with its id).
    const std::map<int32_t, uint32_t> before = Workspace().Hotkeys();
    CLogCapture log;
    bool cancelled = false;
    WhenShown<SInputHotKeyDlg>([&](SInputHotKeyDlg* dialog) {
        cancelled = true;
        if (SWindow* cancel = dialog->FindChildByName("btnCancel"))
            cancel->FireCommand();
        else
            dialog->EndDialog(IDCANCEL);
    });
    Command(4, effectcmd::kSetHotkey);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(Workspace().Hotkeys(), before);
    for (const auto& [g, hotkey] : before)
        EXPECT_TRUE(log.Contains("(id " + std::to_string(g) + ") not registered")) << g;
    EXPECT_TRUE(log.Contains("(id " + std::to_string(kMainOneTouchId) + ") not registered"));
    EXPECT_TRUE(log.Contains(HotkeyText(padHotkey)));

    Command(4, effectcmd::kClearHotkey);
    EXPECT_EQ(Workspace().Hotkeys().count(4), 0u);
    EXPECT_EQ(Button(4)->GetWindowText(), "电音");
    EXPECT_EQ(Page().EffectMenuFor(4), "SMENU::menu_deviceEffect1");
}

TEST_F(EffectMenusTest, AMyEffectIsRenamedCopiedToTheCardAndDeleted)
{
    const int g = Workspace().DeviceEffectCount(); // my effect slot 0
    EXPECT_EQ(Page().EffectMenuFor(g), ""); // an empty slot has no menu
    ASSERT_TRUE(Workspace().SaveCurrentAs(0, 1, "我的一号"));
    Page().RefreshEffectNames();
    EXPECT_EQ(Button(g)->GetWindowText(), "我的一号");
    EXPECT_EQ(Page().EffectMenuFor(g), "SMENU::menu_myEffect1");
    SMenu menu;
    ASSERT_TRUE(menu.LoadMenu(Page().EffectMenuFor(g)));
    for (int command : { 90, 91, 92, 93, 100, 102, 103 })
        EXPECT_TRUE(menu.HasItem(command)) << command;

    // A name another effect has is refused; a new one is kept.
    AnswerInput("唱歌");
    Choose(g, effectcmd::kRename);
    EXPECT_EQ(TipText(), "修改名称失败，音效中已存在相同的名称！");
    EXPECT_EQ(Button(g)->GetWindowText(), "我的一号");
    AnswerInput("暖场");
    Command(g, effectcmd::kRename);
    EXPECT_EQ(TipText(), "修改名称成功！");
    EXPECT_EQ(Button(g)->GetWindowText(), "暖场");
    EXPECT_EQ(Workspace().MyEffects()[0].Name(), "暖场");

    // Copied into device slot 2 (0-based 1): a 0x96 series with the slot's effect number.
    const int32_t base = Workspace().MyEffects()[0].Value(0) & 0x0F;
    const std::string slotName = Button(Workspace().DefaultEffectCount() + 1)->GetWindowText();
    ClearPackets();
    Command(g, 91);
    ASSERT_TRUE(m_app.WaitFor([&] { return Items(0x96).count(0) != 0; }));
    EXPECT_EQ(Items(0x96)[0], (2 << 4) | base);
    EXPECT_EQ(TipText(), "已发送到设备！");
    const EffectRecord& slot = Workspace().Effects()[static_cast<size_t>(Workspace().DefaultEffectCount() + 1)];
    EXPECT_EQ(slot.Name(), slotName); // the slot keeps its name
    EXPECT_EQ(slot.Value(14), Workspace().MyEffects()[0].Value(14));

    // Command 94 does nothing; 95 names a slot the card does not have.
    ClearPackets();
    Command(g, 94);
    CAppHarness::Pump(200);
    EXPECT_EQ(PacketCount(), 0u);
    Command(g, 95);
    EXPECT_EQ(TipText(), "发送到设备失败！");
    CAppHarness::Pump(200);
    EXPECT_EQ(PacketCount(), 0u);
    // A built-in effect is no my-effect to copy.
    Command(1, 90);
    EXPECT_EQ(TipText(), "音效不存在！");

    // Deleting asks first.
    ASSERT_TRUE(Workspace().SetEffectHotkey(g, kCtrlF9));
    m_app.AnswerMessageBoxes(IDYES);
    Command(g, effectcmd::kDelete);
    EXPECT_EQ(m_app.LastMessageText(), "确定要删除该音效吗？");
    EXPECT_EQ(m_app.LastMessageCaption(), "提示");
    EXPECT_EQ(TipText(), "音效删除成功！");
    EXPECT_EQ(Button(g)->GetWindowText(), "自定义1");
    EXPECT_NE(Workspace().MyEffects()[0].empty, 0);
    EXPECT_EQ(Workspace().Hotkeys().count(g), 0u); // the empty slot holds no key
    EXPECT_EQ(Page().EffectMenuFor(g), "");
}

TEST_F(EffectMenusTest, ATreeRowsMenuSendsItsEffectFileAsTheChosenNumber)
{
    SItemView* tree = ShowEffectFileTree();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->RowCount(), 4);
    const uint64_t before = EffectFilesCompleted();
    m_app.ChooseMenuItem(effectcmd::kSendFile2);
    ASSERT_TRUE(CAppHarness::RightClick(tree->Row(3)->FindChildByName("txt_iterm_name")));
    EXPECT_EQ(m_app.MenusOpened(), 1);
    EXPECT_EQ(Page().MenuRecord().Name(), "复古电台");
    ASSERT_TRUE(m_app.WaitFor([&] { return EffectFilesCompleted() == before + 1; }, 20000));
    EXPECT_EQ(m_card->WithState([](const emu::SEmuState& s) { return s.lastEffectFile.number; }), 2);
    EXPECT_EQ(TipText(), "已发送到设备！");
    EXPECT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：复古电台");
}

// Every effect menu loads with the commands it stands for (and is kept as
// an image, with its submenus, when VY_SCREENSHOT_DIR names a folder).
TEST_F(EffectMenusTest, EveryEffectMenuOffersItsCommands)
{
    const struct {
        const char* resource;
        std::vector<int> commands;
    } menus[] = {
        { "SMENU::menu_deviceEffect", { 100, 101 } },
        { "SMENU::menu_deviceEffect1", { 100 } },
        { "SMENU::menu_myEffect", { 90, 91, 92, 93, 100, 101, 102, 103 } },
        { "SMENU::menu_myEffect1", { 90, 91, 92, 93, 100, 102, 103 } },
        { "smenu:menu_treeview_effect1", { 96, 97 } },
    };
    for (const auto& m : menus) {
        SMenu menu;
        ASSERT_TRUE(menu.LoadMenu(m.resource)) << m.resource;
        for (int command : { 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103 }) {
            const bool wanted = std::find(m.commands.begin(), m.commands.end(), command) != m.commands.end();
            EXPECT_EQ(menu.HasItem(command), wanted) << m.resource << " " << command;
            if (wanted) {
                EXPECT_FALSE(menu.ItemText(command).empty()) << m.resource << " " << command;
            }
        }
        const std::string name = std::string(m.resource).substr(std::string(m.resource).rfind(':') + 1);
        menu.Menu()->ensurePolished();
        menu.Menu()->adjustSize();
        SaveScreenshot(*menu.Menu(), name);
        for (QAction* action : menu.Menu()->actions())
            if (QMenu* sub = action->menu()) {
                sub->ensurePolished();
                sub->adjustSize();
                SaveScreenshot(*sub, name + "_sub");
            }
    }
}

} // namespace
} // namespace vy::test
