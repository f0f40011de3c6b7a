#pragma once

#include "app/shell/AppClient.h"
#include "app/shell/AppHost.h"
#include "app/shell/DeviceDesc.h"
#include "app/shell/ReconnectLoop.h"
#include "protocol/AppHotkeys.h"
#include "protocol/DeviceReconnector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vy {

class CArchiveResourceProvider;
class CBusService;
class CMainDlg;
class CMainHideWnd;
class CSoundPadStore;
class CVYAudioProtocol;
class ICommDeviceMgmt;
class IHotkeyRegistrar;
class IParamControlBinder;
class IResourceProvider;
class RuleSet;
class SNotifyCenter;

// The application client: owns the protocol and workspace, the sound pad
// store, the UI archive provider and the main window, and keeps the hotkey
// state every page shares. Pages reach it through CurrentClient().
class CCommonApp : public IAppClient, public IAppHotkeys, public IDeviceReconnector {
public:
    CCommonApp(IAppHost* host, const DeviceDesc& desc);
    ~CCommonApp() override;
    CCommonApp(const CCommonApp&) = delete;
    CCommonApp& operator=(const CCommonApp&) = delete;

    // --- IAppClient ---
    int Init(CUiApp* application) override;
    int ShowMainWnd(const std::string& commandLine) override;
    void Release() override;
    void OnDeviceChanged(int removed, const std::string& devicePath) override;
    void OnAnotherDevice(int flag, const std::string& devicePath) override;
    CVYAudioProtocol* GetProtocol() override { return m_protocol.get(); }
    CUiApp* GetModule() override { return m_module; }
    void Quit() override;
    const DeviceDesc& GetDeviceDesc() const override { return m_desc; }
    int IsBusy() const override { return m_busy; }
    SHostWnd* GetMainHwnd() override;
    void SetDeviceDesc(const DeviceDesc& desc) override;

    // --- what the pages use ---
    // The workspace (the protocol object); null before Init.
    CVYAudioProtocol* GetWorkSpace() { return m_protocol.get(); }
    CSoundPadStore& GetSoundPadStore() { return *m_soundPads; }
    // The UI archive's resources (layouts, images, definition documents).
    const IResourceProvider* GetUiResources() const;
    CMainDlg* GetMainDlg() { return m_mainDlg.get(); }
    CMainHideWnd* GetHideWnd() { return m_hideWnd; }
    IAppHost* GetHost() { return m_host; }
    ICommDeviceMgmt* GetDeviceManager() { return m_deviceManager; }
    SNotifyCenter* GetNotifyCenter();
    CUiApp* GetUiApp() { return m_module; }
    const std::string& ExeFolder() const { return m_exeFolder; }
    const std::string& UserDataFolder() const { return m_userDataFolder; }
    // user data folder + "/data"
    std::string DataFolder() const { return m_userDataFolder + "/data"; }
    // data folder + "/res" (the settings file, the UI archive, effect files)
    const std::string& ResourceFolder() const { return m_resourceFolder; }
    // Stores the current effect, lets the card go and closes the link (at
    // exit, at the end of the session and before a suspend).
    void SignOffAndDisconnect();
    // Set by the send-to-device progress dialog for its lifetime.
    void SetBusy(int busy) { m_busy = busy; }
    // The control-binding model of the effect page.
    void SetControlBinder(IParamControlBinder* binder);
    IParamControlBinder* GetControlBinder() const { return m_binder; }
    // Global hotkeys (registration may fail when no backend exists).
    IHotkeyRegistrar* GetHotkeyRegistrar();

    // --- hotkey state of the main window ---
    bool IsHotkeySwitchOn() const override { return m_hotkeySwitch != 0; }
    void SetHotkeySwitch(int on) { m_hotkeySwitch = on; }
    // Sound pad favorites and the one-touch soundtrack hotkey.
    void RegisterOtherHotkeys() override;
    void UnregisterOtherHotkeys() override;
    bool IsOneTouchHotkeySet() const { return m_oneTouchSet != 0; }
    uint32_t OneTouchHotkey() const { return m_oneTouchHotkey; }
    void SetOneTouchHotkey(int set, uint32_t hotkey)
    {
        m_oneTouchSet = set;
        m_oneTouchHotkey = hotkey;
    }

    // What the user is told once the main window shows: damaged files found
    // at start and where they were kept.
    const std::vector<std::string>& StartNotices() const { return m_startNotices; }

    // Opens the first present device of the client's model with the protocol.
    bool ReconnectDevice() override;
    // While a card of the client's model is present but not connected,
    // connects it again and again (with growing waits) until it answers or
    // goes away; the effect page says it is connecting meanwhile.
    void StartReconnecting();
    bool IsReconnecting() const;

private:
    bool OpenDevicePath(const std::string& path);
    void RemoveStaleTempFiles();
    void TryReconnect(CReconnectLoop::Done done);
    // A connection begun by an arrival ended.
    void OnConnectEnded(bool connected);
    // The page's connection text: connecting, trying again, or not connected.
    void ShowConnectionState();
    void AddStartNotice(const std::string& text);
    // The cloud jobs' service address, model and folders for this client.
    void ApplyCloudSettings();

    std::string m_exeFolder;
    std::string m_userDataFolder;
    IParamControlBinder* m_binder = nullptr;
    IAppHost* m_host;
    std::unique_ptr<CArchiveResourceProvider> m_archive;
    std::unique_ptr<IResourceProvider> m_ownResources;
    const IResourceProvider* m_provider = nullptr;
    CUiApp* m_module = nullptr;
    std::unique_ptr<RuleSet> m_rules;
    std::unique_ptr<CVYAudioProtocol> m_protocol;
    ICommDeviceMgmt* m_deviceManager = nullptr;
    std::unique_ptr<CSoundPadStore> m_soundPads;
    int m_busy = 0;
    CMainHideWnd* m_hideWnd = nullptr;
    std::unique_ptr<CMainDlg> m_mainDlg;
    // The session-bus interface; it lives as long as the main window.
    std::unique_ptr<CBusService> m_bus;
    std::string m_resourceFolder;
    DeviceDesc m_desc;
    int m_hotkeySwitch = 0;
    int m_oneTouchSet = 0;
    uint32_t m_oneTouchHotkey = 0;
    std::vector<std::string> m_startNotices;
    std::unique_ptr<CReconnectLoop> m_reconnect;
};

// The current client: set before its Init runs, cleared by Release.
CCommonApp* CurrentClient();

// Creates the one client, makes it current and initialises it; null (and no
// current client) when Init fails.
IAppClient* CreateAppClient(IAppHost* host, const DeviceDesc& desc, CUiApp* application);

} // namespace vy
