/*
 * Runs the main window. It hooks the page handlers into event and message dispatch, restores the
 * hotkey switch and the one-touch soundtrack hotkey from the settings file, and handles the title
 * buttons, the main and one-touch menus and their commands. Hotkey state lives in CCommonApp, and
 * this window turns the switch and the one-touch key into registrations with the workspace, the
 * sound pad store and the registrar. Start-up tips wait until the window has shown. Write failures
 * reported by CPrivateProfile are queued back onto this window. OnDestroy tells the host, signs
 * the card off and ends the event loop.
 */
#include "app/shell/MainDlg.h"

#include "app/shell/AccessibleNames.h"
#include "app/shell/CommonApp.h"
#include "app/shell/DlgDeviceInfo.h"
#include "app/shell/MainHideWnd.h"
#include "app/shell/Pages.h"
#include "app/shell/UiLanguage.h"
#include "app/shell/VYAudioApp.h"
#include "base/HotkeyRegistrar.h"
#include "base/Log.h"
#include "base/PrivateProfile.h"
#include "platform/AutoRun.h"
#include "platform/OpenDocument.h"
#include "protocol/HotkeyPause.h"
#include "protocol/SettingsFile.h"
#include "protocol/VYAudioProtocol.h"
#include "store/SoundPadStore.h"
#include "ui/controls/InputDialogs.h"
#include "ui/controls/TipWnd.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/Tr.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <filesystem>

