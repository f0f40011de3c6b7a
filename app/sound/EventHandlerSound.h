#pragma once

#include "app/shell/DialogFolder.h"
#include "app/shell/PageHandler.h"
#include "app/sound/CloudPadFiller.h"
#include "app/sound/SoundPadTemplates.h"
#include "audio/AudioEngine.h"
#include "audio/AudioEngines.h"
#include "base/NotifyCenter.h"
#include "store/SoundItem.h"
#include "ui/toolkit/UiApp.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vy {

class CCloudSoundFileDownloader;
class CCloudSoundListDownloader;
class CCommonApp;
class CSoundFileDrop;
class CSoundPadStore;
class SProgress;
class SScrollView;
class STabCtrl;

// Control ids of the pads; the id also says which item is behind a pad.
namespace soundpad {
constexpr int kFavoriteBase = 14000;
constexpr int kBuiltInBase = 15000;
constexpr int kLocalBase = 15009;
constexpr int kDownloadedBase = 17000;
constexpr int kCloudBase = 18000;
constexpr int kCloudPageStride = 1000;
constexpr int kAddLocalId = 99999;

constexpr uint32_t kTimerPlay = 104;
constexpr uint32_t kTimerPlayMs = 200;
constexpr uint32_t kTimerCloudRetry = 106;
constexpr uint32_t kTimerCloudRetryMs = 20;

// Menu commands.
constexpr int kCmdSendFirst = 111; // 111-115: send to slot 1-5
constexpr int kCmdSendLast = 115;
constexpr int kCmdAddFavorite = 1000;
constexpr int kCmdRemoveFavorite = 1001;
constexpr int kCmdSetHotkey = 1002;
constexpr int kCmdClearHotkey = 1003;
constexpr int kCmdChangeHotkey = 1004;
constexpr int kCmdDeleteLocal = 1005;
constexpr int kCmdRenameLocal = 1007;

// Download modes of a cloud sound.
constexpr int kDownloadPlay = 0;
constexpr int kDownloadFavorite = 1;
constexpr int kDownloadSend = 2;
} // namespace soundpad

// The sound pad page of the main window: the favorites, local and
// downloaded grids and the cloud tabs, playing a pad on the card's output,
// the play display, context menus, local MP3 files, favorites' hotkeys, the
// volume popup and sending a pad to one of the card's sound slots. The
// favorites' hotkeys reach the hidden application window: the page watches
// the whole UI loop for them.
class CEventHandlerSound : public IPageHandler, public IMessageFilter {
public:
    CEventHandlerSound();
    ~CEventHandlerSound() override;

