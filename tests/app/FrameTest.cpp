// The frame as a user drives it: the tray, the device information dialog and
// the one-touch soundtrack hotkey.
#include "app/shell/CommonApp.h"
#include "app/shell/DlgDeviceInfo.h"
#include "app/shell/MainDlg.h"
#include "app/shell/MainHideWnd.h"
#include "app/shell/VYAudioApp.h"
#include "base/HotkeyRegistrar.h"
#include "base/PrivateProfile.h"
#include "platform/AutoRun.h"
#include "platform/GlobalHotkeys.h"
#include "protocol/CommandSet.h"
#include "protocol/VYAudioProtocol.h"
#include "store/SoundPadStore.h"
#include "tests/app/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppHarness.h"
#include "ui/controls/TipWnd.h"
#include "ui/toolkit/UiApp.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

namespace vy::test {
namespace {

// Records what reaches a host window (the main window's notices).
class MessageRecorder : public IMessageFilter {
public:
    explicit MessageRecorder(SHostWnd* target)
        : m_target(target)
    {
        CUiApp::Instance().AddMessageFilter(this);
    }
    ~MessageRecorder() override { CUiApp::Instance().RemoveMessageFilter(this); }
    bool PreTranslateMessage(SHostWnd* target, uint32_t msg, uintptr_t wParam, intptr_t) override
    {
        if (target == m_target && msg == WMU_APP_NOTIFY)
            codes.push_back(wParam);
        return false;
    }
    std::vector<uintptr_t> codes;

private:
    SHostWnd* m_target;
};

std::string TipShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* tip = qobject_cast<CTipWnd*>(widget); tip && tip->isVisible())
            return tip->TipText();
    }
    return {};
}

TEST(Tray, ExitIsRefusedWhileBusyAndQuitsAfterwards)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    app.AnswerMessageBoxes(IDOK);
    app.Client()->SetBusy(1);
    app.HideWnd()->SendMessage(WM_COMMAND, traycmd::kExit, 0);
    EXPECT_EQ(app.MessageBoxCount(), 1);
    EXPECT_EQ(app.LastMessageText(), "正在载入特效，暂时不能退出软件");
    EXPECT_EQ(app.LastMessageCaption(), "提示");
    EXPECT_FALSE(app.QuitRequested());

    app.Client()->SetBusy(0);
    app.HideWnd()->SendMessage(WM_COMMAND, traycmd::kExit, 0);
    EXPECT_TRUE(app.QuitRequested());
    EXPECT_EQ(app.MessageBoxCount(), 1);
}

TEST(Tray, LeftClickTogglesTheMainWindowAndTheMenuFollowsAutostart)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    CMainDlg* main = app.MainDlg();
    ASSERT_TRUE(main->isVisible());
    app.HideWnd()->SendMessage(WMU_TRAY_NOTIFY, kTrayIconId, kTrayLButtonDown);
    EXPECT_FALSE(main->isVisible());
    app.HideWnd()->SendMessage(WMU_TRAY_NOTIFY, kTrayIconId, kTrayLButtonDown);
    EXPECT_TRUE(main->isVisible());

    // "Start with system": the check mark is the autostart entry's state.
    ASSERT_FALSE(IsAutoRun(kAutoRunName));
    app.ChooseMenuItem(traycmd::kAutoRun);
    app.HideWnd()->SendMessage(WMU_TRAY_NOTIFY, kTrayIconId, kTrayRButtonDown);
    EXPECT_EQ(app.MenusOpened(), 1);
    EXPECT_EQ(app.LastMenuCheck(traycmd::kAutoRun), false);
    EXPECT_TRUE(IsAutoRun(kAutoRunName));

    app.ChooseMenuItem(0);
    app.HideWnd()->SendMessage(WMU_TRAY_NOTIFY, kTrayIconId, kTrayRButtonDown);
    EXPECT_EQ(app.MenusOpened(), 2);
    EXPECT_EQ(app.LastMenuCheck(traycmd::kAutoRun), true);

    // A second instance's show request shows a hidden window.
    main->hide();
    app.HideWnd()->SendMessage(WMU_APP_NOTIFY, 5, 0);
    EXPECT_TRUE(main->isVisible());
}

