/*
 * Builds the device information popup over the protocol workspace, queries the card once while it
 * initialises, and reports its own closing to the main window. Show creates the window, sends
 * WM_INITDIALOG (which runs OnInitDialog) and then positions it. The dialog lives until OnClose,
 * where m_closing absorbs a second close arriving from the deactivation path.
 */
#include "app/shell/DlgDeviceInfo.h"

#include "app/shell/AccessibleNames.h"
#include "device/CommDeviceMgmt.h"
#include "protocol/CommandSet.h"
#include "protocol/ParamItems.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/toolkit/Messages.h"
#include "ui/toolkit/Tr.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vy {
namespace {

constexpr const char* kAppVersion = "1.0.0";
constexpr int kInfoAttempts = 3;
constexpr int kInfoTimeoutMs = 300;

} // namespace

CDlgDeviceInfo::CDlgDeviceInfo(CVYAudioProtocol* workspace, IMessageTarget* mainWnd)
    : SHostWnd("LAYOUT:XML_DLGDEVICEINFO")
    , m_workspace(workspace)
    , m_mainWnd(mainWnd)
{
    setWindowFlag(Qt::Popup, false);
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::FramelessWindowHint, true);
}

CDlgDeviceInfo::~CDlgDeviceInfo() = default;

bool CDlgDeviceInfo::Show(std::optional<QPoint> anchor)
{
    // On failure the half-made object schedules its own deletion, so the caller must not touch it
    // after a false return.
    if (!Create()) {
        deleteLater();
        return false;
    }
    // From here on the window owns its lifetime, and the caller keeps no pointer to it.
    SetAutoDelete(true);
    SendMessage(WM_INITDIALOG, 0, 0);
    auto* main = dynamic_cast<QWidget*>(m_mainWnd);
    if (anchor) {
        // Example: frame left 100, right 899, dialog width 300, anchor x 880 gives x = 730, which
        // is clamped to min(730, 900 - 300) = 600 and then max(100, 600) = 600, so the dialog's
        // right edge meets the frame's.
        int x = anchor->x() - width() / 2;
        // Under a button near the window's edge it would hang over the edge:
        // it stays within the window, still under the point.
        if (main && main->isVisible()) {
            const QRect frame = main->geometry();
            x = std::max(frame.left(), std::min(x, frame.right() + 1 - width()));
        }
        move(x, anchor->y());
    } else {
        CenterWindow(main);
    }
    show();
    raise();
    activateWindow();
    return true;
}

bool CDlgDeviceInfo::OnInitDialog()
{
    AssignAccessibleNames(this);
    SWindow* tip = FindChildByName("disconnenct_tipText");
    SWindow* device = FindChildByName("device_txt");
    SWindow* hardware = FindChildByName("hardware_txt");
    SWindow* firmware = FindChildByName("firmware_txt");
    SWindow* type = FindChildByName("device_type_txt");
    if (SWindow* version = FindChildByName("txt_version"))
        version->SetWindowText(kAppVersion);

    ICommDeviceMgmt* manager = m_workspace ? m_workspace->DeviceManager() : nullptr;
    // All three conditions are needed: a manager, the protocol's link and an open device.
    // Otherwise only the tip shows and no request is sent.
    const bool connected = manager && m_workspace->IsConnected() && manager->IsOpen();
    if (tip)
        tip->SetVisible(!connected);
    if (device)
        device->SetVisible(connected);
    if (!connected)
        return true;

    // The request is a zeroed 64-byte report with only the command byte set. The reply's fields
    // are read only when the exchange succeeds; otherwise the labels keep their layout text.
    uint8_t request[64] {};
    uint8_t reply[64] {};
    request[0] = cmd::kDeviceInfo;
    if (!manager->SendAndReceive(request, reply, kInfoAttempts, kInfoTimeoutMs))
        return true;
    if (hardware)
        hardware->SetWindowText(VersionText(reply[kInfoHardwareVersion]));
    if (firmware)
        firmware->SetWindowText(VersionText(reply[kInfoFirmwareVersion]));
    if (type)
        type->SetWindowText(Tr(DeviceTypeName(reply[kInfoDeviceType])));
    return true;
}

bool CDlgDeviceInfo::OnUiEvent(CUiEvent& event)
{
    if (event.Id() == EventCmd::kId) {
        if (event.NameFrom() == "btn_close") {
            OnClose();
            return true;
        }
        if (event.NameFrom() == "btn_upgrade")
            return true;
    }
    return SHostWnd::OnUiEvent(event);
}

void CDlgDeviceInfo::OnClose()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_mainWnd)
        m_mainWnd->PostMessage(WMU_APP_NOTIFY, kAppNotifyDeviceInfoClosed, 0);
    hide();
    DestroyWindow();
}

bool CDlgDeviceInfo::event(QEvent* e)
{
    // A click elsewhere takes the activation away: the popup closes.
    if (e->type() == QEvent::WindowDeactivate && isVisible() && !m_closing)
        PostMessage(WM_CLOSE, 0, 0);
    return SHostWnd::event(e);
}

} // namespace vy