namespace vy {
namespace {

constexpr const char* kOneTouchCaption = "一键原声";
constexpr const char* kHotkeyTakenTip = "此热键已经被占用，设置热键失败！";
constexpr const char* kNoHotkeysText
    = "Global hotkeys cannot work on this desktop: it offers the program no way to receive them.";
// Long enough to read a few lines about files that were reset.
constexpr int kStartNoticeTipMs = 10000;
constexpr const char* kWriteFailedTip = "设置未能保存：无法写入文件 %s（文件夹只读或磁盘已满）。";
// The program speaks Chinese: its manual is the Chinese one, the English one
// where that is missing.
constexpr const char* kUserManualNames[] = { "manual.zh_CN.html", "manual.en.html" };

// Every settings read and write in this file goes through this one shared CSettingsFile instance.
CSettingsFile& Settings()
{
    return CSettingsFile::Instance();
}

} // namespace

// m_pages is built once here, but the handlers are hooked into dispatch only in OnInitDialog.
CMainDlg::CMainDlg(CCommonApp& app)
    : SHostWnd("LAYOUT:XML_MAINWND")
    , m_app(app)
    , m_pages(CreatePageHandlers())
{
}

CMainDlg::~CMainDlg()
{
    // Cleared first so that a late write failure can no longer queue a call to a window that is
    // being destroyed.
    CPrivateProfile::SetWriteFailureHandler(nullptr);
    m_filter.Remove();
    // Unhooks every page added in OnInitDialog, so the dispatch lists hold no pointers to pages
    // that m_pages will destroy after this body.
    for (auto& page : m_pages) {
        RemoveEventHandler(page.get());
        RemoveMessageHandler(page.get());
    }
}

bool CMainDlg::OnInitDialog()
{
    // The window always starts on top. When MainWinTopmost is 0, the timer drops the flag after
    // kTopmostTimeMs, so the window comes up in front without staying there.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int topmost = Settings().GetInt(settings::kSettings, "MainWinTopmost", 0);
    if (topmost == 0)
        SetTimer(kTopmostTimerId, kTopmostTimeMs);

    // Any non-zero EnableHoey value counts as on. The app's flag is set before the checkbox reads
    // it, so both agree.
    m_app.SetHotkeySwitch(Settings().GetInt(settings::kHotKey, "EnableHoey", 0) != 0 ? 1 : 0);
    m_hotkeySwitch = FindChildByName("chk_hotkey_switch");
    if (m_hotkeySwitch)
        m_hotkeySwitch->SetCheck(m_app.IsHotkeySwitchOn());

    // All pages are hooked in before any Init runs, so events sent during a page's Init already
    // reach every page.
    for (auto& page : m_pages) {
        AddEventHandler(page.get());
        AddMessageHandler(page.get());
    }
    for (auto& page : m_pages) {
        // A page that fails to initialise is only logged, and the window still comes up.
        if (!page->Init(*this))
            VY_LOG("a page of the main window did not initialise");
    }
    // No input-method composition in the main window.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    LinkCheckPair();
    AssignAccessibleNames(this);
    m_filter.Add();
    // The saved key is registered only if the switch restored above is on.
    LoadOneTouchHotkey();
    // Writes happen on any thread: the news comes back to this window.
    CPrivateProfile::SetWriteFailureHandler([this](const std::string& path) {
        QMetaObject::invokeMethod(
            this, [this, path] { TellWriteFailure(path); }, Qt::QueuedConnection);
    });
    // After the window has shown: the tip sits on it.
    if (!m_app.StartNotices().empty())
        QTimer::singleShot(0, this, [this] { TellStartNotices(); });
    else if (m_app.IsHotkeySwitchOn())
        QTimer::singleShot(0, this, [this] { TellIfNoHotkeys(); });
    return true;
}

void CMainDlg::TellStartNotices()
{
    // Notices are joined one per line. For example, "A" and "B" give "A\nB", with no leading
    // newline.
    std::string text;
    for (const std::string& notice : m_app.StartNotices())
        text += (text.empty() ? "" : "\n") + notice;
    // One tip: the hotkey notice would otherwise replace this one.
    IHotkeyRegistrar* registrar = m_app.GetHotkeyRegistrar();
    // Uses the same test as TellIfNoHotkeys. Setting m_toldNoHotkeys here stops that function from
    // showing a second tip later, for example when the switch is toggled.
    if (m_app.IsHotkeySwitchOn() && !(registrar && registrar->CanDeliver())) {
        m_toldNoHotkeys = true;
        text += "\n" + CUiApp::Instance().Translate("mainWindow", kNoHotkeysText);
    }
    ShowTipOnWindow(text, this, true, kStartNoticeTipMs);
}

void CMainDlg::TellIfNoHotkeys()
{
    IHotkeyRegistrar* registrar = m_app.GetHotkeyRegistrar();
    // The warning appears at most once per window: turning the switch on again afterwards shows
    // nothing. A missing registrar counts as unable to deliver.
    if (m_toldNoHotkeys || (registrar && registrar->CanDeliver()))
        return;
    m_toldNoHotkeys = true;
    ShowTipOnWindow(CUiApp::Instance().Translate("mainWindow", kNoHotkeysText), this, true, kNoHotkeysTipMs);
}

void CMainDlg::TellWriteFailure(const std::string& path)
{
    // Only the first write failure in the window's life is shown. Later paths are dropped, so one
    // read-only folder does not flood the user with tips.
    if (m_toldWriteFailure)
        return;
    m_toldWriteFailure = true;
    ShowTipOnWindow(TrFormat(kWriteFailedTip, { path }), this, true, kStartNoticeTipMs);
}

void CMainDlg::LinkCheckPair()
{
    // If either control is missing, the two stay independent.
    SWindow* a = FindChildByID(kMainCheckA);
    SWindow* b = FindChildByID(kMainCheckB);
    if (!a || !b)
        return;
    // b starts in a's state. Each button-down handler sets its partner to the opposite of the
    // clicked control's current state, which is the state the click is about to give it. A click
    // on b also dispatches a's command, so only a's handler acts on the change. Returning false
    // lets the click reach the control.
    b->SetCheck(a->IsChecked());
    a->SubscribeEvent(EventLButtonDown::kId, [b, a](CUiEvent&) {
        b->SetCheck(!a->IsChecked());
        return false;
    });
    b->SubscribeEvent(EventLButtonDown::kId, [this, a, b](CUiEvent&) {
        a->SetCheck(!b->IsChecked());
        EventCmd command(a);
        DispatchUiEvent(command);
        return false;
    });
}

void CMainDlg::LoadOneTouchHotkey()
{
    // A stored 0, which is also what ClearOneTouchHotkey writes, means no hotkey: the app state
    // stays unset and the button keeps its plain caption.
    const uint32_t value = static_cast<uint32_t>(Settings().GetInt(settings::kHotKey, "OneTouchSoundTrack", 0));
    if (value == 0)
        return;
    m_app.SetOneTouchHotkey(1, value);
    SetOneTouchCaption(Settings().GetString(settings::kHotKey, "OneTouchSoundTrackTxt", ""));
    // With the switch off the key is only remembered. OnHotkeySwitch registers it when the switch
    // turns on.
    if (m_app.IsHotkeySwitchOn()) {
        if (IHotkeyRegistrar* registrar = m_app.GetHotkeyRegistrar())
            registrar->RegisterHotkey(kMainOneTouchId, value);
    }
}

void CMainDlg::SetOneTouchCaption(const std::string& hotkeyText)
{
    SWindow* oneTouch = FindChildByID(kMainOneTouchId);
    if (!oneTouch)
        return;
    // The plain caption is used only when there is neither a text nor a set key. A set key with
    // empty text gives the caption followed by "()".
    if (hotkeyText.empty() && !m_app.IsOneTouchHotkeySet())
        oneTouch->SetWindowText(Tr(kOneTouchCaption));
    else
        oneTouch->SetWindowText(Tr(kOneTouchCaption) + "(" + hotkeyText + ")");
}

void CMainDlg::ShowNormal()
{
    // showNormal restores the window from minimised first. show, raise and activateWindow then
    // bring a hidden or covered window forward.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

bool CMainDlg::IsShownNormally() const
{
    return isVisible() && !isMinimized();
}

void CMainDlg::ShowTip(const std::string& text, int durationMs, bool error)
{
    ShowTipOnWindow(text, this, error, durationMs);
}

bool CMainDlg::PreTranslateMessage(SHostWnd* /*target*/, uint32_t msg, uintptr_t wParam, intptr_t /*lParam*/)
{
    // Only the one-touch hotkey is handled: it flips the button and fires its command as a click
    // would. The function returns false in every case, so the message continues to normal
    // handling.
    if (msg == WM_HOTKEY && static_cast<int>(wParam) == kMainOneTouchId) {
        if (SWindow* oneTouch = FindChildByID(kMainOneTouchId)) {
            oneTouch->SetCheck(!oneTouch->IsChecked());
            oneTouch->FireCommand();
        }
    }
    return false;
}

bool CMainDlg::OnUiEvent(CUiEvent& event)
{
    const std::string& name = event.NameFrom();
    if (event.Id() == EventCmd::kId) {
        if (name == "btn_close") {
            // The close button destroys the window the same way OnClose does, which leads to
            // OnDestroy and the program's exit.
            hide();
            DestroyWindow();
            return true;
        }
        if (name == "btn_min") {
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
            return true;
        }
        if (name == "btn_max") {
            SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            return true;
        }
        if (name == "btn_restore") {
            SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            return true;
        }
        if (name == "btn_menu") {
            // The main menu opens under the button; its items are window commands.
            if (SWindow* button = event.Sender()) {
                SMenu menu;
                if (menu.LoadMenu("SMENU:menu_main")) {
                    // The check marks are refreshed each time the menu opens: autorun from the
                    // system, and the language from device.cfg.
                    menu.CheckMenuItem(maincmd::kAutoRun, IsAutoRun(kAutoRunName));
                    CheckLanguageChoice(menu);
                    // The menu is anchored at the button's bottom-left corner, in screen
                    // coordinates.
                    const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
                    menu.TrackPopupMenu(0, at.x(), at.y(), this);
                }
            }
            return true;
        }
        if (name == "btn_customservice")
            return true;
        if (name == "chk_hotkey_switch") {
            OnHotkeySwitch();
            return true;
        }
    }
    if (event.Id() == EventCtxMenu::kId && event.IdFrom() == kMainOneTouchId) {
        auto& menuEvent = static_cast<EventCtxMenu&>(event);
        SMenu menu;
        // menu_one1 loads when a one-touch key is set, and menu_one when none is.
        if (menu.LoadMenu(m_app.IsOneTouchHotkeySet() ? "SMENU:menu_one1" : "SMENU:menu_one")) {
            const QPoint at = mapToGlobal(menuEvent.pt);
            menu.TrackPopupMenu(0, at.x(), at.y(), this);
        }
        return true;
    }
    return SHostWnd::OnUiEvent(event);
}

void CMainDlg::OnHotkeySwitch()
{
    // A missing checkbox reads as off.
    const bool on = m_hotkeySwitch ? m_hotkeySwitch->IsChecked() : false;
    const bool wasOn = m_app.IsHotkeySwitchOn();
    CVYAudioProtocol* workspace = m_app.GetWorkSpace();
    IHotkeyRegistrar* registrar = m_app.GetHotkeyRegistrar();
    // Registrations change only on a real change of state; clicking to the same state just
    // rewrites the setting. Effect keys, sound pad keys and the one-touch key are switched
    // together.
    if (wasOn && !on) {
        if (workspace)
            workspace->UnregisterEffectHotkeys();
        m_app.GetSoundPadStore().UnregisterHotkeys();
        if (registrar)
            registrar->UnregisterHotkey(kMainOneTouchId);
    } else if (!wasOn && on) {
        if (workspace)
            workspace->RegisterEffectHotkeys();
        m_app.GetSoundPadStore().RegisterHotkeys();
        if (registrar && m_app.IsOneTouchHotkeySet())
            registrar->RegisterHotkey(kMainOneTouchId, m_app.OneTouchHotkey());
    }
    // The flag is updated after the registrations, which compare against the previous value held
    // in wasOn.
    m_app.SetHotkeySwitch(on ? 1 : 0);
    Settings().SetInt(settings::kHotKey, "EnableHoey", on ? 1 : 0);
    // Warns at most once when the desktop cannot deliver hotkeys. Turning the switch off says
    // nothing.
    if (on)
        TellIfNoHotkeys();
}

void CMainDlg::OnCommand(int id)
{
    switch (id) {
    case maincmd::kDeviceInfo:
        ShowDeviceInfo();
        break;
    case maincmd::kUserManual:
        OpenUserManual();
        break;
    case maincmd::kShow:
        ShowNormal();
        break;
    case maincmd::kAutoRun:
        // Without a tray (some desktops have none) this is its only way.
        CMainHideWnd::ToggleAutoRun();
        break;
    case maincmd::kExit:
        // Posting WM_CLOSE takes the same path as the window's own close, through OnClose and then
        // OnDestroy.
        PostMessage(WM_CLOSE, 0, 0);
        break;
    case maincmd::kLanguageDesktop:
    case maincmd::kLanguageChinese:
    case maincmd::kLanguageEnglish:
        ChooseLanguage(id);
        break;
    case maincmd::kSetOneTouch:
        SetOneTouchHotkey();
        break;
    case maincmd::kClearOneTouch:
        ClearOneTouchHotkey();
        break;
    default:
        SHostWnd::OnCommand(id);
        break;
    }
}

std::string CMainDlg::DeviceCfgPath() const
{
    // device.cfg also holds the language choice that the menu reads and writes.
    return m_app.DataFolder() + "/device.cfg";
}

void CMainDlg::CheckLanguageChoice(SMenu& menu) const
{
    const std::string choice = LanguageChoice(DeviceCfgPath());
    // A choice starting with "zh" (for example "zh_CN") checks Chinese, one starting with "en"
    // checks English, and anything else, including an empty choice, checks the desktop entry.
    const int checked = choice.rfind("zh", 0) == 0 ? maincmd::kLanguageChinese
        : choice.rfind("en", 0) == 0               ? maincmd::kLanguageEnglish
                                                   : maincmd::kLanguageDesktop;
    for (int id : { maincmd::kLanguageDesktop, maincmd::kLanguageChinese, maincmd::kLanguageEnglish })
        menu.CheckMenuItem(id, id == checked);
}

void CMainDlg::ChooseLanguage(int id)
{
    // The desktop entry saves an empty choice. If saving fails, no tip is shown.
    const std::string choice = id == maincmd::kLanguageChinese ? "zh_CN" : id == maincmd::kLanguageEnglish ? "en" : "";
    if (!SaveLanguageChoice(DeviceCfgPath(), choice))
        return;
    ShowTipOnWindow(Tr("语言将在下次启动程序时更改。"), this, false, kStartNoticeTipMs);
}

void CMainDlg::ShowDeviceInfo()
{
    // Centred over this window; it closes itself when the user clicks elsewhere.
    auto* dialog = new CDlgDeviceInfo(m_app.GetWorkSpace(), this);
    // The dialog deletes itself and its pointer is not kept. A failed Show has already scheduled
    // the deletion.
    dialog->Show(std::nullopt);
}

void CMainDlg::OpenUserManual()
{
    // Installed: <prefix>/bin -> <prefix>/share/doc/vyaudio/manual; run from
    // a build tree: <build>/app -> <build>/doc/manual.
    const std::filesystem::path bin(m_app.ExeFolder());
    // Two candidate folders, each tried with the Chinese manual and then the English one. The
    // first regular file found is opened.
    const std::filesystem::path folders[] = {
        bin.parent_path() / "share/doc/vyaudio/manual",
        bin.parent_path() / "doc/manual",
    };
    // The error_code overload makes unreadable paths count as missing instead of throwing.
    std::error_code error;
    for (const std::filesystem::path& folder : folders) {
        for (const char* name : kUserManualNames) {
            const std::string path = (folder / name).lexically_normal().string();
            if (!std::filesystem::is_regular_file(path, error))
                continue;
            VY_LOG("opening the user manual %s", path.c_str());
            // Once a file is found the search stops, whether or not opening it succeeds.
            if (!OpenDocument(path))
                ShowTipOnWindow(Tr("没有可以打开使用手册的程序：") + path, this, true, kStartNoticeTipMs);
            return;
        }
    }
    // Nothing happening at all would look like a broken menu.
    VY_LOG("no user manual in %s", folders[0].lexically_normal().c_str());
    ShowTipOnWindow(
        Tr("未安装使用手册。请运行 \"vyaudio --help\" 或 \"man vyaudio\" 查看用法。"), this, true, kStartNoticeTipMs);
}

void CMainDlg::SetOneTouchHotkey()
{
    CVYAudioProtocol* workspace = m_app.GetWorkSpace();
    CHotkeyPause paused(workspace);
    SInputHotKeyDlg dialog("LAYOUT:XML_HOTKEYDLG", m_app.OneTouchHotkey(), Tr(kOneTouchCaption), this);
    if (dialog.DoModal() != IDOK)
        return;
    const uint32_t value = dialog.Hotkey();
    // A key counts as taken when a sound pad or an effect already uses it.
    const bool taken = m_app.GetSoundPadStore().IsPadHotkeyUsed(value) || (workspace && workspace->IsHotkeyUsed(value));
    // A key another program holds is refused as well; the old one stays.
    if (taken || (workspace && !workspace->TryHotkey(kMainOneTouchId, value))) {
        ShowTipOnWindow(Tr(kHotkeyTakenTip), this, true, 2000);
        return;
    }
    // TryHotkey is reached only when a workspace exists. With none, any key that no pad uses is
    // accepted here.
    m_app.SetOneTouchHotkey(1, value);
    SetOneTouchCaption(dialog.HotkeyText());
    Settings().SetInt(settings::kHotKey, "OneTouchSoundTrack", static_cast<long>(value));
    Settings().SetString(settings::kHotKey, "OneTouchSoundTrackTxt", dialog.HotkeyText());
}

void CMainDlg::ClearOneTouchHotkey()
{
    // The key is unregistered whether or not the switch is on, before the app state and settings
    // are cleared.
    if (IHotkeyRegistrar* registrar = m_app.GetHotkeyRegistrar())
        registrar->UnregisterHotkey(kMainOneTouchId);
    m_app.SetOneTouchHotkey(0, 0);
    // Written as the string "0". LoadOneTouchHotkey reads it back as the integer 0, meaning no
    // key.
    Settings().SetString(settings::kHotKey, "OneTouchSoundTrack", "0");
    Settings().SetString(settings::kHotKey, "OneTouchSoundTrackTxt", "");
    if (SWindow* oneTouch = FindChildByID(kMainOneTouchId))
        oneTouch->SetWindowText(Tr(kOneTouchCaption));
}

void CMainDlg::OnTimer(uint32_t id)
{
    if (id == kTopmostTimerId) {
        // One-shot: the timer is killed on its first tick.
        KillTimer(kTopmostTimerId);
        // Only the window system's flag changes: setWindowFlag would hide
        // and show the window again, which closes a menu the user opened.
        overrideWindowFlags(windowFlags() & ~Qt::WindowStaysOnTopHint);
        if (QWindow* window = windowHandle())
            window->setFlag(Qt::WindowStaysOnTopHint, false);
        return;
    }
    SHostWnd::OnTimer(id);
}

intptr_t CMainDlg::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // Only a session that really ends (wParam non-zero) leaves here; a query or a cancelled end
    // falls through.
    if (msg == WM_ENDSESSION && wParam != 0) {
        // The desktop session ends: leave as a close does (the card is signed off).
        DestroyWindow();
        return 0;
    }
    // After saving, the message still goes on to the base handler and the pages.
    if (msg == WMU_APP_NOTIFY && wParam == kAppNotifySaveState) {
        // A checkpoint (or a logout that may yet be cancelled): save, go on.
        if (CVYAudioProtocol* workspace = m_app.GetWorkSpace())
            workspace->SaveLastState();
    }
    const intptr_t result = SHostWnd::HandleMessage(msg, wParam, lParam);
    // The pages have let the lost link go; a card still plugged in is tried
    // again until it answers.
    if (msg == WMU_APP_NOTIFY && wParam == kAppNotifyHeartbeatLost)
        m_app.StartReconnecting();
    return result;
}

void CMainDlg::OnClose()
{
    hide();
    DestroyWindow();
}

void CMainDlg::OnDestroy()
{
    // Repeats the destructor's cleanup, so no timer, filter or write-failure callback outlives the
    // destroyed window.
    KillTimer(kTopmostTimerId);
    m_filter.Remove();
    CPrivateProfile::SetWriteFailureHandler(nullptr);
    // The host hears of the exit before the card is signed off, and PostQuit comes last so the
    // event loop ends only after both.
    if (IAppHost* host = m_app.GetHost())
        host->OnClientExit();
    // The workspace keeps its last state and lets the card go.
    m_app.SignOffAndDisconnect();
    CVYAudioApp::PostQuit();
}

} // namespace vy