TEST(DeviceInfoDialog, ShowsTheCardsVersionsAndClosesOnDeactivation)
{
    CAppHarness app;
    emu::CEmuServer& card = app.StartEmulator();
    card.WithState([](emu::SEmuState& s) {
        s.hardwareVersion = 12;
        s.firmwareVersion = 23;
        s.deviceType = 9;
        return 0;
    });
    ASSERT_EQ(app.Start(), 0);
    ASSERT_TRUE(app.IsDeviceOpen());
    MessageRecorder notices(app.MainDlg());

    QPointer<CDlgDeviceInfo> dialog = new CDlgDeviceInfo(app.Client()->GetProtocol(), app.MainDlg());
    ASSERT_TRUE(dialog->Show(QPoint(400, 300)));
    EXPECT_EQ(dialog->x() + dialog->width() / 2, 400);
    EXPECT_EQ(dialog->y(), 300);
    EXPECT_TRUE(dialog->FindChildByName("device_txt")->IsVisibleSelf());
    EXPECT_FALSE(dialog->FindChildByName("disconnenct_tipText")->IsVisibleSelf());
    EXPECT_EQ(dialog->FindChildByName("hardware_txt")->GetWindowText(), "V1.2");
    EXPECT_EQ(dialog->FindChildByName("firmware_txt")->GetWindowText(), "V2.3");
    EXPECT_EQ(dialog->FindChildByName("device_type_txt")->GetWindowText(), "其他");
    EXPECT_EQ(dialog->FindChildByName("txt_version")->GetWindowText(), "1.0.0");

    // Another window takes the activation: the dialog goes and says so.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(dialog, &deactivate);
    EXPECT_TRUE(app.WaitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(app.WaitFor([&] { return !notices.codes.empty(); }));
    EXPECT_EQ(notices.codes, std::vector<uintptr_t> { 7 });
}

TEST(DeviceInfoDialog, WithoutADeviceShowsTheTipAndAsksNothing)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    emu::CEmuServer& card = app.StartEmulator();
    ASSERT_TRUE(app.WaitFor([&] { return app.IsDeviceOpen(); }));
    app.StopEmulator();
    ASSERT_TRUE(app.WaitFor([&] { return !app.IsDeviceOpen(); }));
    (void)card;

    QPointer<CDlgDeviceInfo> dialog = new CDlgDeviceInfo(app.Client()->GetProtocol(), app.MainDlg());
    ASSERT_TRUE(dialog->Show(std::nullopt));
    EXPECT_TRUE(dialog->FindChildByName("disconnenct_tipText")->IsVisibleSelf());
    EXPECT_FALSE(dialog->FindChildByName("device_txt")->IsVisibleSelf());
    EXPECT_EQ(dialog->FindChildByName("hardware_txt")->GetWindowText(), "--");
    dialog->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_TRUE(app.WaitFor([&] { return dialog.isNull(); }));
}

TEST(OneTouchHotkey, SetRefusedOnConflictAndCleared)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    SWindow* oneTouch = app.FindById(kMainOneTouchId);
    ASSERT_NE(oneTouch, nullptr);
    EXPECT_EQ(oneTouch->GetWindowText(), "一键原声");

    // A key a sound pad already uses is refused with the tip.
    const std::vector<SoundItem>& pads = app.Client()->GetSoundPadStore().GetFavorites();
    ASSERT_FALSE(pads.empty());
    ASSERT_NE(pads[0].hotkey, 0u);
    app.AnswerHotkeyDialog(pads[0].hotkey);
    app.MainDlg()->SendMessage(WM_COMMAND, maincmd::kSetOneTouch, 0);
    EXPECT_EQ(TipShown(), "此热键已经被占用，设置热键失败！");
    EXPECT_FALSE(app.Client()->IsOneTouchHotkeySet());
    EXPECT_EQ(oneTouch->GetWindowText(), "一键原声");

    // A free key (Ctrl+F9) is stored with its text while the switch is off.
    const uint32_t ctrlF9 = MakeHotkey(kHotkeyCtrl, 0x78);
    app.AnswerHotkeyDialog(ctrlF9);
    app.MainDlg()->SendMessage(WM_COMMAND, maincmd::kSetOneTouch, 0);
    EXPECT_TRUE(app.Client()->IsOneTouchHotkeySet());
    EXPECT_EQ(app.Client()->OneTouchHotkey(), ctrlF9);
    EXPECT_EQ(CPrivateProfile::GetInt(app.SettingsPath(), "HotKey", "OneTouchSoundTrack", 0), static_cast<int>(ctrlF9));
    const std::string text = CPrivateProfile::GetString(app.SettingsPath(), "HotKey", "OneTouchSoundTrackTxt");
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(oneTouch->GetWindowText(), "一键原声(" + text + ")");

    app.MainDlg()->SendMessage(WM_COMMAND, maincmd::kClearOneTouch, 0);
    EXPECT_FALSE(app.Client()->IsOneTouchHotkeySet());
    EXPECT_EQ(CPrivateProfile::GetString(app.SettingsPath(), "HotKey", "OneTouchSoundTrack"), "0");
    EXPECT_EQ(CPrivateProfile::GetString(app.SettingsPath(), "HotKey", "OneTouchSoundTrackTxt", "x"), "");
    EXPECT_EQ(oneTouch->GetWindowText(), "一键原声");
}

