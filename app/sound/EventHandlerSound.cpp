/*
 * Runs the sound page of the main window. It builds the favorite, local (built-in plus user
 * files), downloaded and cloud pad grids, and maps each control id back to its SoundItem through
 * fixed id ranges. Pads play through the audio engine, with a play timer driving the progress
 * display, and context menus handle favorites, hotkeys, renames, deletes and sends to the device.
 * The cloud list and cloud files are fetched by downloader objects whose completion returns as
 * notify-center events. Init must succeed before events are handled; Destroy, from WM_DESTROY or
 * the destructor, unsubscribes, stops the downloads and releases the player.
 */
#include "app/sound/EventHandlerSound.h"

#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "app/sound/SaveSoundToDeviceProgressDlg.h"
#include "app/sound/SendDataEvents.h"
#include "app/sound/SoundFileDrop.h"
#include "app/sound/SoundPadGrid.h"
#include "app/sound/SoundTimeText.h"
#include "app/sound/SoundVolumeDlgEventHandle.h"
#include "audio/CardDeviceChooser.h"
#include "audio/EventPlaybackMsg.h"
#include "audio/SoundProbe.h"
#include "base/HotkeyText.h"
#include "base/Log.h"
#include "base/MessageTarget.h"
#include "cloud/CloudEvents.h"
#include "cloud/CloudFileName.h"
#include "cloud/CloudSoundFileDownloader.h"
#include "cloud/CloudSoundListDownloader.h"
#include "protocol/VYAudioProtocol.h"
#include "store/BuiltInSounds.h"
#include "store/SoundPadStore.h"
#include "ui/controls/InputDialogs.h"
#include "ui/toolkit/DarkStyle.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/toolkit/SliderBar.h"
#include "ui/toolkit/TabCtrl.h"
#include "ui/toolkit/Tr.h"
#include "ui/toolkit/UiApp.h"

#include <QCursor>
#include <QFileDialog>

#include <filesystem>

