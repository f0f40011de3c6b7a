#pragma once

#include "app/shell/PageHandler.h"
#include "protocol/TipSink.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/UiApp.h"

#include <memory>
#include <vector>

namespace vy {

class CCommonApp;
class SMenu;

// Control and hotkey ids of the main window frame.
constexpr int kMainOneTouchId = 7010;
constexpr int kMainCheckA = 7004;
constexpr int kMainCheckB = 7006;
constexpr uint32_t kTopmostTimerId = 107;
constexpr uint32_t kTopmostTimeMs = 500;
// How long the tip saying that this desktop has no global hotkeys stays.
constexpr int kNoHotkeysTipMs = 5000;

// Window commands of the main window (sent by the menus).
namespace maincmd {
constexpr int kDeviceInfo = 1;
constexpr int kUserManual = 3;
constexpr int kShow = 7;
constexpr int kAutoRun = 8;
constexpr int kExit = 10;
constexpr int kLanguageDesktop = 20;
constexpr int kLanguageChinese = 21;
constexpr int kLanguageEnglish = 22;
constexpr int kSetOneTouch = 1100;
constexpr int kClearOneTouch = 1101;
} // namespace maincmd

// The main window ("LAYOUT:XML_MAINWND"): the frame with its system
// buttons, the hotkey master switch and the one-touch soundtrack toggle,
// hosting the three pages. Every control event and message goes to the
// pages first (effect, sound pads, recording); the frame handles the rest.
class CMainDlg : public SHostWnd, public IMessageFilter, public ITipSink {
    Q_OBJECT
public:
    explicit CMainDlg(CCommonApp& app);
    ~CMainDlg() override;

    CCommonApp& App() { return m_app; }
    // The pages in the order they see events.
    const std::vector<std::unique_ptr<IPageHandler>>& Pages() const { return m_pages; }
    SWindow* HotkeySwitch() const { return m_hotkeySwitch; }

    // Brings the window to the front in its normal state.
    void ShowNormal();
    // Visible and not minimised.
    bool IsShownNormally() const;

    // ITipSink: a tip over the main window.
    void ShowTip(const std::string& text, int durationMs, bool error) override;

    // IMessageFilter: WM_HOTKEY 7010 toggles the one-touch soundtrack.
    bool PreTranslateMessage(SHostWnd* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

    // Algorithm of the hotkey master switch, with the new check state.
    void OnHotkeySwitch();
    // Commands 1100 and 1101.
    void SetOneTouchHotkey();
    void ClearOneTouchHotkey();

protected:
    bool OnInitDialog() override;
    bool OnUiEvent(CUiEvent& event) override;
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    void OnTimer(uint32_t id) override;
    void OnCommand(int id) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    void LinkCheckPair();
    void LoadOneTouchHotkey();
    void ShowDeviceInfo();
    std::string DeviceCfgPath() const;
    void CheckLanguageChoice(SMenu& menu) const;
    void ChooseLanguage(int id);
    void OpenUserManual();
    void SetOneTouchCaption(const std::string& hotkeyText);
    // Once per start, when the switch is on where nothing delivers hotkeys.
    void TellIfNoHotkeys();
    // Once per start, what became of damaged files.
    void TellStartNotices();
    // Once per start, a file that could not be written.
    void TellWriteFailure(const std::string& path);

    CCommonApp& m_app;
    std::vector<std::unique_ptr<IPageHandler>> m_pages;
    SWindow* m_hotkeySwitch = nullptr;
    CMessageFilterHook m_filter { *this };
    bool m_toldNoHotkeys = false;
    bool m_toldWriteFailure = false;
};

} // namespace vy