TEST(OneTouchHotkey, StoredKeyShowsInTheCaptionAtStart)
{
    CAppHarness app;
    const std::string settings = app.SettingsPath();
    CPrivateProfile::WriteInt(
        settings, "HotKey", "OneTouchSoundTrack", static_cast<long>(MakeHotkey(kHotkeyAlt, 0x4F)));
    CPrivateProfile::WriteString(settings, "HotKey", "OneTouchSoundTrackTxt", "Alt+O");
    ASSERT_EQ(app.Start(), 0);
    EXPECT_EQ(app.FindById(kMainOneTouchId)->GetWindowText(), "一键原声(Alt+O)");
    EXPECT_TRUE(app.Client()->IsOneTouchHotkeySet());
    EXPECT_FALSE(app.Client()->IsHotkeySwitchOn());
}

TEST(MainWindow, HotkeySwitchIsStoredAndTopmostEnds)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    CMainDlg* main = app.MainDlg();
    EXPECT_TRUE(main->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(main->HasTimer(kTopmostTimerId));
    EXPECT_TRUE(app.WaitFor([&] { return !(main->windowFlags() & Qt::WindowStaysOnTopHint); }, 3000));
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->windowHandle()->flags() & Qt::WindowStaysOnTopHint);

    SWindow* hotkeySwitch = app.Find("chk_hotkey_switch");
    ASSERT_NE(hotkeySwitch, nullptr);
    // Found by its layout name and described for screen readers.
    EXPECT_EQ(hotkeySwitch->objectName(), "chk_hotkey_switch");
    EXPECT_EQ(hotkeySwitch->accessibleName(), "全局热键开关");
    EXPECT_EQ(app.Find("btn_close")->accessibleName(), "关闭");
    EXPECT_EQ(app.Find("btn_menu")->GetToolTipText(), "主菜单");
    EXPECT_FALSE(hotkeySwitch->IsChecked());
    ASSERT_TRUE(app.Click("chk_hotkey_switch"));
    EXPECT_TRUE(hotkeySwitch->IsChecked());
    EXPECT_TRUE(app.Client()->IsHotkeySwitchOn());
    EXPECT_EQ(CPrivateProfile::GetInt(app.SettingsPath(), "HotKey", "EnableHoey", -1), 1);
    ASSERT_TRUE(app.Click("chk_hotkey_switch"));
    EXPECT_EQ(CPrivateProfile::GetInt(app.SettingsPath(), "HotKey", "EnableHoey", -1), 0);
}

// Where nothing can deliver global hotkeys (no desktop session here), the
// switch says so when it is turned on, once per start; a start with the
// switch on says so as the window comes up.
TEST(MainWindow, HotkeySwitchSaysWhenTheDesktopHasNoHotkeys)
{
    const std::string told = "当前桌面不支持全局热键，热键不会生效。";
    {
        CAppHarness app;
        ASSERT_EQ(app.Start(), 0);
        ASSERT_EQ(app.Host()->GlobalHotkeys()->BackendName(), "none");
        app.Pump(100);
        EXPECT_EQ(TipShown(), "");
        ASSERT_TRUE(app.Click("chk_hotkey_switch"));
        ASSERT_TRUE(app.Client()->IsHotkeySwitchOn());
        ASSERT_EQ(TipShown(), told);
        SaveScreenshot(*CTipWnd::Current(), "tip_no_hotkeys");
        CTipWnd::Current()->hide();
        ASSERT_TRUE(app.Click("chk_hotkey_switch"));
        ASSERT_TRUE(app.Click("chk_hotkey_switch"));
        ASSERT_TRUE(app.Client()->IsHotkeySwitchOn());
        EXPECT_EQ(TipShown(), "") << "told twice in one start";
    }
    CAppHarness app;
    ASSERT_TRUE(CPrivateProfile::WriteInt(app.SettingsPath(), "HotKey", "EnableHoey", 1));
    ASSERT_EQ(app.Start(), 0);
    EXPECT_TRUE(app.WaitFor([&] { return TipShown() == told; }));
}

} // namespace
} // namespace vy::test

namespace vy::test {
namespace {

TEST(MainWindow, DeviceInformationCommandComposesTheThreeLines)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    app.AnswerMessageBoxes(IDOK);
    app.MainDlg()->SendMessage(WM_COMMAND, maincmd::kDeviceInfo, 0);
    EXPECT_EQ(app.LastMessageText(), "未连接设备！");
    EXPECT_EQ(app.LastMessageCaption(), "提示");