namespace vy {
namespace {

using namespace soundpad;

// The section and key under which the selected tab is saved in the workspace settings.
constexpr const char* kTabSection = "nCurSelTabIndex";
constexpr const char* kTabKey = "tabSound";
constexpr int kStopThreadMs = 100;
constexpr const char* kNotASoundTip = "下载的文件不是可以播放的声音";
constexpr int kRenameMaxChars = 7;
// A cloud pad whose sound is here, and one that a press downloads first.
const QColor kCloudPadText(0xe6, 0xe6, 0xe6);
const QColor kCloudPadRemoteText(0x8a, 0x90, 0x98);
constexpr const char* kSoundUiDef = "uidef:xml_sound";
// A pad is played live: the sound server is asked for a short buffer, so
// that the output starts it at once.
constexpr int kPadLatencyMs = 30;

// Both ends are inclusive.
bool InRange(int id, int first, int last)
{
    return id >= first && id <= last;
}

// The last id of a cloud page belongs to its "more" pad, not to a sound.
bool IsMorePad(int id)
{
    // Each of ten cloud pages owns kCloudPageStride ids, and the last one is its "more" pad. For
    // example, kCloudBase + kCloudPageStride - 1 is page 0's more pad.
    return InRange(id, kCloudBase, kCloudBase + 10 * kCloudPageStride - 1)
        && (id - kCloudBase) % kCloudPageStride == kCloudPageStride - 1;
}

bool FileExists(const std::string& path)
{
    std::error_code ignored;
    // An empty path is false, and a filesystem error counts as not existing.
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

// The pad id a control event belongs to: the sender's, or the nearest
// parent's (a favorite's hotkey text sits inside its pad).
int PadIdOf(SWindow* sender)
{
    // Walks up from the sender to the first window whose id is a pad id or the add-local button.
    // Returns 0 when there is none.
    for (SWindow* w = sender; w; w = w->ParentWindow()) {
        if (InRange(w->GetID(), kFavoriteBase, kCloudBase + 10 * kCloudPageStride) || w->GetID() == kAddLocalId)
            return w->GetID();
    }
    return 0;
}

} // namespace

// The page's skins and styles. The main window's layout includes the page,
// so they must be known before it is built: the page is made first.
static void LoadSoundUiDef()
{
    // Loaded only while the style is still unknown, so calling it from both the constructor and
    // Init loads it once.
    if (CUiApp* ui = CUiApp::Current(); ui && !ui->GetStyle("cls_sound_btn"))
        ui->LoadUiDef(kSoundUiDef);
}

CEventHandlerSound::CEventHandlerSound()
{
    LoadSoundUiDef();
    // Each pad the filler makes is dimmed or not according to whether its sound is downloaded.
    m_cloudPads.SetPadMade([this](SWindow& pad, const SoundItem& item) { MarkCloudPad(pad, item); });
}

CEventHandlerSound::~CEventHandlerSound()
{
    Destroy();
}

// --- initialisation ----------------------------------------------------

bool CEventHandlerSound::Init(CMainDlg& mainDlg)
{
    m_main = &mainDlg;
    m_app = &mainDlg.App();
    m_engines.SetPlayerLatency(kPadLatencyMs);
    m_store = &m_app->GetSoundPadStore();
    // Falls back to the current notify center. Without either, Init fails and the page never
    // becomes ready.
    m_center = m_app->GetNotifyCenter() ? m_app->GetNotifyCenter() : SNotifyCenter::Current();
    LoadSoundUiDef();
    if (!m_center)
        return false;

    // Subscriptions are kept in m_subscriptions, which Destroy clears.
    auto subscribe = [this](uint32_t id, SNotifyCenter::Handler handler) {
        m_subscriptions.emplace_back(*m_center, id, std::move(handler));
    };
    subscribe(events::kDoSendData, [this](const CEventBase& e) {
        const auto& send = static_cast<const EventDoSendData&>(e);
        OnDoSendData(send.Path(), send.FromResource());
    });
    subscribe(events::kVolumeChange, [this](const CEventBase& e) {
        const auto& change = static_cast<const EventVolumeChange&>(e);
        OnVolumeChange(change.Volume(), change.Settled());
    });
    subscribe(events::kPlaybackMsg, [](const CEventBase&) {
        // The end of a playback is seen by the play timer.
    });
    subscribe(events::kThreadCloudSoundFinish, [this](const CEventBase& e) {
        const auto& finish = static_cast<const EventThreadCloudSoundFinishEvent&>(e);
        // A finish from another or an older list job is ignored by comparing the job pointer with
        // the current one.
        if (m_cloudList && finish.Thread() == m_cloudList.get())
            OnCloudListFinished(finish.Success() != 0);
    });
    subscribe(events::kCloudSoundFileReady, [this](const CEventBase& e) { OnCloudFileReady(e); });
    subscribe(events::kDeviceChanged, [this](const CEventBase&) { OnDeviceChanged(); });

    // A missing pad template is only logged, and the grids are still built.
    if (const IResourceProvider* resources = m_app->GetUiResources(); !resources || !m_templates.Load(*resources))
        VY_LOG("sound pads: the \"ui\" document lacks a pad template");

    m_tab = m_main->FindChildByName2<STabCtrl>("tab_sound");
    SWindow* container = m_main->FindChildByName("container_sound");
    if (container) {
        m_playTime = container->FindChildByName("txt_sound_play_time");
        m_progress = container->FindChildByName2<SProgress>("progress_sound_play");
        m_totalTime = container->FindChildByName("txt_sound_total_time");
        m_soundName = container->FindChildByName("sound_name");
    }
    m_volumeButton = m_main->FindChildByName("btn_volume");
    m_playStop = m_main->FindChildByName("check_sound_playAndstop");
    m_fetchAnimation = m_main->FindChildByName("ani_fetch_cloud_sound");
    m_retryButton = m_main->FindChildByName("btn_cloud_sound_retry");

    if (m_tab) {
        const int saved = m_app->GetWorkSpace() ? m_app->GetWorkSpace()->Settings().GetInt(kTabSection, kTabKey, 0) : 0;
        // Only the three fixed tabs are restored here. A saved cloud tab is restored in
        // BuildCloudTabs once its tab exists.
        if (saved >= 0 && saved <= 2)
            m_tab->SetCurSel(saved);
    }
    BuildFavorites();
    BuildLocal();
    BuildDownloaded();
    EnterStoppedDisplay();
    if (auto* local = m_main->FindChildByName2<SScrollView>("scrollview_sound_local"))
        m_localDrop = std::make_unique<CSoundFileDrop>(
            *local, [this](const std::vector<std::string>& paths) { AddDroppedFiles(paths); });

    // Pad hotkeys are registered only while the app's hotkey switch is on.
    if (HotkeysOn())
        m_store->RegisterHotkeys();
    StartCloudList();
    m_filter.Add();
    // Set last, so events that arrive during Init are ignored.
    m_ready = true;
    return true;
}

// --- events and messages -----------------------------------------------

bool CEventHandlerSound::OnUiEvent(CUiEvent& event)
{
    if (!m_ready)
        return false;
    const std::string& name = event.NameFrom();
    if (event.Id() == EventCtxMenu::kId) {
        const int id = PadIdOf(event.Sender());
        // A context menu opens only for pad ids, and never for a "more" pad.
        if (!InRange(id, kFavoriteBase, kCloudBase + 10 * kCloudPageStride - 1) || IsMorePad(id))
            return false;
        ShowContextMenu(id);
        return true;
    }
    if (event.Id() == EventTabSelChanged::kId && name == "tab_sound") {
        SaveTab(static_cast<const EventTabSelChanged&>(event).uNewSel);
        // Returns false so other handlers also see the tab change.
        return false;
    }
    if (event.Id() != EventCmd::kId)
        return false;
    const int id = event.IdFrom();
    // This range covers favorite, built-in, local and downloaded pads.
    if (InRange(id, kFavoriteBase, kCloudBase - 1))
        return PlayPad(id), true;
    // The more-pad test must come before the cloud range below, which contains it. For example,
    // page 1's more pad kCloudBase + 2*kCloudPageStride - 1 gives firstId kCloudBase +
    // kCloudPageStride.
    if (IsMorePad(id))
        return m_cloudPads.ShowMore(id - (kCloudPageStride - 1)), true;
    if (InRange(id, kCloudBase, kCloudBase + 10 * kCloudPageStride))
        return PlayCloudPad(id), true;
    if (id == kAddLocalId)
        return AddLocalMp3(), true;
    if (name == "btn_volume")
        return OpenVolumePopup(), true;
    if (name == "btn_sound_stop")
        return StopPlaying(), true;
    if (name == "check_sound_playAndstop")
        return OnPlayStopChecked(event.Sender() && event.Sender()->IsChecked()), true;
    if (name == "btn_cloud_sound_retry") {
        // The retry runs from a timer. Its handler kills the timer and restarts the list job.
        m_main->SetTimer(kTimerCloudRetry, kTimerCloudRetryMs);
        return true;
    }
    return false;
}

bool CEventHandlerSound::OnHostMessage(SHostWnd*, uint32_t msg, uintptr_t wParam, intptr_t, intptr_t& result)
{
    if (!m_ready)
        return false;
    switch (msg) {
    case WM_TIMER:
        if (wParam == kTimerPlay) {
            OnPlayTimer();
            result = 0;
            return true;
        }
        if (wParam == kTimerCloudRetry) {
            m_main->KillTimer(kTimerCloudRetry);
            StartCloudList();
            result = 0;
            return true;
        }
        return false;
    case WMU_APP_NOTIFY:
        if (wParam == kAppNotifyHeartbeatLost)
            OnDeviceChanged();
        return false; // the other pages and the frame see it too
    case WM_DESTROY:
        Destroy();
        return false; // the window and the other pages see it too
    default:
        return false;
    }
}

bool CEventHandlerSound::PreTranslateMessage(SHostWnd*, uint32_t msg, uintptr_t wParam, intptr_t)
{
    // A hotkey's wParam is taken as a favorite's pad id. The message is never consumed.
    if (msg == WM_HOTKEY && m_ready && HotkeysOn()
        && InRange(static_cast<int>(wParam), kFavoriteBase, kFavoriteBase + 999))
        PlayPad(static_cast<int>(wParam));
    // The effect page and the frame look at their own ids.
    return false;
}

// --- items behind ids ----------------------------------------------------

std::optional<SoundItem> CEventHandlerSound::ResolveItem(int id) const
{
    auto from = [](const std::vector<SoundItem>& list, int index) -> std::optional<SoundItem> {
        // A negative or too-large index gives no item.
        if (index < 0 || static_cast<size_t>(index) >= list.size())
            return std::nullopt;
        return list[static_cast<size_t>(index)];
    };
    if (InRange(id, kFavoriteBase, kBuiltInBase - 1))
        return from(m_store->GetFavorites(), id - kFavoriteBase);
    // Built-in sounds come from a fixed table indexed by the id's offset, not from the store.
    if (InRange(id, kBuiltInBase, kLocalBase - 1))
        return BuiltInSoundItem(static_cast<size_t>(id - kBuiltInBase));
    if (InRange(id, kLocalBase, kDownloadedBase - 1))
        return from(m_store->GetLocalItems(), id - kLocalBase);
    if (InRange(id, kDownloadedBase, kCloudBase - 1))
        return from(m_store->GetDownloadedItems(), id - kDownloadedBase);
    if (auto position = CloudPosition(id))
        return m_store->GetCloudItem(position->first, position->second);
    return std::nullopt;
}

std::optional<std::pair<size_t, size_t>> CEventHandlerSound::CloudPosition(int id) const
{
    if (id < kCloudBase)
        return std::nullopt;
    // For example, kCloudBase + 2*kCloudPageStride + 5 gives page 2, index 5. Ids below kCloudBase
    // give no position.
    const int page = (id - kCloudBase) / kCloudPageStride;
    const int index = (id - kCloudBase) % kCloudPageStride;
    return std::make_pair(static_cast<size_t>(page), static_cast<size_t>(index));
}

// --- playing -----------------------------------------------------------------

const std::string& CEventHandlerSound::OutputDeviceName()
{
    // The card's output, once found, stays chosen; without it every play
    // looks again (it may be plugged in later).
    if (!m_outputDevice || m_outputFallback) {
        // The chosen name is kept. While the fallback is in use it is looked up again on each
        // play, and the fallback tip shows only once for this handler.
        const DeviceDesc& desc = m_app->GetDeviceDesc();
        CardDeviceChoice choice = ChooseCardOutput({ desc.name, desc.vid, desc.pid });
        m_outputDevice = choice.EngineName();
        m_outputFallback = choice.IsFallback();
        if (m_outputFallback && !m_fallbackTold) {
            m_fallbackTold = true;
            ShowTip(Tr("未找到声卡的音频输出，改用系统默认设备播放"), true);
        }
    }
    return *m_outputDevice;
}

bool CEventHandlerSound::PlayPad(int id)
{
    // Recorded before resolving, so a failed play still updates the id and EnterPlayingDisplay can
    // compare it against what actually plays.
    m_lastPlayId = id;
    std::optional<SoundItem> item = ResolveItem(id);
    if (!item)
        return false;
    return PlayItem(*item);
}

bool CEventHandlerSound::PlayItem(const SoundItem& item)
{
    m_current = item;
    m_playFailure.clear();
    bool opened = false;
    if (item.kind == kSoundKindBuiltIn) {
        std::string bytes;
        const IResourceProvider* resources = m_app->GetUiResources();
        // A built-in sound is read from the "MP3" resources into memory and played from there. A
        // missing or empty resource shows a message box, or a tip while quiet.
        if (!resources || !resources->Find("MP3", item.Path(), bytes) || bytes.empty()) {
            m_playFailure = Tr("播放失败，未找到资源！");
            ShowMessage(m_playFailure, Tr("提示"));
            return false;
        }
        opened = m_engines.OpenPlayerMemory(OutputDeviceName(), bytes.data(), bytes.size(), kAudioFormatMp3);
    } else if (item.kind == kSoundKindFile) {
        if (std::string missing = CSoundPadGrid::MissingFileText(item); !missing.empty()) {
            m_playFailure = missing;
            ShowTip(missing, true);
            return false;
        }
        // A user file is played from its path once MissingFileText has found it present.
        opened = m_engines.OpenPlayer(OutputDeviceName(), item.Path());
    } else {
        m_playFailure = Tr("播放失败");
        return false; // a cloud item plays from its downloaded copy
    }
    bool started = false;
    // Volume is applied before Start, with the same value for both channels.
    if (opened && m_engines.Player()) {
        const int volume = m_store->GetVolume();
        m_engines.Player()->SetVolume(volume, volume);
        started = m_engines.Player()->Start();
    }
    // Any failure to open or start releases the player and resets the display to stopped.
    if (!opened || !started) {
        VY_LOG("sound pads: cannot play %s: %s", item.Path().c_str(), m_engines.LastErrorText().c_str());
        m_engines.ReleasePlayer();
        m_playFailure = Tr("播放失败");
        ShowTip(m_playFailure, true);
        EnterStoppedDisplay();
        return false;
    }
    ++m_playsStarted;
    EnterPlayingDisplay();
    return true;
}

std::string CEventHandlerSound::PlayPadQuietly(int id)
{
    // While quiet, ShowMessage shows a tip instead of a modal box. The previous state is restored,
    // so calls can nest. Returns an empty string on success, or else the failure text.
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    const bool played = PlayPad(id);
    m_quiet = wasQuiet;
    if (played)
        return {};
    return m_playFailure.empty() ? Tr("播放失败") : m_playFailure;
}

std::string CEventHandlerSound::PlayingName() const
{
    // Empty unless the play toggle is checked.
    return m_playStop && m_playStop->IsChecked() ? m_current.Name() : std::string();
}

void CEventHandlerSound::EnterPlayingDisplay()
{
    m_main->SetTimer(kTimerPlay, kTimerPlayMs);
    if (m_playStop)
        m_playStop->SetCheck(true);
    if (m_playTime)
        m_playTime->SetWindowText("00:00");
    m_streamInfo = {};
    if (IAudioEngine* player = m_engines.Player())
        player->GetStreamInfo(m_streamInfo);
    // Position polling runs only when the stream says its position can be read. The range is at
    // least 1, so an unknown length still gives a valid bar.
    m_polling = m_streamInfo.positionPollable != 0;
    if (m_progress) {
        m_progress->SetRange(0, std::max<int>(1, static_cast<int>(m_streamInfo.progressRange)));
        m_progress->SetValue(0);
    }
    if (m_totalTime)
        m_totalTime->SetWindowText(SoundTimeText(m_streamInfo.totalSeconds));
    // One write of mood.db, after the sound has started.
    m_store->SetLastPlayed(m_current, static_cast<int>(m_streamInfo.totalSeconds));
    if (m_soundName)
        m_soundName->SetWindowText(m_store->GetLastPlayed().Name());
    // The pad pressed last, when it is the one playing (a hotkey may play another).
    const std::optional<SoundItem> pressed = ResolveItem(m_lastPlayId);
    // The pressed pad is lit only if its item's path matches the sound that is playing, so a
    // hotkey that plays another sound lights nothing.
    LightPad(pressed && pressed->Path() == m_current.Path() ? m_main->FindChildByID(m_lastPlayId) : nullptr);
}

void CEventHandlerSound::LightPad(SWindow* pad)
{
    // Swaps skins between the old and new pad. Asking for the lit pad again does nothing.
    if (m_litPad == pad)
        return;
    if (m_litPad)
        m_litPad->SetAttribute("skin", "skin_sound_pad");
    m_litPad = pad;
    if (m_litPad)
        m_litPad->SetAttribute("skin", "skin_sound_pad_playing");
}

void CEventHandlerSound::EnterStoppedDisplay()
{
    LightPad(nullptr);
    if (m_main)
        m_main->KillTimer(kTimerPlay);
    if (m_playStop)
        m_playStop->SetCheck(false);
    // The total comes from the last played sound. A total of 0 keeps the bar's current range and
    // shows 00:00.
    const int total = m_store ? m_store->GetLastTotal() : 0;
    if (m_progress) {
        if (total > 0)
            m_progress->SetRange(0, total);
        m_progress->SetValue(0);
    }
    if (m_playTime)
        m_playTime->SetWindowText("00:00");
    if (m_soundName && m_store)
        m_soundName->SetWindowText(m_store->GetLastPlayed().Name());
    if (m_totalTime)
        m_totalTime->SetWindowText(total > 0 ? SoundTimeText(static_cast<uint32_t>(total)) : "00:00");
}

// Works in three stages. While polling, each tick shows the position. Once a poll fails or reports
// 0, polling stops and the next tick fills the bar and shows the total. The tick after that kills
// the timer and resets the bar and the toggle.
void CEventHandlerSound::OnPlayTimer()
{
    if (m_polling) {
        AudioPosition position;
        IAudioEngine* player = m_engines.Player();
        if (player && player->GetPosition(position) && position.progressPosition != 0) {
            if (m_progress)
                m_progress->SetValue(static_cast<int>(position.progressPosition));
            const std::string text = SoundElapsedText(position.hours, position.minutes, position.seconds);
            if (m_playTime && !text.empty())
                m_playTime->SetWindowText(text);
            return;
        }
        m_polling = false;
    }
    if (m_progress && m_progress->GetValue() < m_progress->GetMax()) {
        m_progress->SetValue(m_progress->GetMax());
        if (m_playTime)
            m_playTime->SetWindowText(SoundTotalText(m_streamInfo.totalHours, m_streamInfo.totalMinutes,
                m_streamInfo.totalSecondsOfMinute, m_streamInfo.totalSeconds));
        return;
    }
    m_main->KillTimer(kTimerPlay);
    if (m_progress)
        m_progress->SetValue(0);
    if (m_playStop)
        m_playStop->SetCheck(false);
    if (m_playTime)
        m_playTime->SetWindowText("00:00");
}

void CEventHandlerSound::StopPlaying()
{
    if (IAudioEngine* player = m_engines.Player())
        player->Stop();
    EnterStoppedDisplay();
}

// The card came, went or changed: its output may be another device now, and
// a playing pad stops.
void CEventHandlerSound::OnDeviceChanged()
{
    // Forgetting the output makes the next play choose the card's device again.
    m_outputDevice.reset();
    StopPlaying();
}

void CEventHandlerSound::OnPlayStopChecked(bool checked)
{
    if (!checked) {
        StopPlaying();
        return;
    }
    const SoundItem last = m_store->GetLastPlayed();
    // Refused only when the last played item has no name and its file is missing.
    if (last.Name().empty() && !FileExists(last.Path())) {
        ShowTip(Tr("请选择需要播放的特效"), true);
        if (m_playStop)
            m_playStop->SetCheck(false);
        return;
    }
    // The toggle is unchecked again if the replay fails.
    if (!PlayItem(last) && m_playStop)
        m_playStop->SetCheck(false);
}

// --- grids -------------------------------------------------------------------

void CEventHandlerSound::BuildFavorites()
{
    if (auto* view = m_main->FindChildByName2<SScrollView>("scrollview_sound_common"))
        CSoundPadGrid::Build(
            *view, kFavoriteBase, m_store->GetFavorites(), CSoundPadGrid::Kind::kFavorites, m_templates);
}

void CEventHandlerSound::BuildLocal()
{
    std::vector<SoundItem> items;
    // Built-ins come first, then user files, all numbered from kBuiltInBase. The ids match
    // ResolveItem only while kBuiltInSoundCount equals kLocalBase - kBuiltInBase.
    for (size_t row = 0; row < kBuiltInSoundCount; ++row)
        items.push_back(BuiltInSoundItem(row));
    items.insert(items.end(), m_store->GetLocalItems().begin(), m_store->GetLocalItems().end());
    if (auto* view = m_main->FindChildByName2<SScrollView>("scrollview_sound_local"))
        CSoundPadGrid::Build(*view, kBuiltInBase, items, CSoundPadGrid::Kind::kListWithAdd, m_templates);
}

void CEventHandlerSound::BuildDownloaded()
{
    if (auto* view = m_main->FindChildByName2<SScrollView>("scrollview_sound_download"))
        CSoundPadGrid::Build(
            *view, kDownloadedBase, m_store->GetDownloadedItems(), CSoundPadGrid::Kind::kList, m_templates);
    // An empty page says why it is empty.
    if (SWindow* empty = m_main->FindChildByName("txt_sound_download_empty"))
        empty->SetVisible(m_store->GetDownloadedItems().empty());
}

// --- menus ---------------------------------------------------------------------

std::string CEventHandlerSound::MenuFor(int id) const
{
    if (InRange(id, kFavoriteBase, kBuiltInBase - 2)) {
        const size_t index = static_cast<size_t>(id - kFavoriteBase);
        // A favorite with a hotkey gets the menu variant that includes hotkey changes.
        const bool hasHotkey = index < m_store->GetFavorites().size() && m_store->GetFavoriteHotkey(index) != 0;
        return hasHotkey ? "SMENU::menu_mood_favorites" : "SMENU::menu_mood_favorites1";
    }
    // Built-in, downloaded and cloud pads share one menu.
    if (InRange(id, kBuiltInBase, kLocalBase - 1) || InRange(id, kDownloadedBase, kCloudBase - 2)
        || InRange(id, kCloudBase, kCloudBase + 10 * kCloudPageStride - 1))
        return "SMENU::menu_mood_common";
    if (InRange(id, kLocalBase, 15998))
        return "SMENU::menu_mood_local";
    return {};
}

void CEventHandlerSound::ShowContextMenu(int id)
{
    m_lastAskId = id;
    const std::string resource = MenuFor(id);
    if (resource.empty())
        return;
    SMenu menu;
    if (!menu.LoadMenu(resource)) {
        VY_LOG("sound pads: no menu %s", resource.c_str());
        return;
    }
    m_menuId = id;
    const QPoint at = QCursor::pos();
    // With TPM_RETURNCMD, the chosen command is returned here instead of posted, and 0 means the
    // menu was dismissed.
    const int command = menu.TrackPopupMenu(TPM_RETURNCMD, at.x(), at.y(), m_main);
    if (command != 0)
        OnMenuCommand(command);
}

void CEventHandlerSound::OnMenuCommand(int command)
{
    // The pad comes from m_menuId, stored before the menu was tracked.
    const int id = m_menuId;
    const bool favorite = InRange(id, kFavoriteBase, kBuiltInBase - 1);
    const size_t favoriteIndex = favorite ? static_cast<size_t>(id - kFavoriteBase) : 0;
    if (InRange(command, kCmdSendFirst, kCmdSendLast)) {
        // The send commands map to device slots from 1. For example, kCmdSendFirst gives slot 1.
        SendToDevice(command - kCmdSendFirst + 1);
        return;
    }
    switch (command) {
    case kCmdAddFavorite: {
        std::optional<SoundItem> item = ResolveItem(id);
        if (!item)
            return;
        if (item->kind == kSoundKindCloud) {
            // A cloud item uses its downloaded copy if the file is there. Otherwise it is
            // downloaded in favorite mode, and OnCloudFileReady adds it.
            if (auto copy = m_store->FindDownloaded(item->cloudId); copy && FileExists(copy->Path()))
                AddToFavorites(*copy);
            else
                DownloadCloud(*item, id, kDownloadFavorite);
            return;
        }
        AddToFavorites(*item);
        return;
    }
    case kCmdRemoveFavorite:
        if (favorite && m_store->RemoveFavorite(favoriteIndex))
            BuildFavorites();
        return;
    case kCmdSetHotkey:
    case kCmdChangeHotkey:
        if (favorite)
            SetHotkey(favoriteIndex);
        return;
    case kCmdClearHotkey:
        if (favorite)
            ClearHotkey(favoriteIndex);
        return;
    case kCmdDeleteLocal:
        DeleteLocal(id);
        return;
    case kCmdRenameLocal:
        RenameLocal(id);
        return;
    default:
        return;
    }
}

void CEventHandlerSound::AddToFavorites(const SoundItem& item)
{
    // A duplicate only shows a tip. The list and grid stay unchanged.
    if (m_store->IsFavorite(item)) {
        ShowTip(TrFormat("收藏夹中已经存在“%s”", { item.Name() }), true);
        return;
    }
    m_store->AddFavorite(item);
    BuildFavorites();
    ShowTip(Tr("成功添加到收藏夹！"), false);
}

void CEventHandlerSound::SetHotkey(size_t index)
{
    // Pad hotkeys are unregistered while the dialog is open and registered again afterwards,
    // whatever the outcome.
    if (index >= m_store->GetFavorites().size())
        return;
    const bool on = HotkeysOn();
    if (on)
        UnregisterAll();
    const uint32_t current = m_store->GetFavoriteHotkey(index);
    SInputHotKeyDlg dialog("LAYOUT:XML_HOTKEYDLG", current, Tr("设置热键"), m_main);
    if (dialog.DoModal(m_main) == IDOK && dialog.Hotkey() != current) {
        const uint32_t hotkey = dialog.Hotkey();
        CVYAudioProtocol* workspace = m_app->GetWorkSpace();
        const bool oneTouch = m_app->IsOneTouchHotkeySet() && m_app->OneTouchHotkey() == hotkey;
        // A key is refused if another pad, the workspace or the one-touch hotkey holds it. A zero
        // hotkey clears the key and is never refused.
        const bool taken = hotkey != 0
            && (m_store->IsPadHotkeyUsed(hotkey) || (workspace && workspace->IsHotkeyUsed(hotkey)) || oneTouch);
        // A key another program holds is taken too: the old key stays.
        if (taken || (workspace && !workspace->TryHotkey(kFavoriteHotkeyIdBase + static_cast<int>(index), hotkey))) {
            ShowTip(Tr("此热键已经被其他特效占用！"), true);
        } else {
            m_store->SetFavoriteHotkey(index, hotkey);
            BuildFavorites();
        }
    }
    if (on)
        RegisterAll();
}

void CEventHandlerSound::ClearHotkey(size_t index)
{
    const bool on = HotkeysOn();
    if (on)
        m_store->UnregisterHotkeys();
    m_store->SetFavoriteHotkey(index, 0);
    if (on)
        m_store->RegisterHotkeys();
    BuildFavorites();
}

void CEventHandlerSound::DeleteLocal(int id)
{
    std::optional<SoundItem> item = ResolveItem(id);
    if (!item || !(InRange(id, kBuiltInBase, kDownloadedBase - 1)))
        return;
    // The sound stops first if it is the one playing.
    if (item->Name() == m_current.Name() && item->Path() == m_current.Path())
        StopPlaying();
    // Built-in ids below kLocalBase are never removed from the list, only from the favorites.
    if (id >= kLocalBase) {
        m_store->RemoveLocal(static_cast<size_t>(id - kLocalBase));
        BuildLocal();
    }
    if (m_store->RemoveFavoritesLike(*item))
        BuildFavorites();
}

void CEventHandlerSound::RenameLocal(int id)
{
    if (!InRange(id, kLocalBase, kDownloadedBase - 1))
        return;
    const size_t index = static_cast<size_t>(id - kLocalBase);
    if (index >= m_store->GetLocalItems().size())
        return;
    const bool on = HotkeysOn();
    if (on)
        UnregisterAll();
    SDlgInput dialog(m_main);
    dialog.m_text = m_store->GetLocalItems()[index].Name();
    // A name is limited to kRenameMaxChars characters.
    dialog.m_maxLength = kRenameMaxChars;
    if (dialog.DoModal(m_main) == IDOK) {
        m_store->RenameLocal(index, dialog.m_text);
        BuildLocal();
    }
    if (on)
        RegisterAll();
}

void CEventHandlerSound::AddLocalMp3()
{
    const bool on = HotkeysOn();
    if (on)
        UnregisterAll();
    // The player and the converter read WAV as well as MP3.
    QFileDialog files(m_main, QStringLiteral("添加本地mp3文件"), m_addFolder.Start(),
        QStringLiteral("声音文件(*.mp3 *.wav);;mp3文件(*.mp3);;wav文件(*.wav)"));
    files.setObjectName(QStringLiteral("dlg_add_local_mp3"));
    files.setFileMode(QFileDialog::ExistingFile);
    files.setOption(QFileDialog::DontUseNativeDialog, true);
    ApplyDarkStyle(files);
    files.setWindowModality(Qt::WindowModal); // the tray stays usable
    if (files.exec() == QDialog::Accepted && !files.selectedFiles().isEmpty()) {
        const std::string path = files.selectedFiles().front().toStdString();
        m_addFolder.Remember(path);
        AddLocalFile(path);
    }
    if (on)
        RegisterAll();
}

void CEventHandlerSound::AddDroppedFiles(const std::vector<std::string>& paths)
{
    VY_LOG("sound pads: %zu files dropped onto the local pads", paths.size());
    const bool on = HotkeysOn();
    if (on)
        UnregisterAll();
    std::string refused;
    for (const std::string& path : paths) {
        std::string why;
        if (!IsPlayableSound(path, why)) {
            VY_LOG("sound pads: %s dropped, not added: %s", path.c_str(), why.c_str());
            // The names of refused files are joined with a separator and shown in one tip after
            // the loop.
            refused += (refused.empty() ? "" : Tr("、")) + std::filesystem::path(path).filename().string();
            continue;
        }
        AddLocalFile(path);
    }
    if (on)
        RegisterAll();
    if (!refused.empty())
        ShowTip(Tr("只能添加MP3或WAV声音文件，未添加：") + refused, true);
}

void CEventHandlerSound::AddLocalFile(const std::string& path)
{
    SDlgInput rename(m_main);
    // The file name without its extension is offered as the pad name. Cancelling adds nothing.
    rename.m_text = std::filesystem::path(path).stem().string(); // without ".mp3", ".wav"
    rename.m_maxLength = kRenameMaxChars;
    if (rename.DoModal(m_main) != IDOK)
        return;
    SoundItem item;
    if (MakeSoundItem(kSoundKindFile, rename.m_text, path, 0, item) && m_store->AddLocal(item))
        BuildLocal();
    else
        ShowTip(Tr("添加失败"), true);
}

// --- sending -------------------------------------------------------------------

void CEventHandlerSound::SendToDevice(int slot)
{
    // The slot is kept for OnDoSendData, which runs when the posted event arrives.
    m_sendSlot = slot;
    std::optional<SoundItem> item = ResolveItem(m_menuId);
    if (!item)
        return;
    if (item->kind == kSoundKindCloud) {
        if (auto copy = m_store->FindDownloaded(item->cloudId); copy && FileExists(copy->Path()))
            m_center->Post(std::make_shared<EventDoSendData>(copy->Path(), 0));
        else
            DownloadCloud(*item, m_menuId, kDownloadSend);
        return;
    }
    // fromResource is 1 for a built-in sound, whose path names a resource and not a file.
    m_center->Post(std::make_shared<EventDoSendData>(item->Path(), item->kind == kSoundKindBuiltIn ? 1 : 0));
}

void CEventHandlerSound::OnDoSendData(const std::string& path, int fromResource)
{
    // While another send runs, the request is logged and dropped, not queued.
    if (m_app->IsBusy()) {
        VY_LOG("sound pads: a send is running; the request for %s is dropped", path.c_str());
        return;
    }
    SSendDataContext context;
    context.protocol = m_app->GetWorkSpace();
    context.resources = m_app->GetUiResources();
    context.center = m_center;
    CCommonApp* app = m_app;
    // The dialog switches the app's busy flag through this callback, giving 1 or 0.
    context.setBusy = [app](bool busy) { app->SetBusy(busy ? 1 : 0); };
    CSaveSoundToDeviceProgressDlg dialog(
        std::move(context), path, m_sendSlot, m_store->GetVolume(), fromResource != 0, m_main);
    if (dialog.Run(m_main) == IDOK)
        ShowTip("已发送到设备！", false);
}

// --- volume ----------------------------------------------------------------------

void CEventHandlerSound::OpenVolumePopup()
{
    if (!m_volumeButton)
        return;
    auto* popup = new CSoundVolumeDlgEventHandle(m_store->GetVolume(), m_center, m_main);
    // The popup opens at the horizontal middle and a quarter of the height of the volume button.
    const QPoint anchor
        = m_volumeButton->mapToGlobal(QPoint(m_volumeButton->width() / 2, m_volumeButton->height() / 4));
    // The popup is deleted here only when Popup fails.
    if (!popup->Popup(anchor))
        delete popup;
}

void CEventHandlerSound::OnVolumeChange(int volume, bool settled)
{
    if (IAudioEngine* player = m_engines.Player())
        player->SetVolume(volume, volume);
    // Written once the slider is let go, not at every step of a drag.
    m_store->SetVolume(volume, settled);
}

// --- cloud -------------------------------------------------------------------------

void CEventHandlerSound::StartCloudList()
{
    // Any running list job is stopped first. A job that fails to start shows the retry button
    // instead of the animation.
    StopCloudList();
    m_cloudList = std::make_unique<CCloudSoundListDownloader>(*m_store);
    if (!m_cloudList->Start()) {
        m_cloudList.reset();
        ShowCloudListFailed(true);
        return;
    }
    ShowCloudListFailed(false);
    if (m_fetchAnimation)
        m_fetchAnimation->SetVisible(true);
}

void CEventHandlerSound::StopCloudList()
{
    if (!m_cloudList)
        return;
    // Waits up to 100 ms. The job is dropped even if it has not stopped, and that is logged.
    if (!m_cloudList->Stop(kStopThreadMs))
        VY_LOG("sound pads: the cloud list job did not stop in %d ms", kStopThreadMs);
    m_cloudList.reset();
}

void CEventHandlerSound::OnCloudListFinished(bool success)
{
    if (success)
        BuildCloudTabs();
    else
        ShowCloudListFailed(true);
    StopCloudList();
    if (m_fetchAnimation)
        m_fetchAnimation->SetVisible(false);
}

void CEventHandlerSound::ShowCloudListFailed(bool failed)
{
    // The retry button with the reason it is there.
    if (m_retryButton)
        m_retryButton->SetVisible(failed);
    if (SWindow* why = m_main ? m_main->FindChildByName("txt_cloud_sound_failed") : nullptr)
        why->SetVisible(failed);
}

void CEventHandlerSound::BuildCloudTabs()
{
    if (!m_tab)
        return;
    m_cloudPads.Clear();
    // The first three tabs are fixed. Cloud tabs from index 3 are removed and rebuilt, and the
    // filler forgets their old views first.
    while (m_tab->GetItemCount() > 3)
        m_tab->RemoveItem(3);
    const size_t pages = ShownCloudPages();
    for (size_t p = 0; p < pages; ++p) {
        const std::string viewName = "scrollview_sound_cloud_" + std::to_string(p);
        STabPage* page = m_tab->InsertItem(
            m_templates.CloudPageXml(m_store->GetCloudPageTitle(p), viewName), static_cast<int>(p) + 3);
        if (!page)
            continue;
        if (auto* view = page->FindChildByName2<SScrollView>(viewName))
            m_cloudPads.AddPage(
                *view, kCloudBase + kCloudPageStride * static_cast<int>(p), m_store->GetCloudPageItems(p));
    }
    VY_LOG("sound pads: %zu cloud pages; their pads are made in slices", pages);
    const int saved = m_app->GetWorkSpace() ? m_app->GetWorkSpace()->Settings().GetInt(kTabSection, kTabKey, 0) : 0;
    // A saved cloud tab is restored only if a tab with that index exists now.
    if (saved > 2 && saved < m_tab->GetItemCount())
        m_tab->SetCurSel(saved);
}

size_t CEventHandlerSound::ShownCloudPages() const
{
    // The smaller of the template's page limit and the store's page count.
    return std::min<size_t>(static_cast<size_t>(m_templates.MaxPageCount()), m_store->GetCloudPageCount());
}

void CEventHandlerSound::MarkCloudPads()
{
    if (!m_main)
        return;
    const size_t pages = ShownCloudPages();
    for (size_t p = 0; p < pages; ++p) {
        const std::vector<SoundItem>& items = m_store->GetCloudPageItems(p);
        for (size_t i = 0; i < items.size(); ++i) {
            // Pads not made yet are marked when the filler makes them.
            if (SWindow* pad
                = m_main->FindChildByID(kCloudBase + kCloudPageStride * static_cast<int>(p) + static_cast<int>(i)))
                MarkCloudPad(*pad, items[i]);
        }
    }
}

// A cloud pad not downloaded yet is drawn dim, and its tooltip says a press
// fetches it first.
void CEventHandlerSound::MarkCloudPad(SWindow& pad, const SoundItem& item) const
{
    const std::optional<SoundItem> copy = m_store->FindDownloaded(item.cloudId);
    const bool here = copy && FileExists(copy->Path());
    pad.SetTextColor(here ? kCloudPadText : kCloudPadRemoteText);
    pad.SetToolTipText(here ? item.Name() : item.Name() + "\n" + Tr("未下载，按下后先下载"));
}

void CEventHandlerSound::PlayCloudPad(int id)
{
    std::optional<SoundItem> item = ResolveItem(id);
    if (!item)
        return;
    m_lastPlayId = id;
    if (auto copy = m_store->FindDownloaded(item->cloudId); copy && FileExists(copy->Path())) {
        PlayItem(*copy);
        return;
    }
    DownloadCloud(*item, id, kDownloadPlay);
}

bool CEventHandlerSound::DownloadCloud(const SoundItem& item, int id, int mode)
{
    // Only an idle cloud item starts a download.
    if (item.kind != kSoundKindCloud || item.downloadStatus != kDownloadIdle)
        return false;
    const std::string path = CloudSoundFilePath(m_app->UserDataFolder(), item.Path(), item.cloudId);
    if (path.empty()) {
        ShowTip(Tr("未找到下载的特效文件"), true);
        return false;
    }
    auto position = CloudPosition(id);
    if (position)
        m_store->SetCloudItemStatus(position->first, position->second, kDownloadRunning);
    // A leftover file at the target path is removed first. The player is released before that, in
    // case it is reading that file.
    if (FileExists(path)) {
        m_engines.ReleasePlayer();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    auto downloader = std::make_unique<CCloudSoundFileDownloader>(item, path, mode, id);
    // A failed start puts the item back to idle, so it can be asked for again.
    if (!downloader->Start()) {
        if (position)
            m_store->SetCloudItemStatus(position->first, position->second, kDownloadIdle);
        return false;
    }
    m_cloudFiles.push_back(std::move(downloader));
    return true;
}

void CEventHandlerSound::OnCloudFileReady(const CEventBase& event)
{
    const auto& ready = static_cast<const EventCloudSoundFileReady&>(event);
    auto owned = std::find_if(m_cloudFiles.begin(), m_cloudFiles.end(),
        [&](const std::unique_ptr<CCloudSoundFileDownloader>& d) { return d.get() == ready.Thread(); });
    if (owned == m_cloudFiles.end())
        return;
    const int id = ready.ControlId();
    auto position = CloudPosition(id);
    if (position)
        m_store->SetCloudItemStatus(position->first, position->second, kDownloadIdle);
    // Tips show only when the pad was the last played or the last one whose menu was opened.
    const bool concerned = id == m_lastPlayId || id == m_lastAskId;
    std::string notSound;
    // There are three outcomes: the file is there but not playable, so it is removed; it is there
    // and playable, so it is registered and the pending action runs; or it is reported done but
    // missing.
    if (ready.Success() && FileExists(ready.LocalPath()) && !IsPlayableMp3(ready.LocalPath(), notSound)) {
        // A pad that cannot play is never registered; the file goes.
        VY_LOG(
            "the downloaded %s is not a sound that plays (%s): removed", ready.LocalPath().c_str(), notSound.c_str());
        std::error_code error;
        std::filesystem::remove(ready.LocalPath(), error);
        if (concerned)
            ShowTip(Tr(kNotASoundTip), true);
    } else if (ready.Success() && FileExists(ready.LocalPath())) {
        if (position)
            m_store->SetCloudItemStatus(position->first, position->second, kDownloadDone);
        SoundItem copy;
        if (MakeSoundItem(kSoundKindFile, ready.EntryName(), ready.LocalPath(), ready.EntryId(), copy)) {
            m_store->AddDownloaded(copy);
            BuildDownloaded();
            MarkCloudPads();
            if (ready.Mode() == kDownloadPlay) {
                StopPlaying();
                PlayItem(copy);
            } else if (ready.Mode() == kDownloadFavorite) {
                AddToFavorites(copy);
            } else if (ready.Mode() == kDownloadSend && id == m_lastAskId) {
                m_center->Post(std::make_shared<EventDoSendData>(copy.Path(), 0));
            }
        }
    } else if (ready.Success()) {
        if (concerned)
            ShowTip(Tr("未找到下载的特效文件"), true);
    } else if (concerned) {
        ShowTip(ready.FailureText(), true);
    }
    (*owned)->Stop(kStopThreadMs);
    m_cloudFiles.erase(owned);
}

// --- helpers -------------------------------------------------------------------------

void CEventHandlerSound::ShowTip(const std::string& text, bool error)
{
    if (m_main && !text.empty())
        m_main->ShowTip(text, 2000, error);
}

void CEventHandlerSound::ShowMessage(const std::string& text, const std::string& title)
{
    if (m_quiet)
        return ShowTip(text, true);
    SMessageBox(m_main, text, title, MB_OK | MB_ICONINFORMATION);
}

bool CEventHandlerSound::HotkeysOn() const
{
    return m_app && m_app->IsHotkeySwitchOn();
}

void CEventHandlerSound::UnregisterAll()
{
    // The workspace handles every hotkey when there is one. Otherwise only the store's pad hotkeys
    // are touched.
    if (CVYAudioProtocol* workspace = m_app->GetWorkSpace())
        workspace->UnregisterAllHotkeys();
    else
        m_store->UnregisterHotkeys();
}

void CEventHandlerSound::RegisterAll()
{
    if (CVYAudioProtocol* workspace = m_app->GetWorkSpace())
        workspace->RegisterAllHotkeys();
    else
        m_store->RegisterHotkeys();
}

void CEventHandlerSound::SaveTab(int index)
{
    if (CVYAudioProtocol* workspace = m_app ? m_app->GetWorkSpace() : nullptr)
        workspace->Settings().SetInt(kTabSection, kTabKey, index);
}

void CEventHandlerSound::Destroy()
{
    m_filter.Remove();
    // The filter is removed on every call. Everything else runs once, and only after a successful
    // Init.
    if (m_destroyed || !m_ready)
        return;
    m_destroyed = true;
    m_ready = false;
    m_localDrop.reset();
    m_subscriptions.clear();
    StopCloudList();
    for (auto& downloader : m_cloudFiles)
        downloader->Stop(kStopThreadMs);
    m_cloudFiles.clear();
    if (HotkeysOn())
        m_store->UnregisterHotkeys();
    if (m_main)
        m_main->KillTimer(kTimerPlay);
    // The player is released last, after the timer that reads it has been killed.
    m_engines.ReleasePlayer();
}

} // namespace vy
