#pragma once

#include "ui/toolkit/HostWnd.h"

#include <QPoint>

#include <optional>
#include <string>

namespace vy {

class CVYAudioProtocol;

// The device information popup ("LAYOUT:XML_DLGDEVICEINFO"): connection
// state, hardware and firmware versions, device type and the program's
// version. It closes as soon as it loses activation and tells the main window
// (WMU_APP_NOTIFY 7). It deletes itself when closed.
class CDlgDeviceInfo : public SHostWnd {
    Q_OBJECT
public:
    // Without a workspace the dialog shows the disconnected state.
    explicit CDlgDeviceInfo(CVYAudioProtocol* workspace, IMessageTarget* mainWnd);
    ~CDlgDeviceInfo() override;

    // Creates and shows the dialog, its top edge centred on `anchor` (screen
    // coordinates) or centred over the main window. False when it cannot be
    // made (the object is deleted then).
    bool Show(std::optional<QPoint> anchor);

protected:
    bool OnInitDialog() override;
    bool OnUiEvent(CUiEvent& event) override;
    void OnClose() override;
    bool event(QEvent* event) override;

private:
    CVYAudioProtocol* m_workspace;
    IMessageTarget* m_mainWnd;
    bool m_closing = false;
};

} // namespace vy
