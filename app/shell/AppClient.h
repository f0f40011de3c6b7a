#pragma once

#include "app/shell/DeviceDesc.h"

#include <string>

namespace vy {

class CUiApp;
class CVYAudioProtocol;
class SHostWnd;

// The device-specific application as the host sees it. Slot order is fixed:
// destructor, Init, ShowMainWnd, Release, OnDeviceChanged, OnAnotherDevice,
// GetProtocol, GetModule, Quit, GetDeviceDesc, IsBusy, GetMainHwnd,
// SetDeviceDesc.
class IAppClient {
public:
    virtual ~IAppClient() = default;
    // Client start-up: 1 success, 0 failure.
    virtual int Init(CUiApp* application) = 0;
    // Creates and shows the main window: 0 success, -1 failure. The command
    // line is not used.
    virtual int ShowMainWnd(const std::string& commandLine) = 0;
    // Tears the client down, deletes it and clears the current client.
    virtual void Release() = 0;
    virtual void OnDeviceChanged(int removed, const std::string& devicePath) = 0;
    virtual void OnAnotherDevice(int flag, const std::string& devicePath) = 0;
    virtual CVYAudioProtocol* GetProtocol() = 0;
    virtual CUiApp* GetModule() = 0;
    // Posts the quit message (exit code 0).
    virtual void Quit() = 0;
    virtual const DeviceDesc& GetDeviceDesc() const = 0;
    // 1 while a sound is being sent to the device.
    virtual int IsBusy() const = 0;
    // The main window, or null.
    virtual SHostWnd* GetMainHwnd() = 0;
    virtual void SetDeviceDesc(const DeviceDesc& desc) = 0;
};

} // namespace vy
