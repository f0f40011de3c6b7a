#pragma once

namespace vy {

class CMainHideWnd;
class CUiApp;
class IAppClient;
class ICommDeviceMgmt;

// What the client (the device-specific application) may ask of the host.
// Slot order is fixed: destructor, OnClientExit, GetInstance,
// GetDeviceManager, ConnectDevice, GetHideWnd.
class IAppHost {
public:
    virtual ~IAppHost() = default;
    // The client's main window is being destroyed.
    virtual void OnClientExit() = 0;
    // The toolkit application (the module instance of this process).
    virtual CUiApp* GetInstance() = 0;
    virtual ICommDeviceMgmt* GetDeviceManager() = 0;
    // Opens the first present device of the current model with the client's
    // protocol: the open result, or the (zero or negative) device count.
    virtual int ConnectDevice(IAppClient* client) = 0;
    // The hidden application window; null outside Run.
    virtual CMainHideWnd* GetHideWnd() = 0;
};

} // namespace vy
