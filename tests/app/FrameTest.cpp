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
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/UiApp.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <sys/resource.h>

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

// A card that reports these versions (tenths) and device type.
void PlugInCard(CAppHarness& app, int hardwareVersion, int firmwareVersion, int deviceType)
{
    app.StartEmulator().WithState([&](emu::SEmuState& s) {
        s.hardwareVersion = hardwareVersion;
        s.firmwareVersion = firmwareVersion;
        s.deviceType = deviceType;
        return 0;
    });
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

// On Wayland the desktop shows the tray icon's own menu beside the icon (the
// program cannot place a popup there): the icon carries the tray menu, its
// check follows the autostart entry, its items work, and the icon's context
// activation opens no second menu of the program's own.
TEST(Tray, TheIconsOwnMenuFollowsAutostartAndRunsItsItems)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    CMainHideWnd* tray = app.HideWnd();
    // The offscreen platform is no Wayland session: the X11 way stays.
    ASSERT_EQ(tray->TrayIcon()->contextMenu(), nullptr);
    tray->GiveMenuToTrayIcon();
    QMenu* menu = tray->TrayIcon()->contextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu, tray->IconMenu()->Menu());
    EXPECT_TRUE(tray->IconMenu()->HasItem(traycmd::kShow));
    EXPECT_TRUE(tray->IconMenu()->HasItem(traycmd::kExit));

    // Opened by the desktop and an item chosen, as a user does.
    ASSERT_FALSE(IsAutoRun(kAutoRunName));
    app.ChooseMenuItem(traycmd::kAutoRun);
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(app.WaitFor([] { return IsAutoRun(kAutoRunName); }));
    EXPECT_EQ(app.LastMenuCheck(traycmd::kAutoRun), false);

    CMainDlg* main = app.MainDlg();
    main->hide();
    app.ChooseMenuItem(traycmd::kShow);
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(app.WaitFor([&] { return main->isVisible(); }));
    EXPECT_EQ(app.LastMenuCheck(traycmd::kAutoRun), true);

    // The entry removed behind the program's back: the next opening shows it.
    SetAutoRun(kAutoRunName, false, false);
    app.ChooseMenuItem(0);
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(app.WaitFor([&] { return !menu->isVisible() && app.LastMenuCheck(traycmd::kAutoRun) == false; }));

    const int opened = app.MenusOpened();
    app.ChooseMenuItem(0);
    emit tray->TrayIcon()->activated(QSystemTrayIcon::Context);
    app.Pump(100);
    EXPECT_EQ(app.MenusOpened(), opened);
    EXPECT_EQ(tray->OpenTrayMenu(), nullptr);
}

// A package upgrade renames a new file over the running program: the menu
// still shows the autostart entry as this program's, and switching it off and
// on again writes the same entry (no " (deleted)" in its Exec line).
TEST(Tray, AutostartStaysCheckedAfterTheProgramFileIsReplaced)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    app.ChooseMenuItem(traycmd::kAutoRun);
    app.HideWnd()->SendMessage(WMU_TRAY_NOTIFY, kTrayIconId, kTrayRButtonDown);
    ASSERT_TRUE(IsAutoRun(kAutoRunName));
    const std::string entryPath = app.AutostartFolder() + "/" + kAutoRunName + ".desktop";
    const std::string entry = ReadFileBytes(entryPath);
    ASSERT_NE(entry.find("Exec="), std::string::npos) << entry;

    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string upgrade = self.string() + ".upgrade";
    std::filesystem::copy_file(self, upgrade, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(upgrade, self);
    ASSERT_NE(std::filesystem::read_symlink("/proc/self/exe").string().find(" (deleted)"), std::string::npos);

    app.ChooseMenuItem(0);
    app.HideWnd()->SendMessage(WMU_TRAY_NOTIFY, kTrayIconId, kTrayRButtonDown);
    EXPECT_EQ(app.LastMenuCheck(traycmd::kAutoRun), true);
    app.ChooseMenuItem(traycmd::kAutoRun);
    app.HideWnd()->SendMessage(WMU_TRAY_NOTIFY, kTrayIconId, kTrayRButtonDown);
    EXPECT_FALSE(IsAutoRun(kAutoRunName));
    app.ChooseMenuItem(traycmd::kAutoRun);
    app.HideWnd()->SendMessage(WMU_TRAY_NOTIFY, kTrayIconId, kTrayRButtonDown);
    EXPECT_TRUE(IsAutoRun(kAutoRunName));
    EXPECT_EQ(ReadFileBytes(entryPath), entry);
}