    bool Init(CMainDlg& mainDlg) override;
    bool OnUiEvent(CUiEvent& event) override;
    bool OnHostMessage(SHostWnd* host, uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result) override;
    // Favorites' hotkeys, whichever window they were delivered to.
    bool PreTranslateMessage(SHostWnd* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

    // Menu commands on the pad of the menu id (the menu's choice).
    void OnMenuCommand(int command);
    // The menu resource a pad's context menu uses; empty when none.
    std::string MenuFor(int id) const;

    // What tests look at.
    int LastPlayedId() const { return m_lastPlayId; }
    int MenuId() const { return m_menuId; }
    void SetMenuId(int id) { m_menuId = m_lastAskId = id; }
    const SoundItem& CurrentItem() const { return m_current; }
    CAudioEngines& Engines() { return m_engines; }
    const std::string& OutputDeviceName();

    // A script's play (the bus): the pad behind `id` plays as after a click
    // on it, but what goes wrong is shown as a tip, never in a dialog, and
    // returned; empty when the pad plays.
    std::string PlayPadQuietly(int id);
    // As the stop button.
    void StopPlaying();
    // The pad the play display shows playing, empty when none; and the
    // plays started so far, which tell a pad started again from one going on.
    std::string PlayingName() const;
    uint64_t PlaysStarted() const { return m_playsStarted; }

private:
    // Items behind ids.
    std::optional<SoundItem> ResolveItem(int id) const;
    bool PlayPad(int id);
    bool PlayItem(const SoundItem& item);
    void EnterPlayingDisplay();
    void EnterStoppedDisplay();
    void OnPlayTimer();
    void OnPlayStopChecked(bool checked);
    void OnDeviceChanged();

    void BuildFavorites();
    void BuildLocal();
    void BuildDownloaded();

    void ShowContextMenu(int id);
    void AddToFavorites(const SoundItem& item);
    void SetHotkey(size_t index);
    void ClearHotkey(size_t index);
    void DeleteLocal(int id);
    void RenameLocal(int id);
    void AddLocalMp3();
    // Sound files dropped onto the local pads: each named in turn; the
    // others are refused with a tip.
    void AddDroppedFiles(const std::vector<std::string>& paths);
    // Asks for the new pad's name and adds it.
    void AddLocalFile(const std::string& path);
    void SendToDevice(int slot);
    void OnDoSendData(const std::string& path, int fromResource);
    void OpenVolumePopup();
    void OnVolumeChange(int volume, bool settled);

    // Cloud.
    void StartCloudList();
    void StopCloudList();
    void OnCloudListFinished(bool success);
    // Shows (or hides) that the cloud list could not be fetched, and the retry button.
    void ShowCloudListFailed(bool failed);
    // Lights the pad of the sound that plays (none for null).
    void LightPad(SWindow* pad);
    // The cloud tabs shown: one per category, at most the template's count.
    size_t ShownCloudPages() const;
    void MarkCloudPads();
    void MarkCloudPad(SWindow& pad, const SoundItem& item) const;
    void BuildCloudTabs();
    void PlayCloudPad(int id);
    bool DownloadCloud(const SoundItem& item, int id, int mode);
    void OnCloudFileReady(const CEventBase& event);
    std::optional<std::pair<size_t, size_t>> CloudPosition(int id) const;

    void ShowTip(const std::string& text, bool error);
    // A dialog, or a tip while a script's call is answered.
    void ShowMessage(const std::string& text, const std::string& title);
    bool HotkeysOn() const;
    void UnregisterAll();
    void RegisterAll();
    void SaveTab(int index);
    void Destroy();

    CCommonApp* m_app = nullptr;
    CMainDlg* m_main = nullptr;
    CSoundPadStore* m_store = nullptr;
    SNotifyCenter* m_center = nullptr;
    bool m_ready = false;
    bool m_destroyed = false;
    CMessageFilterHook m_filter { *this };
    CAudioEngines m_engines;
    int m_lastPlayId = 0;
    QPointer<SWindow> m_litPad; // the pad of the sound playing, drawn lit
    int m_menuId = 0;
    int m_lastAskId = 0;
    int m_sendSlot = 1;
    SoundItem m_current;
    uint64_t m_playsStarted = 0;
    bool m_quiet = false; // a script's call: no dialog
    std::string m_playFailure; // why the last play did not start
    AudioStreamInfo m_streamInfo;
    bool m_polling = false;
    CSoundPadTemplates m_templates;
    // The last id of a cloud page is its "more" pad.
    CCloudPadFiller m_cloudPads { m_templates, soundpad::kCloudPageStride - 1 };
    std::optional<std::string> m_outputDevice;
    bool m_outputFallback = false; // the default output stands in for the card's
    bool m_fallbackTold = false; // the user was told so (once)
    CDialogFolder m_addFolder; // where the "+" dialog opens
    std::unique_ptr<CSoundFileDrop> m_localDrop; // files dropped onto the local pads

    std::unique_ptr<CCloudSoundListDownloader> m_cloudList;
    std::vector<std::unique_ptr<CCloudSoundFileDownloader>> m_cloudFiles;

    STabCtrl* m_tab = nullptr;
    SProgress* m_progress = nullptr;
    SWindow* m_playTime = nullptr;
    SWindow* m_totalTime = nullptr;
    SWindow* m_soundName = nullptr;
    SWindow* m_volumeButton = nullptr;
    SWindow* m_playStop = nullptr;
    SWindow* m_fetchAnimation = nullptr;
    SWindow* m_retryButton = nullptr;
    std::vector<CEventSubscription> m_subscriptions;
};

} // namespace vy
