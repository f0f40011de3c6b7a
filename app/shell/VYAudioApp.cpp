/*
 * Hosts the process around the device client. The constructor finds the folders and registers the
 * single global host. Init loads device.cfg, the UI toolkit and the device manager. Start makes
 * the hidden window, the hot-plug monitor and the client for the present or preferred device
 * model, and then shows the main window. Stop undoes these parts and can run more than once.
 * Hot-plug notices reach OnDevicePnp, which closes the device when the linked path is removed, or
 * opens an arriving known device and switches the client's model if needed.
 */
#include "app/shell/VYAudioApp.h"

#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "app/shell/MainHideWnd.h"
#include "app/shell/UiLanguage.h"
#include "base/ExecutablePath.h"
#include "base/Log.h"
#include "base/NotifyCenter.h"
#include "base/UserFolders.h"
#include "device/CommunicateDevice.h"
#include "device/DeviceManager.h"
#include "device/hid/DeviceEnum.h"
#include "device/hid/DevicePath.h"
#include "platform/GlobalHotkeys.h"
#include "platform/SessionWatcher.h"
#include "platform/SingleInstance.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/controls/CustomControls.h"
#include "ui/toolkit/Messages.h"
#include "ui/toolkit/QtTranslations.h"
#include "ui/toolkit/UiApp.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>

static void InitShellResources()
{
    Q_INIT_RESOURCE(shell);
}

namespace vy {
namespace {

// Set by the constructor and cleared by the destructor only while it still points at that
// instance. Instance and PostQuit read it.
CVYAudioApp* g_host = nullptr;
constexpr const char* kAppVersion = "1.0.0";

// The main window of the current client, looked up when a message comes:
// the session watcher starts before the window exists.
class CMainWindowTarget final : public IMessageTarget {
public:
    // Every call looks up the current client's main dialog again. With no client or dialog yet,
    // posts and timers report false and SendMessage returns 0, so an early session signal is
    // dropped rather than crashing.
    bool PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        IMessageTarget* window = Window();
        return window && window->PostMessage(msg, wParam, lParam);
    }
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        IMessageTarget* window = Window();
        return window ? window->SendMessage(msg, wParam, lParam) : 0;
    }
    bool SetTimer(uint32_t id, uint32_t intervalMs) override
    {
        IMessageTarget* window = Window();
        return window && window->SetTimer(id, intervalMs);
    }
    bool KillTimer(uint32_t id) override
    {
        IMessageTarget* window = Window();
        return window && window->KillTimer(id);
    }

private:
    static IMessageTarget* Window()
    {
        CCommonApp* client = CurrentClient();
        return client ? client->GetMainDlg() : nullptr;
    }
};
CMainWindowTarget g_mainWindow;

} // namespace

CVYAudioApp* CVYAudioApp::Instance()
{
    return g_host;
}

CVYAudioApp::CVYAudioApp()
    : m_exeFolder(ExecutableFolder())
    , m_userDataFolder(vy::UserDataFolder())
{
    // A failure to create the folder is ignored here. An empty folder name skips the attempt.
    if (!m_userDataFolder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(m_userDataFolder, error);
    }
    g_host = this;
}

CVYAudioApp::~CVYAudioApp()
{
    // Stop runs first, so the client, hidden window and monitors are released while the toolkit,
    // notify center and device manager still exist. Those then go in the order written.
    Stop();
    m_sessionWatcher.reset();
    m_hotkeys.reset();
    m_notifyCenter.reset();
    m_uiApp.reset();
    m_deviceManager.reset();
    if (g_host == this)
        g_host = nullptr;
}

bool CVYAudioApp::Init()
{
    // device.cfg must load before the toolkit, because SetupUiToolkit reads the language choice
    // from its path.
    if (!m_deviceCfg.Load(m_userDataFolder + "/data/device.cfg"))
        return false;
    if (!SetupUiToolkit())
        return false;
    GetSysInfo();
    m_deviceManager = std::make_unique<CDeviceManager>();
    // make_unique throws rather than returning null, so this is true whenever it is reached.
    return m_deviceManager != nullptr;
}

