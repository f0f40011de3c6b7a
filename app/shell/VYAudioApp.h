#pragma once

#include "app/shell/AppHost.h"
#include "app/shell/DeviceCfg.h"
#include "device/hid/DevicePnpMonitor.h"
#include "platform/SysInfo.h"

#include <memory>
#include <string>

namespace vy {

class CDeviceManager;
class CGlobalHotkeysHolder;
class CMainHideWnd;
class CSessionWatcher;
class ICommProtocol;
class CSingleInstance;
class CUiApp;
class IGlobalHotkeys;
class IResourceProvider;
class SNotifyCenter;

// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitFailed = -1;

// The application host: folders, the known device models, the device
// manager and its notifications, the toolkit application, the hidden window
// and the platform services. The client (the device-specific application)
// is made in Run and reaches the host only through IAppHost.
class CVYAudioApp : public IAppHost, public IDevicePnpNotificationReceiver {
public:
    CVYAudioApp();
    ~CVYAudioApp() override;
    CVYAudioApp(const CVYAudioApp&) = delete;
    CVYAudioApp& operator=(const CVYAudioApp&) = delete;

    static CVYAudioApp* Instance();

    // Needs a QApplication. False: the process exits with -1.
    bool Init();
    // Hidden window, client, device, main window, message loop, shut-down.
    // The process's exit code.
    int Run(const std::string& commandLine);
    // The steps of Run before the message loop; Run = Start, the loop, Stop.
    // Tests drive the loop themselves. 0 when the program is up, else the
    // exit code Run returns.
    int Start(const std::string& commandLine);
    // The shut-down after the loop (client, single instance, notifications,
    // hidden window).
    void Stop();

    // --- IAppHost ---
    void OnClientExit() override { }
    CUiApp* GetInstance() override { return m_uiApp.get(); }
    ICommDeviceMgmt* GetDeviceManager() override;
    int ConnectDevice(IAppClient* client) override;
    CMainHideWnd* GetHideWnd() override { return m_hideWndActive ? m_hideWnd.get() : nullptr; }

    // --- IDevicePnpNotificationReceiver ---
    void OnDevicePnp(int removed, const std::string& devicePath) override;

    const std::string& ExeFolder() const { return m_exeFolder; }
    const std::string& UserDataFolder() const { return m_userDataFolder; }
    CDeviceCfg& DeviceCfg() { return m_deviceCfg; }
    // Opens the device at `path` with the protocol and remembers it, so that
    // its removal is recognised even after its link has ended.
    bool OpenDevice(const std::string& path, ICommProtocol* protocol);
    SNotifyCenter* NotifyCenter() { return m_notifyCenter.get(); }
    IGlobalHotkeys* GlobalHotkeys() { return m_hotkeys.get(); }
    CSessionWatcher* SessionWatcher() { return m_sessionWatcher.get(); }
    IAppClient* Client() { return m_client; }
    const SysInfo& GetSysInfoData() const { return m_sysInfo; }

    // The quit message: the message loop ends (exit code 0). Tests that drive
    // the loop themselves read QuitRequested.
    static void PostQuit();
    bool QuitRequested() const { return m_quitRequested; }

    // The single-instance name; a later process asks the holder to show.
    void SetSingleInstance(std::unique_ptr<CSingleInstance> instance);

private:
    bool SetupUiToolkit();
    void GetSysInfo();

    std::string m_exeFolder;
    std::string m_userDataFolder;
    CDeviceCfg m_deviceCfg;
    std::string m_linkedPath; // the device opened last, until its removal
    SysInfo m_sysInfo;
    std::unique_ptr<CDeviceManager> m_deviceManager;
    std::unique_ptr<CUiApp> m_uiApp;
    std::unique_ptr<IResourceProvider> m_exeResources;
    std::unique_ptr<SNotifyCenter> m_notifyCenter;
    std::unique_ptr<CMainHideWnd> m_hideWnd;
    bool m_hideWndActive = false;
    std::unique_ptr<CDevicePnpMonitor> m_pnpMonitor;
    std::unique_ptr<IGlobalHotkeys> m_hotkeys;
    std::unique_ptr<CSessionWatcher> m_sessionWatcher;
    std::unique_ptr<CSingleInstance> m_singleInstance;
    IAppClient* m_client = nullptr;
    bool m_quitRequested = false;
    bool m_inLoop = false;
};

} // namespace vy