// Where the desktop has no tray, the main menu (≡) switches autostart too;
// the entry starts the program in the tray.
TEST(MainWindow, TheMainMenuSwitchesAutostart)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    ASSERT_FALSE(IsAutoRun(kAutoRunName));
    app.ChooseMenuItem(maincmd::kAutoRun);
    ASSERT_TRUE(app.Click("btn_menu"));
    EXPECT_EQ(app.LastMenuCheck(maincmd::kAutoRun), false);
    EXPECT_TRUE(IsAutoRun(kAutoRunName));
    const std::string entry = ReadFileBytes(app.AutostartFolder() + "/" + kAutoRunName + ".desktop");
    EXPECT_NE(entry.find("\" -hide\n"), std::string::npos) << entry;

    app.ChooseMenuItem(maincmd::kAutoRun);
    ASSERT_TRUE(app.Click("btn_menu"));
    EXPECT_EQ(app.LastMenuCheck(maincmd::kAutoRun), true);
    EXPECT_FALSE(IsAutoRun(kAutoRunName));
}

// 使用手册 without an installed manual says where to look instead of doing nothing.
TEST(MainWindow, UserManualWithoutAManualSaysSo)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    app.Pump(100);
    ASSERT_EQ(TipShown(), "");
    app.ChooseMenuItem(maincmd::kUserManual);
    ASSERT_TRUE(app.Click("btn_menu"));
    ASSERT_TRUE(app.WaitFor([] { return !TipShown().empty(); }));
    EXPECT_NE(TipShown().find("未安装使用手册"), std::string::npos) << TipShown();
    EXPECT_NE(TipShown().find("vyaudio --help"), std::string::npos) << TipShown();
}