bool CVYAudioApp::SetupUiToolkit()
{
    InitShellResources();
    m_uiApp = std::make_unique<CUiApp>();
    RegisterCustomControls(*m_uiApp);
    // The executable's own resources are the application's default provider.
    m_uiApp->LoadUiDef("uidef:xml_init");
    m_notifyCenter = std::make_unique<SNotifyCenter>(m_uiApp->Loop());
    // Read once here. A language saved later takes effect at the next start.
    const UiLanguage language = ChosenLanguage(m_deviceCfg.Path());
    // A missing translation table is only logged, and start-up goes on.
    if (!m_uiApp->LoadTranslator(TranslatorResource(language)))
        VY_LOG("the translation table %s is missing", TranslatorResource(language));
    // Qt's own dialogs speak English unless told otherwise.
    if (language == UiLanguage::Chinese)
        InstallQtTranslations(QStringLiteral("zh_CN"));
    m_uiApp->SetMessageBoxTemplate("LAYOUT:XML_MSGBOX");
    m_uiApp->SetTipLayout("LAYOUT:XML_TOOLTIP");
    m_hotkeys = CreateGlobalHotkeys();
    return true;
}

void CVYAudioApp::GetSysInfo()
{
    m_sysInfo = QuerySysInfo();
    const std::string text = FormatSysInfo(m_sysInfo, kAppVersion);
    LogWrite(text.c_str(), "CVYAudioApp::GetSysInfo", "VYAudioApp", __LINE__);
}

void CVYAudioApp::SetSingleInstance(std::unique_ptr<CSingleInstance> instance)
{
    m_singleInstance = std::move(instance);
}

// Any failure after the hidden window exists returns kExitFailed and leaves the partly built state
// for Run's Stop to undo.
int CVYAudioApp::Start(const std::string& commandLine)
{
    m_hideWnd = std::make_unique<CMainHideWnd>();
    // A hidden window that cannot be created ends the program with exit code 0 and no client.
    if (!m_hideWnd->Create()) {
        m_hideWnd.reset();
        return kExitOk;
    }
    // The window is initialised by hand with WM_INITDIALOG before it becomes the toolkit's main
    // window and the target of single-instance and hotkey messages.
    m_hideWnd->SendMessage(WM_INITDIALOG, 0, 0);
    m_hideWnd->hide();
    m_hideWndActive = true;
    m_uiApp->SetMainWnd(m_hideWnd.get());
    if (m_singleInstance)
        m_singleInstance->SetTarget(m_hideWnd.get());
    if (m_hotkeys)
        m_hotkeys->SetTarget(m_hideWnd.get());

    m_pnpMonitor = std::make_unique<CDevicePnpMonitor>(m_uiApp->Loop());
    m_pnpMonitor->SetReceiver(this);
    // A monitor that fails to start is only logged. Arrivals and removals then go unnoticed.
    if (!m_pnpMonitor->Start())
        VY_LOG("device arrivals and removals cannot be watched");

    std::string path;
    // FindPresent fills `path` when a known model is plugged in. Otherwise the preferred model is
    // used with an empty path, and the client starts without an open device.
    const DeviceDesc* desc = m_deviceCfg.FindPresent(path);
    if (!desc)
        desc = &m_deviceCfg.Preferred();
    m_client = CreateAppClient(this, *desc, m_uiApp.get());
    m_deviceCfg.SetCurrent(desc);
    if (!path.empty() && m_client) {
        // When the open fails, the client is kept. The device is opened later by OnDevicePnp when
        // its arrival is reported.
        if (OpenDevice(path, m_client->GetProtocol()))
            m_client->OnDeviceChanged(0, path);
        else
            VY_LOG("the device at %s cannot be opened; waiting for it to come back", path.c_str());
    }
    if (!m_client)
        return kExitFailed;
    // The end of the session is watched before the window shows: a signal
    // that comes while it is being made is handled once it exists.
    m_sessionWatcher = std::make_unique<CSessionWatcher>();
    if (m_sessionWatcher->Start(&g_mainWindow))
        VY_LOG("the end of the session is watched");
    // A nonzero result from showing the main window releases the client here, so Stop finds none.
    if (m_client->ShowMainWnd(commandLine) != 0) {
        m_client->Release();
        m_client = nullptr;
        return kExitFailed;
    }
    return kExitOk;
}

int CVYAudioApp::Run(const std::string& commandLine)
{
    const int started = Start(commandLine);
    // Stop also runs on the failing path, so a Start that failed halfway is undone before the exit
    // code is returned.
    if (started != kExitOk || !m_client) {
        Stop();
        return started;
    }
    // The quit flag is cleared before the loop, so a request from an earlier, test-driven loop
    // does not linger.
    m_quitRequested = false;
    m_inLoop = true;
    QCoreApplication::exec();
    m_inLoop = false;
    // The exit code is 0 whenever the loop ends, whatever code was passed to exit.
    Stop();
    return kExitOk;
}

