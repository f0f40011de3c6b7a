/*
 * Runs the program's hidden window, which owns the tray icon and the tray menu. OnInitDialog
 * creates the icon, and a timer keeps retrying until a tray exists. Tray clicks are turned into
 * WMU_TRAY_NOTIFY, which HandleMessage passes to OnTrayMouse: a left click shows or hides the main
 * window, and a right click opens the tray menu at the pointer. On Wayland the menu is attached to
 * the icon instead, and right clicks are then left to the desktop. Commands from either menu end
 * in OnCommand.
 */
#include "app/shell/MainHideWnd.h"

#include "app/shell/AppIcon.h"
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "app/shell/VYAudioApp.h"
#include "base/Log.h"
#include "platform/AutoRun.h"
#include "ui/toolkit/HostDialog.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/Tr.h"
#include "ui/toolkit/UiApp.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vy {
namespace {

bool IsWaylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

CMainHideWnd::CMainHideWnd()
    : SHostWnd("LAYOUT:XML_MAINHIDEWND")
{
}

// Hides the icon if OnInitDialog ever created it.
CMainHideWnd::~CMainHideWnd()
{
    if (m_tray)
        m_tray->hide();
}

bool CMainHideWnd::OnInitDialog()
{
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setIcon(AppIcon());
    // The tooltip text comes from the translation table under an empty context.
    m_tray->setToolTip(QString::fromStdString(CUiApp::Instance().Translate("", "PX40")));
    // Qt activations are turned into the same message with a mouse code in lParam. Right clicks
    // are dropped once the icon has its own menu, because the desktop already shows that menu.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            SendMessage(WMU_TRAY_NOTIFY, kTrayIconId, kTrayLButtonDown);
        else if (reason == QSystemTrayIcon::Context && !m_iconMenu)
            SendMessage(WMU_TRAY_NOTIFY, kTrayIconId, kTrayRButtonDown);
    });
    if (IsWaylandSession())
        GiveMenuToTrayIcon();
    // With no tray yet, m_trayAdded stays false and the retry timer keeps calling AddTrayIcon.
    if (!AddTrayIcon()) {
        VY_LOG("no system tray yet: trying again every %u ms", kTrayRetryMs);
        SetTimer(kTrayRetryTimerId, kTrayRetryMs);
    }
    return true;
}

bool CMainHideWnd::AddTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_tray->show();
    m_trayAdded = true;
    VY_LOG("tray icon added");
    return true;
}

void CMainHideWnd::OnTimer(uint32_t id)
{
    // The retry timer is handled here and not passed on; it is stopped only after a successful
    // add.
    if (id == kTrayRetryTimerId) {
        if (AddTrayIcon())
            KillTimer(kTrayRetryTimerId);
        return;
    }
    SHostWnd::OnTimer(id);
}

intptr_t CMainHideWnd::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // The icon id in wParam is not checked; only lParam's mouse code matters.
    if (msg == WMU_TRAY_NOTIFY) {
        OnTrayMouse(lParam);
        return 0;
    }
    // Only the show request is handled; other WMU_APP_NOTIFY codes go to the base class.
    if (msg == WMU_APP_NOTIFY && wParam == kAppNotifyShowMainWnd) {
        VY_LOG("another start of the program: showing the main window");
        ShowMainWindow();
        return 0;
    }
    return SHostWnd::HandleMessage(msg, wParam, lParam);
}