TEST(DeviceInfoDialog, ShowsTheCardsVersionsAndClosesOnDeactivation)
{
    CAppHarness app;
    PlugInCard(app, 12, 23, 9);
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

CDlgDeviceInfo* OpenDeviceInfo()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CDlgDeviceInfo*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The main window with the popup drawn where each stands on the screen.
void SaveWithPopup(CMainDlg& main, QWidget& popup, const std::string& name)
{
    const QRect both = main.geometry().united(popup.geometry());
    QImage picture(both.size(), QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    painter.drawPixmap(main.pos() - both.topLeft(), main.grab());
    painter.drawPixmap(popup.pos() - both.topLeft(), popup.grab());
    painter.end();
    if (const char* dir = std::getenv("VY_SCREENSHOT_DIR"); dir && *dir)
        picture.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"), "PNG");
}

// 设备信息 on the effect page and the main menu's item both open the popup;
// the page's button hangs it under the button and dims the window behind it.
TEST(MainWindow, DeviceInformationOpensThePopupFromTheButtonAndTheMenu)
{
    CAppHarness app;
    PlugInCard(app, 31, 45, 1);
    ASSERT_EQ(app.Start(), 0);
    ASSERT_TRUE(app.IsDeviceOpen());
    app.AnswerMessageBoxes(IDOK);
    CMainDlg* main = app.MainDlg();
    SWindow* cover = app.Find("main_popup_cover_wnd");
    ASSERT_NE(cover, nullptr);
    EXPECT_FALSE(cover->IsVisibleSelf());

    SWindow* button = app.Find("btn_setting");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(app.Click("btn_setting"));
    ASSERT_TRUE(app.WaitFor([] { return OpenDeviceInfo() != nullptr; }));
    QPointer<CDlgDeviceInfo> dialog = OpenDeviceInfo();
    // Hanging from the point under the button, inside the window.
    const QPoint anchor = button->mapToGlobal(QPoint(30, 25));
    EXPECT_EQ(dialog->y(), anchor.y());
    EXPECT_TRUE(dialog->geometry().contains(anchor)) << dialog->x() << " " << anchor.x();
    EXPECT_LE(dialog->geometry().right(), main->geometry().right());
    EXPECT_TRUE(cover->IsVisibleSelf());
    EXPECT_EQ(dialog->FindChildByName("hardware_txt")->GetWindowText(), "V3.1");
    EXPECT_EQ(dialog->FindChildByName("firmware_txt")->GetWindowText(), "V4.5");
    EXPECT_EQ(dialog->FindChildByName("device_type_txt")->GetWindowText(), "声卡");
    app.Pump(30);
    ASSERT_FALSE(dialog.isNull());
    SaveWithPopup(*main, *dialog, "device_info_from_button");
    EXPECT_EQ(app.MessageBoxCount(), 0);

    // The user goes back to the main window: the popup and the cover go.
    main->activateWindow();
    ASSERT_TRUE(app.WaitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(app.WaitFor([&] { return !cover->IsVisibleSelf(); }));

    // The main menu's item: centred over the window, no message box.
    app.ChooseMenuItem(maincmd::kDeviceInfo);
    ASSERT_TRUE(app.Click("btn_menu"));
    ASSERT_TRUE(app.WaitFor([] { return OpenDeviceInfo() != nullptr; }));
    dialog = OpenDeviceInfo();
    EXPECT_LE((dialog->geometry().center() - main->geometry().center()).manhattanLength(), 2);
    EXPECT_EQ(dialog->FindChildByName("hardware_txt")->GetWindowText(), "V3.1");
    EXPECT_EQ(app.MessageBoxCount(), 0);
    dialog->SendMessage(WM_CLOSE, 0, 0);
    ASSERT_TRUE(app.WaitFor([&] { return dialog.isNull(); }));

    // Without a card the popup says so instead of a message box.
    app.StopEmulator();
    ASSERT_TRUE(app.WaitFor([&] { return !app.IsDeviceOpen(); }));
    app.ChooseMenuItem(maincmd::kDeviceInfo);
    ASSERT_TRUE(app.Click("btn_menu"));
    ASSERT_TRUE(app.WaitFor([] { return OpenDeviceInfo() != nullptr; }));
    dialog = OpenDeviceInfo();
    EXPECT_TRUE(dialog->FindChildByName("disconnenct_tipText")->IsVisibleSelf());
    SaveWithPopup(*main, *dialog, "device_info_not_connected");
    EXPECT_EQ(app.MessageBoxCount(), 0);
    dialog->SendMessage(WM_CLOSE, 0, 0);
    ASSERT_TRUE(app.WaitFor([&] { return dialog.isNull(); }));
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

// While it lives no file of this process grows beyond `bytes`: writes fail as
// on a full disk (the signal such a write raises is ignored meanwhile).
class CFullDisk {
public:
    explicit CFullDisk(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = m_saved;
        full.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
    ~CFullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedSignal);
    }
    CFullDisk(const CFullDisk&) = delete;
    CFullDisk& operator=(const CFullDisk&) = delete;

private:
    rlimit m_saved {};
    void (*m_savedSignal)(int) = nullptr;
};

// A change of a setting that cannot be written is told once per start, on
// the window, naming the file; the setting on disk stays as it was.
TEST(MainWindow, ASettingsWriteThatFailsIsToldOnceNamingTheFile)
{
    CAppHarness app;
    ASSERT_TRUE(CPrivateProfile::WriteInt(app.SettingsPath(), "HotKey", "EnableHoey", 1));
    ASSERT_EQ(app.Start(), 0);
    // The start's own tip (no hotkeys on this desktop) first.
    ASSERT_TRUE(app.WaitFor([] { return !TipShown().empty(); }));
    CTipWnd::Current()->hide();
    ASSERT_GT(std::filesystem::file_size(app.SettingsPath()), 16u);

    {
        CFullDisk full(16);
        ASSERT_TRUE(app.Click("chk_hotkey_switch"));
    }
    ASSERT_FALSE(app.Client()->IsHotkeySwitchOn());
    ASSERT_TRUE(app.WaitFor([] { return !TipShown().empty(); }));
    const std::string told = TipShown();
    EXPECT_NE(told.find(app.SettingsPath()), std::string::npos) << told;
    EXPECT_NE(told.find("设置未能保存"), std::string::npos) << told;
    SaveScreenshot(*CTipWnd::Current(), "tip_settings_not_written");
    CTipWnd::Current()->hide();
    EXPECT_EQ(CPrivateProfile::GetInt(app.SettingsPath(), "HotKey", "EnableHoey", -1), 1);

    // The next failure in this start is not told again.
    {
        CFullDisk full(16);
        ASSERT_TRUE(app.Click("chk_hotkey_switch"));
        ASSERT_TRUE(app.Click("chk_hotkey_switch"));
    }
    app.Pump(200);
    EXPECT_EQ(TipShown(), "");
}

} // namespace
} // namespace vy::test
