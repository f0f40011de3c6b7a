#pragma once

#include "app/shell/MainDlg.h"
#include "cloud/CloudConfig.h"
#include "emu/EmuServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace vy {
class CCommonApp;
class CMainDlg;
class CMainHideWnd;
class CVYAudioApp;
class SWindow;
} // namespace vy

namespace vy::test {

// The vyaudio program in this process, as a user meets it: temporary XDG
// folders (user data laid out from the build's product data), discoverable
// emulators in a private emulator folder, the offscreen platform. The test
// drives the Qt event loop through WaitFor.
//
//   CAppHarness app;
//   app.StartEmulator();                // a card is plugged in
//   ASSERT_EQ(app.Start(), 0);          // host Init + start-up
//   app.Click("btn_close");
//   EXPECT_TRUE(app.WaitFor([&] { return app.QuitRequested(); }));
class CAppHarness {
public:
    // `layOut`: put the product data into the user data folder first (a
    // fresh profile has none).
    explicit CAppHarness(bool layOut = true);
    // The program on the folders of an earlier run below `root` (another
    // harness's Root(), e.g. of a run that was killed); nothing is laid out
    // and the folder is not removed.
    explicit CAppHarness(const std::string& root);
    ~CAppHarness();
    CAppHarness(const CAppHarness&) = delete;
    CAppHarness& operator=(const CAppHarness&) = delete;

    const std::string& Root() const { return m_root; }
    std::string UserDataFolder() const;
    std::string SettingsPath() const { return UserDataFolder() + "/data/res/data.db"; }
    std::string DeviceCfgPath() const { return UserDataFolder() + "/data/device.cfg"; }
    std::string EmulatorFolder() const { return m_root + "/emu"; }
    std::string AutostartFolder() const { return m_root + "/config/autostart"; }

    // --- emulators ---
    // Starts a discoverable emulator (socket `name` in the emulator folder).
    emu::CEmuServer& StartEmulator(const std::string& name = "card0", const emu::SEmuConfig& config = {});
    void StopEmulator(const std::string& name = "card0");
    emu::CEmuServer* Emulator(const std::string& name = "card0");

    // --- the program ---
    // Before Start: the program runs in an X11 session on `display` (a
    // private Xvfb), so its global hotkeys grab keys there. Without it the
    // program sees no desktop session and has no hotkey backend.
    void UseXDisplay(const std::string& display);
    // Before Start: the desktop's language, as LANG (the harness sets
    // "zh_CN.UTF-8" and clears LANGUAGE, LC_ALL and LC_MESSAGES).
    void UseLanguage(const std::string& lang);
    // Host Init and start-up up to the message loop: 0, or the exit code.
    int Start();
    // The shut-down after the loop; also done by the destructor.
    void Stop();
    bool QuitRequested() const;
    CVYAudioApp* Host() { return m_host.get(); }
    CCommonApp* Client();
    CMainDlg* MainDlg();
    // The main window's page handler of type Page, or null.
    template <typename Page> Page* FindPage();
    CMainHideWnd* HideWnd();
    bool IsDeviceOpen();

    // --- the user ---
    SWindow* Find(const std::string& name);
    SWindow* FindById(int id);
    // A real mouse click in the middle of the named control.
    bool Click(const std::string& name);
    bool ClickWidget(QWidget* widget);
    // A context-menu request (right click) in the middle of the widget.
    static bool RightClick(QWidget* widget);
    // Runs the event loop until `condition` holds; false after `timeoutMs`.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);
    // Lets queued events run for a moment (nothing is asserted on it).
    static void Pump(int ms = 50);

    // The next message box that opens is answered with `button` (IDOK...);
    // its text and caption are kept.
    void AnswerMessageBoxes(int button);
    const std::string& LastMessageText() const { return m_lastMessageText; }
    const std::string& LastMessageCaption() const { return m_lastMessageCaption; }
    int MessageBoxCount() const { return m_messageBoxes; }
    // The next hotkey dialog that opens is given `hotkey` and confirmed.
    void AnswerHotkeyDialog(uint32_t hotkey) { m_hotkeyAnswer = hotkey; }
    // The next popup menu that opens chooses the item with `id` (0 closes it);
    // the check state of each item is kept.
    void ChooseMenuItem(int id);
    std::optional<bool> LastMenuCheck(int id) const;
    int MenusOpened() const { return m_menus; }

private:
    void OnWatch();
    // Keeps the check state of the items of `menu` and its submenus; `chosen`
    // gets its item with id `choice`, `submenu` the action opening the
    // submenu that holds it.
    void RecordMenu(QMenu* menu, int choice, QAction*& chosen, QAction*& submenu);
    void SetUpFolders(bool layOut);

    CTempDir m_dir;
    std::string m_root;
    std::map<std::string, std::optional<std::string>> m_savedEnv;
    std::map<std::string, std::unique_ptr<emu::CEmuServer>> m_emulators;
    std::unique_ptr<CVYAudioApp> m_host;
    bool m_started = false;
    std::unique_ptr<QObject> m_watcher;
    int m_messageAnswer = 0;
    std::string m_lastMessageText;
    std::string m_lastMessageCaption;
    int m_messageBoxes = 0;
    int m_menuChoice = -1;
    std::map<int, bool> m_menuChecks;
    int m_menus = 0;
    std::optional<uint32_t> m_hotkeyAnswer;
};

// Points the program at a cloud service for one test the way a user does,
// through VYAUDIO_CLOUD_URL, which its start-up reads; the settings go back after.
class CScopedCloudUrl {
public:
    explicit CScopedCloudUrl(const std::string& baseUrl)
        : m_saved(CCloudConfig::Get())
        , m_env(CCloudConfig::kEnvironmentVariable, baseUrl)
    {
    }
    ~CScopedCloudUrl() { CCloudConfig::Set(m_saved); }
    CScopedCloudUrl(const CScopedCloudUrl&) = delete;
    CScopedCloudUrl& operator=(const CScopedCloudUrl&) = delete;

private:
    CloudSettings m_saved;
    CScopedEnv m_env;
};

// The build tree's product data (what CProductData finds from a build).
std::string BuildProductData();

template <typename Page> Page* CAppHarness::FindPage()
{
    if (!MainDlg())
        return nullptr;
    for (const auto& page : MainDlg()->Pages())
        if (auto* found = dynamic_cast<Page*>(page.get()))
            return found;
    return nullptr;
}

} // namespace vy::test
