/*
 * Implements the device-specific client the host drives. CreateAppClient builds it and makes it
 * the process-wide current client; Init opens the data folders, settings, sound-pad store and UI
 * archive and starts the protocol; ShowMainWnd waits briefly for the card, creates the main window
 * and registers the bus service. Device arrivals and removals go to the protocol, and a reconnect
 * loop retries a card that is present but not connected, with a short probe, while the status text
 * follows its progress. Release tears everything down and deletes the object.
 */
#include "app/shell/CommonApp.h"

#include "app/bus/BusService.h"
#include "app/shell/MainDlg.h"
#include "app/shell/MainHideWnd.h"
#include "app/shell/RecoveryNotice.h"
#include "app/shell/VYAudioApp.h"
#include "base/ExecutablePath.h"
#include "base/Log.h"
#include "base/ProfileRecovery.h"
#include "base/StaleTempFiles.h"
#include "base/UserFolders.h"
#include "cloud/CloudConfig.h"
#include "device/CommDeviceMgmt.h"
#include "device/hid/DeviceEnum.h"
#include "device/hid/DevicePath.h"
#include "model/ArchiveResourceProvider.h"
#include "model/RuleSet.h"
#include "platform/GlobalHotkeys.h"
#include "protocol/PackDataVariant.h"
#include "protocol/SettingsFile.h"
#include "protocol/VYAudioProtocol.h"
#include "store/SoundPadStore.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/QtResourceProvider.h"
#include "ui/toolkit/Tr.h"
#include "ui/toolkit/UiApp.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

#include <chrono>
#include <filesystem>
#include <sstream>