void CMainHideWnd::OnTrayMouse(intptr_t mouseMessage)
{
    if (mouseMessage == kTrayLButtonDown) {
        CCommonApp* client = CurrentClient();
        // The main window may not exist yet, for example when no client exists or it has no main
        // window handle; the click is then ignored.
        CMainDlg* main = client && client->GetMainHwnd() ? client->GetMainDlg() : nullptr;
        if (!main)
            return;
        // A hidden or minimised window is brought up, and a normally shown one is hidden, so each
        // click toggles it.
        if (!main->IsShownNormally())
            main->ShowNormal();
        else
            main->hide();
        return;
    }
    if (mouseMessage == kTrayRButtonDown) {
        SMenu menu;
        if (!menu.LoadMenu("smenu:menu_tray"))
            return;
        // The check mark is read from the autostart entry each time the menu opens.
        menu.CheckMenuItem(traycmd::kAutoRun, IsAutoRun(kAutoRunName));
        // m_openMenu points at this stack menu only while TrackPopupMenu runs. It is cleared
        // before the menu goes out of scope, so it never dangles.
        m_openMenu = &menu;
        const QPoint at = QCursor::pos();
        menu.TrackPopupMenu(0, at.x(), at.y(), this);
        m_openMenu = nullptr;
    }
}

void CMainHideWnd::GiveMenuToTrayIcon()
{
    // Repeated calls do nothing once an icon menu exists.
    if (!m_tray || m_iconMenu)
        return;
    auto menu = std::make_unique<SMenu>();
    // If loading fails, m_iconMenu stays null, so right clicks still take the popup path.
    if (!menu->LoadMenu("smenu:menu_tray"))
        return;
    // The lambdas keep this raw pointer; m_iconMenu owns the menu from the end of this method for
    // as long as the window lives.
    SMenu* items = menu.get();
    // The desktop opens it (through the tray's menu protocol): the check
    // follows the autostart entry each time, and a choice is a command here.
    connect(items->Menu(), &QMenu::aboutToShow, this,
        [items] { items->CheckMenuItem(traycmd::kAutoRun, IsAutoRun(kAutoRunName)); });
    connect(items->Menu(), &QMenu::triggered, this, [this, items](QAction* action) {
        const int id = action->data().toInt();
        // Actions whose data holds no id send no command.
        if (id != 0)
            SendMessage(WM_COMMAND, static_cast<uintptr_t>(id), 0);
        // The check is refreshed after the command, because the autostart entry may just have been
        // toggled.
        if (m_iconMenu.get() == items)
            items->CheckMenuItem(traycmd::kAutoRun, IsAutoRun(kAutoRunName));
    });
    items->CheckMenuItem(traycmd::kAutoRun, IsAutoRun(kAutoRunName));
    m_tray->setContextMenu(items->Menu());
    // m_iconMenu is set last, so every early return leaves it null.
    m_iconMenu = std::move(menu);
    VY_LOG("the tray menu is the tray icon's own");
}

void CMainHideWnd::ShowMainWindow()
{
    CCommonApp* client = CurrentClient();
    if (client && client->GetMainHwnd())
        client->GetMainDlg()->ShowNormal();
}

void CMainHideWnd::ToggleAutoRun()
{
    if (IsAutoRun(kAutoRunName))
        SetAutoRun(kAutoRunName, false, false);
    else
        SetAutoRun(kAutoRunName, true, true); // a start with the session waits in the tray
}

void CMainHideWnd::OnCommand(int id)
{
    switch (id) {
    case traycmd::kShow:
        ShowMainWindow();
        break;
    case traycmd::kAutoRun:
        ToggleAutoRun();
        break;
    case traycmd::kExit: {
        CCommonApp* client = CurrentClient();
        // Exit is refused while the client is busy; only the message box appears.
        if (client && client->IsBusy()) {
            SMessageBox(client->GetMainHwnd(), Tr("正在载入特效，暂时不能退出软件"), Tr("提示"), MB_OK);
            break;
        }
        // An open dialog is cancelled before the program ends.
        SHostDialog::EndModalDialogs(IDCANCEL);
        CVYAudioApp::PostQuit();
        break;
    }
    default:
        SHostWnd::OnCommand(id);
        break;
    }
}

void CMainHideWnd::OnDestroy()
{
    // Stopping the retry timer keeps it from adding an icon after destruction. Detaching the
    // context menu leaves m_iconMenu's ownership unchanged.
    KillTimer(kTrayRetryTimerId);
    if (m_tray) {
        m_tray->hide();
        m_tray->setContextMenu(nullptr);
    }
    m_trayAdded = false;
}

} // namespace vy
