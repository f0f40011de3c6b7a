#pragma once

#include "ui/toolkit/HostWnd.h"

#include <memory>

class QSystemTrayIcon;

namespace vy {

class SMenu;

constexpr uint32_t kTrayIconId = 100;
constexpr uint32_t kTrayRetryTimerId = 10001;
constexpr uint32_t kTrayRetryMs = 500;
constexpr const char* kAutoRunName = "PX40";

// Commands of the tray menu ("smenu:menu_tray").
namespace traycmd {
constexpr int kShow = 7;
constexpr int kAutoRun = 8;
constexpr int kExit = 10;
} // namespace traycmd

// Tray mouse messages carried in lParam of WMU_TRAY_NOTIFY.
constexpr intptr_t kTrayLButtonDown = 0x0201;
constexpr intptr_t kTrayRButtonDown = 0x0204;

// The hidden application window ("LAYOUT:XML_MAINHIDEWND", title
// "VYMainHideWindow") with the tray icon and its menu. Show requests of a
// second instance (WMU_APP_NOTIFY 5) arrive here.
class CMainHideWnd : public SHostWnd {
    Q_OBJECT
public:
    CMainHideWnd();
    ~CMainHideWnd() override;

    bool IsTrayIconAdded() const { return m_trayAdded; }
    QSystemTrayIcon* TrayIcon() const { return m_tray.get(); }
    // The tray menu while it is open (tests answer it), else null.
    SMenu* OpenTrayMenu() const { return m_openMenu; }
    // Makes the tray menu the icon's own context menu, which the desktop
    // shows beside the icon itself. Done at start on Wayland, where a
    // program cannot place a popup at the pointer.
    void GiveMenuToTrayIcon();
    // The icon's own menu after GiveMenuToTrayIcon, else null.
    SMenu* IconMenu() const { return m_iconMenu.get(); }
    // Brings the main window up, as a second start of the program does.
    void ShowMainWindow();
    // The "start with system" item of the tray and the main menu: switches
    // the autostart entry (which starts the program in the tray) on or off.
    static void ToggleAutoRun();

protected:
    bool OnInitDialog() override;
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    void OnTimer(uint32_t id) override;
    void OnCommand(int id) override;
    void OnDestroy() override;

private:
    bool AddTrayIcon();
    void OnTrayMouse(intptr_t mouseMessage);

    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_trayAdded = false;
    SMenu* m_openMenu = nullptr;
    std::unique_ptr<SMenu> m_iconMenu;
};

} // namespace vy