// Each part is checked before use, so Stop can run from Run and again from the destructor. Message
// targets are cleared before their owners are released, so no hotkey or single-instance message
// reaches a window that is going.
void CVYAudioApp::Stop()
{
    if (m_sessionWatcher)
        m_sessionWatcher->Stop();
    if (m_client) {
        m_client->Release();
        m_client = nullptr;
    }
    if (m_hotkeys) {
        m_hotkeys->UnregisterAll();
        m_hotkeys->SetTarget(nullptr);
    }
    if (m_singleInstance) {
        m_singleInstance->SetTarget(nullptr);
        m_singleInstance->Release();
    }
    if (m_pnpMonitor) {
        m_pnpMonitor->SetReceiver(nullptr);
        m_pnpMonitor->Stop();
        m_pnpMonitor.reset();
    }
    // From here GetHideWnd returns null, even while the window object is still being destroyed.
    m_hideWndActive = false;
    if (m_hideWnd) {
        // The toolkit's main window is unset only if it is still this hidden window.
        if (m_uiApp && m_uiApp->MainWnd() == m_hideWnd.get())
            m_uiApp->SetMainWnd(nullptr);
        if (!m_hideWnd->IsDestroyed())
            m_hideWnd->DestroyWindow();
        m_hideWnd.reset();
    }
}

void CVYAudioApp::PostQuit()
{
    // Only a running loop is told: a quit asked for outside Run (tests drive
    // the loop themselves) would otherwise end every later nested loop at once.
    if (g_host)
        g_host->m_quitRequested = true;
    // With no host, exit is still requested.
    if (!g_host || g_host->m_inLoop)
        QCoreApplication::exit(0);
}

ICommDeviceMgmt* CVYAudioApp::GetDeviceManager()
{
    return m_deviceManager.get();
}

bool CVYAudioApp::OpenDevice(const std::string& path, ICommProtocol* protocol)
{
    // The path is remembered only when the open succeeds, so m_linkedPath names the device opened
    // last.
    if (!m_deviceManager || !protocol || !m_deviceManager->Open(CreateTransport(path), protocol))
        return false;
    m_linkedPath = path;
    return true;
}

// Enumerates at most two paths for the current model's vid and pid and opens the first one. A zero
// or negative count is returned as is; otherwise the result is 1 if the open succeeded and 0 if it
// failed.
int CVYAudioApp::ConnectDevice(IAppClient* client)
{
    const DeviceDesc* desc = m_deviceCfg.Current();
    if (!desc || !client)
        return 0;
    std::string paths[2];
    const int count = EnumDevices(paths, 2, desc->vid, desc->pid);
    if (count <= 0)
        return count;
    return OpenDevice(paths[0], client->GetProtocol()) ? 1 : 0;
}

// Both branches need the device manager and a client.
void CVYAudioApp::OnDevicePnp(int removed, const std::string& devicePath)
{
    if (!m_deviceManager || !m_client)
        return;
    if (removed) {
        // The device the program opened last, even when its link already
        // ended because the card vanished before this notice came.
        if (m_linkedPath.empty() || !SameDevicePath(m_linkedPath, devicePath))
            return;
        m_linkedPath.clear();
        m_deviceManager->Close();
        m_client->OnDeviceChanged(removed, devicePath);
        return;
    }
    // A device whose link was lost is closed first, so the arriving one can be opened. A device
    // that is still open ignores arrivals.
    if (m_deviceManager->IsLost())
        m_deviceManager->Close();
    if (m_deviceManager->IsOpen())
        return;
    uint16_t vid = 0;
    uint16_t pid = 0;
    // The arrival must carry a vid and pid that name a known model in device.cfg.
    if (!ParseVidPid(devicePath, vid, pid))
        return;
    const DeviceDesc* desc = m_deviceCfg.FindById(vid, pid);
    if (!desc)
        return;
    const DeviceDesc& clientDesc = m_client->GetDeviceDesc();
    // The same model as the client's: this very path is opened and the client is told of the
    // change.
    if (desc->vid == clientDesc.vid && desc->pid == clientDesc.pid) {
        if (OpenDevice(devicePath, m_client->GetProtocol()))
            m_client->OnDeviceChanged(0, devicePath);
        return;
    }
    std::string path2;
    // A different known model: the client switches to the first model FindPresent reports. The
    // path it returns, which need not be the arriving one, is opened and reported as another
    // device.
    const DeviceDesc* present = m_deviceCfg.FindPresent(path2);
    if (!present)
        return;
    m_deviceCfg.SetCurrent(present);
    m_client->SetDeviceDesc(*present);
    if (!path2.empty() && OpenDevice(path2, m_client->GetProtocol()))
        m_client->OnAnotherDevice(0, path2);
}

} // namespace vy