namespace vy {
namespace {

// "-hide" among the words of the command line (the autostart entry's option).
bool StartsInTray(const std::string& commandLine)
{
    // Whitespace splits the words, so "-hide" must be a whole word: "-hidden" does not match.
    std::istringstream words(commandLine);
    std::string word;
    while (words >> word)
        if (word == "-hide")
            return true;
    return false;
}

// What CurrentClient returns; it is cleared by a failing Init, by Release and by the destructor.
CCommonApp* g_currentClient = nullptr;

constexpr const char* kNotConnectedText = "设备未连接";
// Long enough for a slow card (replies late by a second), short enough not
// to stall the window while a card stays silent.
constexpr int kReconnectProbeMs = 1500;
constexpr const char* kReconnectingText = "正在重新连接设备…";
constexpr const char* kConnectingText = "正在连接设备…";
// A card that answers is connected before the window shows; a slow one
// keeps it away no longer than this, and connects behind the shown window.
constexpr int kConnectBeforeWindowMs = 2000;

// Any filesystem error counts as not a folder.
bool IsFolder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

CCommonApp* CurrentClient()
{
    return g_currentClient;
}

IAppClient* CreateAppClient(IAppHost* host, const DeviceDesc& desc, CUiApp* application)
{
    auto* client = new CCommonApp(host, desc);
    // It is set before Init, so CurrentClient already returns this client while Init runs; a
    // failing Init clears it and deletes the client, and the host gets null.
    g_currentClient = client;
    if (client->Init(application) == 0) {
        g_currentClient = nullptr;
        delete client;
        return nullptr;
    }
    return client;
}

CCommonApp::CCommonApp(IAppHost* host, const DeviceDesc& desc)
    : m_exeFolder(ExecutableFolder())
    , m_userDataFolder(vy::UserDataFolder())
    , m_host(host)
    , m_soundPads(std::make_unique<CSoundPadStore>())
    , m_desc(desc)
{
    // Creation errors are ignored here; Init only checks that the path is not empty.
    if (!m_userDataFolder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(m_userDataFolder, error);
    }
    // Without a host the module and device manager stay null, and Init fails unless it is given an
    // application and a host with a hidden window.
    if (m_host) {
        m_module = m_host->GetInstance();
        m_deviceManager = m_host->GetDeviceManager();
    }
}

// Teardown order: the bus and the window go before the protocol, which is detached from the window
// before it disconnects; the resource provider is removed from the module last.
CCommonApp::~CCommonApp()
{
    m_bus.reset();
    m_mainDlg.reset();
    if (m_protocol) {
        m_protocol->SetMainWindow(nullptr);
        m_protocol->Disconnect();
    }
    m_protocol.reset();
    if (m_module && m_provider)
        m_module->RemoveResourceProvider(*m_provider);
    if (g_currentClient == this)
        g_currentClient = nullptr;
}

int CCommonApp::Init(CUiApp* application)
{
    if (application)
        m_module = application;
    m_hideWnd = m_host ? m_host->GetHideWnd() : nullptr;
    // Each missing piece (hidden window, module, user data folder, data folder, res folder) fails
    // Init with 0 before any store is opened.
    if (!m_hideWnd || !m_module)
        return 0;
    const std::string dataFolder = DataFolder();
    if (m_userDataFolder.empty() || !IsFolder(dataFolder))
        return 0;
    m_resourceFolder = dataFolder + "/res";
    if (!IsFolder(m_resourceFolder))
        return 0;

    // This runs after m_resourceFolder is set, because that folder and the cloud effect folder
    // under it are among the folders swept.
    RemoveStaleTempFiles();
    const std::string deviceCfg = dataFolder + "/device.cfg";
    // Each store reports whether it had to recover a damaged file; only non-empty notices are
    // kept.
    AddStartNotice(RecoveryNotice(deviceCfg, CProfileRecovery::Check(deviceCfg, false)));
    const std::string settingsFile = m_resourceFolder + "/data.db";
    CSettingsFile::Instance().Open(settingsFile);
    AddStartNotice(RecoveryNotice(settingsFile, CSettingsFile::Instance().Recovery()));
    IHotkeyRegistrar* registrar = GetHotkeyRegistrar();
    m_soundPads->SetHotkeyRegistrar(registrar, [this] { return IsHotkeySwitchOn(); });
    m_soundPads->OpenStore(dataFolder + "/mood.db");
    AddStartNotice(RecoveryNotice(m_soundPads->GetPath(), m_soundPads->GetRecovery()));

    m_archive = std::make_unique<CArchiveResourceProvider>();
    // An unreadable archive is only logged: the provider is still registered and Init goes on.
    if (!m_archive->Open(m_resourceFolder + "/layout"))
        VY_LOG("the UI archive %s/layout cannot be read", m_resourceFolder.c_str());
    m_provider = m_archive.get();
    m_module->AddResourceProvider(*m_provider, true);
    m_module->LoadUiDef("uidef:xml_init");

    ApplyCloudSettings();

    RuleSet& rules = RuleSet::Instance();
    // The rules load from the same provider as the UI, so they come from the layout archive.
    rules.Load(*m_provider);

    // The model decides the packet variant, ADPCM and the sample rate.
    m_protocol = std::make_unique<CVYAudioProtocol>(CreatePackData(m_desc.name));
    rules.ApplyModelOverride(m_desc.name);

    SWorkspaceConfig config;
    config.resources = m_provider;
    config.resourceFolder = m_resourceFolder;
    config.effectFileDocument = m_desc.effectResource;
    config.downloadSection = m_desc.downloadEffectFolder;
    config.model = m_desc.name;
    config.vendorId = m_desc.vid;
    config.productId = m_desc.pid;
    m_protocol->SetWorkspaceConfig(config);
    // The settings file and the rules are the process-wide ones: the pages
    // and dialogs read the same objects.
    SProtocolLinks links;
    links.settings = &CSettingsFile::Instance();
    links.rules = &rules;
    links.loop = &m_module->Loop();
    links.notifyCenter = GetNotifyCenter();
    links.deviceManager = m_deviceManager;
    links.hotkeyRegistrar = registrar;
    links.appHotkeys = this;
    links.reconnector = this;
    // A protocol that cannot be linked or started fails Init, so the reconnect loop exists only
    // once the protocol runs.
    if (!m_protocol->SetLinks(links) || !m_protocol->Start())
        return 0;
    // Every attempt of the loop goes through TryReconnect, and each change of its state refreshes
    // the status text.
    m_reconnect = std::make_unique<CReconnectLoop>(
        [this](CReconnectLoop::Done done) { TryReconnect(std::move(done)); }, [this](bool) { ShowConnectionState(); });
    return 1;
}

int CCommonApp::ShowMainWnd(const std::string& commandLine)
{
    if (!m_protocol->FinishConnect(kConnectBeforeWindowMs))
        VY_LOG("the card has not answered within %d ms: the window shows while it connects", kConnectBeforeWindowMs);
    m_mainDlg = std::make_unique<CMainDlg>(*this);
    // A window that cannot be created is dropped and -1 is returned; the protocol never received a
    // pointer to it, because SetMainWindow comes after this check.
    if (!m_mainDlg->Create()) {
        m_mainDlg.reset();
        return -1;
    }
    m_protocol->SetMainWindow(m_mainDlg.get());
    m_protocol->SetTipSink(m_mainDlg.get());
    // WM_INITDIALOG is sent only after the protocol knows the window and its tip sink.
    m_mainDlg->SendMessage(WM_INITDIALOG, 0, 0);
    m_mainDlg->FitToScreen();
    // Started by the autostart entry with a tray to come back from: the
    // window waits in the tray. Without a tray it shows, or it could not be reached.
    if (StartsInTray(commandLine) && QSystemTrayIcon::isSystemTrayAvailable())
        VY_LOG("started with -hide: the window waits in the tray");
    else
        m_mainDlg->ShowNormal();
    m_bus = std::make_unique<CBusService>(*this);
    // A bus service that cannot register is dropped, and the window runs without it.
    if (!m_bus->Register())
        m_bus.reset();
    ShowConnectionState();
    VY_LOG("main window shown (device %s)",
        m_protocol->IsConnected()        ? "connected"
            : m_protocol->IsConnecting() ? "connecting"
                                         : "not connected");
    // The loop starts only when the card is neither connected nor still connecting from the wait
    // above.
    if (!m_protocol->IsConnected() && !m_protocol->IsConnecting())
        StartReconnecting();
    return 0;
}

// The window is destroyed before the protocol forgets it; then the protocol disconnects, or
// without a protocol an open device manager is closed. The object deletes itself, so the
// destructor runs and the caller must not touch it afterwards.
void CCommonApp::Release()
{
    m_bus.reset();
    // A window the user already closed is not destroyed a second time.
    if (m_mainDlg && !m_mainDlg->IsDestroyed())
        m_mainDlg->DestroyWindow();
    if (m_protocol) {
        m_protocol->SetMainWindow(nullptr);
        m_protocol->SetTipSink(nullptr);
    }
    m_mainDlg.reset();
    if (m_protocol)
        m_protocol->Disconnect();
    else if (m_deviceManager && m_deviceManager->IsOpen())
        m_deviceManager->Close();
    if (m_module && m_provider)
        m_module->RemoveResourceProvider(*m_provider);
    m_provider = nullptr;
    if (g_currentClient == this)
        g_currentClient = nullptr;
    delete this;
}

void CCommonApp::OnDeviceChanged(int removed, const std::string& devicePath)
{
    if (!m_protocol)
        return;
    // A removal goes to the protocol at once; an arrival starts a background connection whose end
    // reaches OnConnectEnded.
    if (removed) {
        m_protocol->OnDeviceChanged(removed, devicePath);
        ShowConnectionState();
        return;
    }
    // The exchanges run in the background; the page says it is connecting.
    if (m_protocol->BeginDeviceArrival(devicePath, [this](bool connected) { OnConnectEnded(connected); }))
        ShowConnectionState();
}

void CCommonApp::OnConnectEnded(bool connected)
{
    VY_LOG("the card %s", connected ? "is connected" : "did not connect");
    // A failed connection is handed to the reconnect loop.
    if (!connected)
        StartReconnecting();
    ShowConnectionState();
}

void CCommonApp::OnAnotherDevice(int flag, const std::string& devicePath)
{
    if (!m_protocol)
        return;
    // The current workspace config is copied and only the fields describing the device are
    // replaced from m_desc, so resources and resourceFolder stay as Init set them.
    SWorkspaceConfig config = m_protocol->WorkspaceConfig();
    config.model = m_desc.name;
    config.vendorId = m_desc.vid;
    config.productId = m_desc.pid;
    config.effectFileDocument = m_desc.effectResource;
    config.downloadSection = m_desc.downloadEffectFolder;
    m_protocol->SetWorkspaceConfig(config);
    m_protocol->OnAnotherDevice(flag, devicePath);
}

void CCommonApp::RemoveStaleTempFiles()
{
    // Only this program's own folders; a file another of our processes is
    // writing right now is younger than the age asked for.
    constexpr std::chrono::seconds kMinAge { 60 };
    const std::vector<std::string> ownFiles { "device.cfg", "mood.db", "data.db", "layout" };
    const std::vector<std::string> folders { DataFolder(), m_resourceFolder, m_userDataFolder + "/CloudSound",
        m_resourceFolder + "/" + m_desc.cloudEffectFolder };
    for (const std::string& folder : folders)
        vy::RemoveStaleTempFiles(folder, ownFiles, kMinAge);
}

void CCommonApp::AddStartNotice(const std::string& text)
{
    if (!text.empty())
        m_startNotices.push_back(text);
}

void CCommonApp::ApplyCloudSettings()
{
    CloudSettings cloud = CCloudConfig::Get();
    // The base URL is resolved from device.cfg on every call, so a change there takes effect the
    // next time the settings are applied.
    cloud.baseUrl = CCloudConfig::ResolveBaseUrl(DataFolder() + "/device.cfg");
    cloud.modelName = m_desc.name;
    cloud.modelNumber = static_cast<int>(m_desc.number);
    cloud.resourceFolder = m_resourceFolder;
    cloud.cloudEffectFolder = m_desc.cloudEffectFolder;
    CCloudConfig::Set(cloud);
}

void CCommonApp::SignOffAndDisconnect()
{
    CVYAudioProtocol* workspace = m_protocol.get();
    if (!workspace)
        return;
    // No heartbeat exchange may run between the sign-off's packets.
    if (workspace->Heartbeat().IsRunning())
        workspace->Heartbeat().Stop();
    workspace->SignOff();
    workspace->Disconnect();
}

void CCommonApp::Quit()
{
    CVYAudioApp::PostQuit();
}

SHostWnd* CCommonApp::GetMainHwnd()
{
    if (!m_mainDlg || m_mainDlg->IsDestroyed())
        return nullptr;
    return m_mainDlg.get();
}

void CCommonApp::SetDeviceDesc(const DeviceDesc& desc)
{
    m_desc = desc;
    // Before Init has set the resource folder, applying cloud settings is left to Init.
    if (!m_resourceFolder.empty())
        ApplyCloudSettings();
}

const IResourceProvider* CCommonApp::GetUiResources() const
{
    return m_provider;
}

SNotifyCenter* CCommonApp::GetNotifyCenter()
{
    CVYAudioApp* host = CVYAudioApp::Instance();
    return host ? host->NotifyCenter() : nullptr;
}

void CCommonApp::SetControlBinder(IParamControlBinder* binder)
{
    m_binder = binder;
    if (m_protocol)
        m_protocol->SetControlBinder(binder);
}

IHotkeyRegistrar* CCommonApp::GetHotkeyRegistrar()
{
    CVYAudioApp* host = CVYAudioApp::Instance();
    return host ? host->GlobalHotkeys() : nullptr;
}

void CCommonApp::RegisterOtherHotkeys()
{
    m_soundPads->RegisterHotkeys();
    // The one-touch hotkey is registered only when it is set and non-zero; UnregisterOtherHotkeys
    // removes it without that check.
    if (m_oneTouchSet && m_oneTouchHotkey != 0) {
        if (IHotkeyRegistrar* registrar = GetHotkeyRegistrar())
            registrar->RegisterHotkey(kMainOneTouchId, m_oneTouchHotkey);
    }
}

void CCommonApp::UnregisterOtherHotkeys()
{
    m_soundPads->UnregisterHotkeys();
    if (IHotkeyRegistrar* registrar = GetHotkeyRegistrar())
        registrar->UnregisterHotkey(kMainOneTouchId);
}

bool CCommonApp::OpenDevicePath(const std::string& path)
{
    if (!m_deviceManager || !m_protocol || path.empty())
        return false;
    // The host application opens the device when it exists; otherwise the device manager opens a
    // transport made from the path.
    if (CVYAudioApp* host = CVYAudioApp::Instance())
        return host->OpenDevice(path, m_protocol.get());
    return m_deviceManager->Open(CreateTransport(path), m_protocol.get());
}

void CCommonApp::StartReconnecting()
{
    std::string paths[2];
    // Two slots are enough because only a positive count matters: the loop starts only when a
    // matching card is present and none is connected.
    if (m_reconnect && m_protocol && !m_protocol->IsConnected() && EnumDevices(paths, 2, m_desc.vid, m_desc.pid) > 0)
        m_reconnect->Start();
}

bool CCommonApp::IsReconnecting() const
{
    return m_reconnect && m_reconnect->IsTrying();
}

// Every path ends in exactly one call to done, either at once or through the callback handed to
// BeginDeviceArrival.
void CCommonApp::TryReconnect(CReconnectLoop::Done done)
{
    using EAttempt = CReconnectLoop::EAttempt;
    if (!m_protocol)
        return done(EAttempt::kNoCard);
    if (m_protocol->IsConnected())
        return done(EAttempt::kConnected);
    std::string paths[2];
    if (EnumDevices(paths, 2, m_desc.vid, m_desc.pid) <= 0)
        return done(EAttempt::kNoCard);
    // An arrival's connection under way: its end decides.
    if (m_protocol->IsConnecting())
        return done(EAttempt::kFailed);
    // A link that ended (heartbeat lost) is opened again; one whose handshake
    // failed is still open, its heartbeat beating.
    if (!m_deviceManager || !m_deviceManager->IsOpen() || m_deviceManager->IsLost()) {
        // The old link is disconnected before the first enumerated path is opened again.
        m_protocol->Disconnect();
        if (!OpenDevicePath(paths[0]))
            return done(EAttempt::kFailed);
    }
    // One short question first: a card that still does not answer costs a
    // moment, not the handshake's three tries of three seconds. The pages
    // hear of the handshake as of an arrival.
    const bool begun = m_protocol->BeginDeviceArrival(
        paths[0], [done](bool connected) { done(connected ? EAttempt::kConnected : EAttempt::kFailed); },
        kReconnectProbeMs);
    if (!begun)
        done(EAttempt::kFailed);
}

void CCommonApp::ShowConnectionState()
{
    if (!m_mainDlg || !m_protocol)
        return;
    // A connection under way outside the loop shows the connecting text, the loop's own attempts
    // show the reconnecting text, and every other case shows the not-connected text.
    const std::string state = m_protocol->IsConnecting() && !IsReconnecting() ? Tr(kConnectingText)
        : IsReconnecting()                                                    ? Tr(kReconnectingText)
                                                                              : Tr(kNotConnectedText);
    // When the layout has no control of that name, nothing is shown.
    if (SWindow* text = m_mainDlg->FindChildByName("txt_device_conn_status"))
        text->SetWindowText(state);
}

// Unlike StartReconnecting, this opens the first matching device at once and returns whether it
// opened, without the reconnect loop.
bool CCommonApp::ReconnectDevice()
{
    std::string paths[2];
    if (EnumDevices(paths, 2, m_desc.vid, m_desc.pid) <= 0)
        return false;
    return OpenDevicePath(paths[0]);
}

} // namespace vy