    app.StartEmulator();
    ASSERT_TRUE(app.WaitFor([&] { return app.IsDeviceOpen(); }));
    app.MainDlg()->SendMessage(WM_COMMAND, maincmd::kDeviceInfo, 0);
    EXPECT_EQ(app.MessageBoxCount(), 2);
    EXPECT_EQ(app.LastMessageText(), "硬件版本：V1.0\n固件版本：V1.2\n设备类型：声卡\n");
}

} // namespace
} // namespace vy::test

namespace vy::test {
namespace {

// The end of the start-up topmost time leaves a menu the user opened open.
TEST(MainWindow, TopmostEndKeepsAnOpenMenu)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    CMainDlg* main = app.MainDlg();
    QMenu menu(main);
    menu.addAction(QStringLiteral("item"));
    menu.popup(main->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(menu.isVisible());
    main->SendMessage(WM_TIMER, kTopmostTimerId, 0);
    EXPECT_FALSE(main->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(menu.isVisible());
    menu.close();
}

TEST(MainWindow, StaysTopmostWhenTheSettingAsks)
{
    CAppHarness app;
    CPrivateProfile::WriteInt(app.SettingsPath(), "Settings", "MainWinTopmost", 1);
    ASSERT_EQ(app.Start(), 0);
    CMainDlg* main = app.MainDlg();
    EXPECT_TRUE(main->windowFlags() & Qt::WindowStaysOnTopHint);
    // No timer takes the state away.
    EXPECT_FALSE(main->HasTimer(kTopmostTimerId));
}

// Damaged files found at start are kept beside new ones and the user is told
// once, on the window; what interrupted writes left behind is gone.
TEST(MainWindow, DamagedFilesAreKeptAsBakAndTheUserIsTold)
{
    CAppHarness app;
    const std::string data = app.UserDataFolder() + "/data";
    std::string oversized = "[Device]\ncurrent=PX40\n";
    oversized.resize(5 * 1024 * 1024, 'x'); // far beyond any settings file
    std::string random(20000, '\0');
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) % 251);
    const std::string leftFirstStart = "\xFF\xFE"; // what an older first start left when stopped half-way
    WriteFileBytes(app.DeviceCfgPath(), oversized);
    WriteFileBytes(app.SettingsPath(), random);
    WriteFileBytes(data + "/mood.db", leftFirstStart);
    const std::string stale[] = { data + "/mood.db.Ab12Cd", data + "/res/data.db.x9Y8z7",
        app.UserDataFolder() + "/CloudSound/.welcome.mp3.part-a1B2c3" };
    for (const std::string& file : stale) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        WriteFileBytes(file, std::string(100000, 'd'));
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }

    ASSERT_EQ(app.Start(), 0);
    ASSERT_TRUE(app.WaitFor([] { return !TipShown().empty(); }));
    const std::string told = TipShown();
    SaveScreenshot(*CTipWnd::Current(), "tip_damaged_files");
    for (const char* name : { "device.cfg.bak", "data.db.bak", "mood.db.bak" })
        EXPECT_NE(told.find(name), std::string::npos) << name << " not in: " << told;

    // Every damaged byte kept; the new files are small and well-formed.
    EXPECT_TRUE(ReadFileBytes(app.DeviceCfgPath() + ".bak") == oversized);
    EXPECT_TRUE(ReadFileBytes(app.SettingsPath() + ".bak") == random);
    EXPECT_EQ(ReadFileBytes(data + "/mood.db.bak"), leftFirstStart);
    EXPECT_LT(std::filesystem::file_size(app.DeviceCfgPath()), 1000u);
    EXPECT_EQ(CPrivateProfile::GetString(app.DeviceCfgPath(), "Device", "current"), "PX40");
    EXPECT_EQ(CPrivateProfile::Inspect(app.SettingsPath()), ProfileFileState::kFine);
    const CSoundPadStore& pads = app.Client()->GetSoundPadStore();
    ASSERT_EQ(pads.GetFavorites().size(), 9u);
    EXPECT_EQ(pads.GetFavoriteHotkey(7), 0x68u); // Num 8
    for (const std::string& file : stale)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;

    // The next start finds nothing to tell.
    if (CTipWnd* tip = CTipWnd::Current())
        tip->hide();
    app.Stop();
    ASSERT_EQ(app.Start(), 0);
    app.Pump(200);
    EXPECT_EQ(TipShown(), "");
    EXPECT_FALSE(std::filesystem::exists(data + "/mood.db.bak.2"));
}

} // namespace
} // namespace vy::test
