/*
 * Runs the application inside a test process with its own data, config and emulator folders, a
 * controlled environment and no desktop display. The constructors save the earlier environment
 * values and point the XDG variables at those folders. The destructor restores them after stopping
 * the application, the watcher and the emulators. A 20 ms timer calls OnWatch, which answers
 * message boxes, hotkey dialogs and menus the test has prepared answers for, so modal loops
 * started by clicks can return. Emulators are started by name and kept until stopped or until the
 * harness ends.
 */
#include "tests/support/app/AppHarness.h"

#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "app/shell/MainHideWnd.h"
#include "app/shell/ProductData.h"
#include "app/shell/VYAudioApp.h"
#include "base/HotkeyRegistrar.h"
#include "base/UserFolders.h"
#include "device/CommDeviceMgmt.h"
#include "emu/EmuDefaults.h"
#include "model/ArchiveResourceProvider.h"
#include "ui/controls/HotKeyCtrl.h"
#include "ui/controls/InputDialogs.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace vy::test {
namespace {

// Lists every variable the harness sets or unsets; each is saved at set-up and restored at
// destruction, so any new one changed here must be added to this list.
const char* const kEnvNames[] = { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "PX40_EMU_DIR", "DISPLAY",
    "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };

} // namespace

std::string BuildProductData()
{
    return VY_BINARY_DIR;
}

CAppHarness::CAppHarness(bool layOut)
    : m_root(m_dir.Path())
{
    SetUpFolders(layOut);
}

CAppHarness::CAppHarness(const std::string& root)
    : m_root(root)
{
    SetUpFolders(false);
}

void CAppHarness::SetUpFolders(bool layOut)
{
    // Saved before any change, so the destructor restores what the test process had.
    for (const char* name : kEnvNames) {
        const char* value = std::getenv(name);
        m_savedEnv[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::filesystem::create_directories(m_root + "/share");
    std::filesystem::create_directories(m_root + "/config");
    std::filesystem::create_directories(EmulatorFolder());
    setenv("XDG_DATA_HOME", (m_root + "/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (m_root + "/etc-xdg").c_str(), 1);
    setenv("PX40_EMU_DIR", EmulatorFolder().c_str(), 1);
    // No desktop: the program's hotkeys never grab keys of the desktop the
    // tests happen to run on (UseXDisplay gives it a private one).
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
    // The program speaks Chinese unless a test asks for another language.
    UseLanguage("zh_CN.UTF-8");
    if (layOut) {
        std::string error;
        // The product goes into the user data folder, which StartEmulator checks first.
        CProductData(BuildProductData()).LayOut(UserDataFolder(), error);
    }
    m_watcher = std::make_unique<QObject>();
    // The timer is a child of m_watcher, so resetting m_watcher ends the watching.
    auto* timer = new QTimer(m_watcher.get());
    QObject::connect(timer, &QTimer::timeout, [this] { OnWatch(); });
    timer->start(20);
}

CAppHarness::~CAppHarness()
{
    // The application stops before the watcher and emulators go, and the environment is restored
    // last.
    Stop();
    m_watcher.reset();
    m_emulators.clear();
    for (const auto& [name, value] : m_savedEnv) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::string CAppHarness::UserDataFolder() const
{
    return m_root + "/share/novarel/PX40";
}

emu::CEmuServer& CAppHarness::StartEmulator(const std::string& name, const emu::SEmuConfig& config)
{
    auto server = std::make_unique<emu::CEmuServer>(config);
    // The card knows the product the program ships: its effects and values.
    CArchiveResourceProvider product;
    const std::string installed = UserDataFolder() + "/data/res/layout";
    // Prefers the laid-out product, otherwise the copy in the build folder; when neither opens,
    // the state is left as the server's constructor made it.
    if (product.Open(std::filesystem::exists(installed) ? installed : BuildProductData() + "/data/res/layout"))
        server->WithState([&](emu::SEmuState& state) { emu::LoadProductDefaults(state, product); });
    server->Start(EmulatorFolder() + "/" + name);
    emu::CEmuServer& result = *server;
    // A second start under the same name replaces the entry and destroys the earlier server. The
    // returned reference lasts until StopEmulator or the harness's end.
    m_emulators[name] = std::move(server);
    return result;
}

void CAppHarness::StopEmulator(const std::string& name)
{
    auto it = m_emulators.find(name);
    if (it == m_emulators.end())
        return;
    it->second->Stop();
    std::error_code error;
    // The entry under the emulator folder that Start was given is removed too, ignoring errors.
    std::filesystem::remove(EmulatorFolder() + "/" + name, error);
    m_emulators.erase(it);
}

emu::CEmuServer* CAppHarness::Emulator(const std::string& name)
{
    auto it = m_emulators.find(name);
    return it == m_emulators.end() ? nullptr : it->second.get();
}

void CAppHarness::UseLanguage(const std::string& lang)
{
    // These take precedence over LANG for messages, so they are removed to let LANG decide.
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang.c_str(), 1);
}

void CAppHarness::UseXDisplay(const std::string& display)
{
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XDG_SESSION_TYPE", "x11", 1);
}

int CAppHarness::Start()
{
    m_host = std::make_unique<CVYAudioApp>();
    // A failed Init returns kExitFailed and leaves m_started false; the host object stays, so Stop
    // still stops it.
    if (!m_host->Init())
        return kExitFailed;
    m_started = true;
    return m_host->Start("");
}

void CAppHarness::Stop()
{
    if (!m_host)
        return;
    m_host->Stop();
    m_host.reset();
    m_started = false;
}

bool CAppHarness::QuitRequested() const
{
    return m_host && m_host->QuitRequested();
}

CCommonApp* CAppHarness::Client()
{
    return CurrentClient();
}

CMainDlg* CAppHarness::MainDlg()
{
    CCommonApp* client = CurrentClient();
    return client && client->GetMainHwnd() ? client->GetMainDlg() : nullptr;
}

CMainHideWnd* CAppHarness::HideWnd()
{
    return m_host ? m_host->GetHideWnd() : nullptr;
}

bool CAppHarness::IsDeviceOpen()
{
    ICommDeviceMgmt* manager = m_host ? m_host->GetDeviceManager() : nullptr;
    return manager && manager->IsOpen();
}

SWindow* CAppHarness::Find(const std::string& name)
{
    CMainDlg* main = MainDlg();
    return main ? main->FindChildByName(name) : nullptr;
}

SWindow* CAppHarness::FindById(int id)
{
    CMainDlg* main = MainDlg();
    return main ? main->FindChildByID(id) : nullptr;
}

bool CAppHarness::Click(const std::string& name)
{
    return ClickWidget(Find(name));
}

bool CAppHarness::ClickWidget(QWidget* widget)
{
    // A null or hidden widget is not clicked, and the result is false.
    if (!widget || !widget->isVisible())
        return false;
    // The press may delete the widget, so the release is sent only while it still exists.
    QPointer<QWidget> alive(widget);
    const QPoint centre = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, centre);
    if (alive)
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, centre);
    return true;
}

bool CAppHarness::WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before each round, so one that is already true returns at once
    // without pumping events.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Windows deleted later from outside any loop (the test's own calls).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

void CAppHarness::Pump(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

void CAppHarness::AnswerMessageBoxes(int button)
{
    // 0 stops answering; any other value is the button every modal message box is ended with from
    // now on.
    m_messageAnswer = button;
}

void CAppHarness::ChooseMenuItem(int id)
{
    // A one-shot choice: the next menu takes it and sets it back to -1. Because 0 matches no item,
    // a choice of 0 closes that menu.
    m_menuChoice = id;
}

std::optional<bool> CAppHarness::LastMenuCheck(int id) const
{
    auto it = m_menuChecks.find(id);
    return it == m_menuChecks.end() ? std::nullopt : std::optional<bool>(it->second);
}

void CAppHarness::OnWatch()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        // Only boxes running their modal loop are answered; the text and caption of the last one
        // are kept for the test.
        if (auto* box = qobject_cast<SMessageBoxImpl*>(widget); box && m_messageAnswer != 0 && box->IsModalRunning()) {
            m_lastMessageText = box->Text();
            m_lastMessageCaption = box->Caption();
            ++m_messageBoxes;
            box->EndDialog(m_messageAnswer);
            continue;
        }
        if (auto* dialog = qobject_cast<SInputHotKeyDlg*>(widget);
            dialog && m_hotkeyAnswer && dialog->IsModalRunning()) {
            if (auto* input = dialog->FindChildByName2<SHotKeyCtrl>("txt_hotkey_input"))
                input->SetHotKey(HotkeyVirtualKey(*m_hotkeyAnswer), HotkeyModifiers(*m_hotkeyAnswer));
            // One answer per dialog; OK is pressed through its button when it has one, as a user
            // would.
            m_hotkeyAnswer.reset();
            if (SWindow* ok = dialog->FindChildByID(IDOK))
                ok->FireCommand();
            else
                dialog->EndDialog(IDOK);
            continue;
        }
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && m_menuChoice >= 0) {
            // A menu whose submenu is open is chosen from there.
            if (QAction* active = menu->activeAction(); active && active->menu() && active->menu()->isVisible())
                continue;
            // A top-level menu starts a fresh record of check states, and a submenu adds to it.
            if (!qobject_cast<QMenu*>(menu->parentWidget()))
                m_menuChecks.clear();
            QAction* chosen = nullptr;
            QAction* submenu = nullptr;
            RecordMenu(menu, m_menuChoice, chosen, submenu);
            // The item lies in a submenu, so that submenu is opened. Being a top-level widget
            // itself, it is handled on a later tick.
            if (!chosen && submenu) {
                // The user opens the submenu that holds the item, as with the keyboard.
                menu->setActiveAction(submenu);
                QTest::keyClick(menu, Qt::Key_Right);
                continue;
            }
            // Counted as handled whether an item was chosen or the menu was closed because no item
            // has the id.
            ++m_menus;
            m_menuChoice = -1;
            if (chosen) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        }
    }
}

void CAppHarness::RecordMenu(QMenu* menu, int choice, QAction*& chosen, QAction*& submenu)
{
    // Walks the whole tree below the menu, recording every checkable item's state. chosen is set
    // only from this level, while submenu is the first action whose menu holds the choice at any
    // depth.
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            QAction* inner = nullptr;
            QAction* deeper = nullptr;
            RecordMenu(sub, choice, inner, deeper);
            if ((inner || deeper) && !submenu)
                submenu = action;
            continue;
        }
        const int id = action->data().toInt();
        if (action->isCheckable())
            m_menuChecks[id] = action->isChecked();
        if (id == choice && choice != 0)
            chosen = action;
    }
}

bool CAppHarness::RightClick(QWidget* widget)
{
    if (!widget)
        return false;
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    // The event goes straight to the widget and is handled before this returns. If its handler
    // opens a menu in a loop of its own, the watcher timer answers it from within that loop.
    QContextMenuEvent event(QContextMenuEvent::Mouse, middle, widget->mapToGlobal(middle));
    QCoreApplication::sendEvent(widget, &event);
    return true;
}

} // namespace vy::test
