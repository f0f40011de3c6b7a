/*
 * Drives the record page: one button records the sound card's input into a single MP3 file in the
 * user data folder, another plays that file back, and a third copies it elsewhere. A state of
 * Idle, Recording or Playing decides how the buttons, slider, level meter and time labels look,
 * and EnterIdle, EnterRecording and SetUpPlaying set them together. Host timers poll the active
 * engine for position and levels. Notify-center events report playback end, device changes and
 * finished asynchronous loads. Init must run first, since both event entry points return false
 * until it has, and CRecordLength keeps the length in device.cfg across runs.
 */
#include "app/record/EventHandlerRecord.h"

#include "app/record/RecordEvents.h"
#include "app/record/RecordLength.h"
#include "app/record/RecordTimeText.h"
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "audio/CardDeviceChooser.h"
#include "audio/EventPlaybackMsg.h"
#include "base/FileCopy.h"
#include "base/Log.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/toolkit/DarkStyle.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/SliderBar.h"
#include "ui/toolkit/Tr.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vy {

namespace {

constexpr const char* kRecordFileName = "tmp_record.mp3";
// Tips from ShowError and ShowInfo stay for two seconds.
constexpr int kTipMs = 2000;
// A notice on the page: the program's text colour, brighter than the dim hint.
constexpr const char* kNoticeColor = "#e6e6e6";
constexpr const char* kRecordingMarkText = "● 正在录音";
constexpr const char* kRecordingMarkColor = "#ff5a5f";

std::string AskSavePathWithDialog(QWidget* parent, const QString& folder)
{
    // The dialog confirms before replacing an existing file; a name typed
    // without a suffix gets ".mp3". Modal to the window only: the tray stays
    // usable.
    QFileDialog dialog(parent, QString(), folder, QStringLiteral("mp3文件(*.mp3)"));
    dialog.setObjectName(QStringLiteral("dlg_save_record"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("mp3"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    ApplyDarkStyle(dialog);
    dialog.setWindowModality(Qt::WindowModal);
    // A cancelled dialog or an empty selection gives an empty path, which SaveCopy treats as
    // nothing to save.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

CEventHandlerRecord::CEventHandlerRecord()
    : m_askSavePath([this](QWidget* parent) { return AskSavePathWithDialog(parent, m_saveFolder.Start()); })
{
}

CEventHandlerRecord::~CEventHandlerRecord()
{
    // The loader thread and the engines end before the subscriptions go.
    m_engines.reset();
}

bool CEventHandlerRecord::Init(CMainDlg& mainDlg)
{
    m_mainDlg = &mainDlg;
    CCommonApp& app = mainDlg.App();
    // Every recording and playback uses this one path in the user data folder.
    m_recordFile = app.UserDataFolder() + "/" + kRecordFileName;

    SNotifyCenter* center = app.GetNotifyCenter();
    // If the app has no center, the current one is used. If there is none at all, no subscriptions
    // are made, so playback end, device changes and async loads are never reported.
    if (!center)
        center = SNotifyCenter::Current();
    m_engines = std::make_unique<CAudioEngines>(center);
    if (center) {
        m_playbackSub = CEventSubscription(
            *center, events::kPlaybackMsg, [this](const CEventBase& event) { OnPlaybackEnd(event); });
        m_deviceSub
            = CEventSubscription(*center, events::kDeviceChanged, [this](const CEventBase&) { OnDeviceChanged(); });
        m_loadSub = CEventSubscription(*center, events::kLoadAudioFileFinsh, [this](const CEventBase& event) {
            // The cast relies on every kLoadAudioFileFinsh event being an EventLoadAudioFileFinsh,
            // such as the one StartPlayback posts.
            OnLoadFinished(static_cast<const EventLoadAudioFileFinsh&>(event).Result());
        });
    }

    m_container = mainDlg.FindChildByName("container_record");
    m_playTime = mainDlg.FindChildByName("txt_play_time");
    m_btnRecord = mainDlg.FindChildByName("btn_record");
    m_btnPlayback = mainDlg.FindChildByName("btn_record_playback");
    m_btnSave = mainDlg.FindChildByName("btn_record_save");
    m_slider = mainDlg.FindChildByName2<SSliderBar>("slider_play_progress");
    m_levels = mainDlg.FindChildByName2<SProgress>("channel_volume");
    m_loading = mainDlg.FindChildByName("loading");
    m_displayWnd = mainDlg.FindChildByName("record_display_wnd");
    m_timeHours = mainDlg.FindChildByName("txt_record_time_hours");
    m_timeMinutes = mainDlg.FindChildByName("txt_record_time_min");
    m_timeSeconds = mainDlg.FindChildByName("txt_record_time_sec");
    m_fileHint = mainDlg.FindChildByName("txt_record_file_hint");
    m_lengthLabel = mainDlg.FindChildByName("txt_record_length_label");
    // The label's own text and colour are kept so ShowRecordingMark can restore them after showing
    // the recording mark.
    if (m_lengthLabel) {
        m_lengthText = m_lengthLabel->GetWindowText();
        m_lengthColor = m_lengthLabel->TextColor().name(QColor::HexRgb).toStdString();
    }
    // The hint's text and colour are kept so EnterRecording can restore them after OnRecordingLost
    // has replaced them with a notice.
    if (m_fileHint) {
        m_hintText = m_fileHint->GetWindowText();
        m_hintColor = m_fileHint->TextColor().name(QColor::HexRgb).toStdString();
    }
    if (!m_btnRecord || !m_btnPlayback || !m_btnSave)
        VY_LOG("record page controls missing");

    if (m_btnPlayback)
        m_btnPlayback->EnableWindow(false);
    if (m_btnSave)
        m_btnSave->EnableWindow(false);
    // The length from the previous run decides whether there is something to play or save. While
    // m_recovered is set, WriteLastRecordTime stores nothing and StartRecording asks before
    // overwriting the file.
    CRecordLength::Loaded loaded = Length().Load();
    m_recordSeconds = loaded.seconds;
    m_recovered = loaded.recovered;
    ShowRecordTime(m_recordSeconds);
    if (m_recordSeconds != 0) {
        if (m_btnPlayback)
            m_btnPlayback->EnableWindow(true);
        if (m_btnSave)
            m_btnSave->EnableWindow(true);
    }
    if (m_slider) {
        m_slider->SetRange(0, 100);
        m_slider->SetValue(0);
        m_slider->EnableWindow(false);
    }
    if (m_levels) {
        m_levels->SetRange(0, 100);
        m_levels->SetValue(0);
        m_levels->EnableWindow(false);
    }
    if (m_loading)
        m_loading->SetVisible(false);
    if (m_displayWnd)
        m_displayWnd->SetVisible(false);
    ShowPlayTime(0);
    // UI events and host messages are handled only from here on.
    m_ready = true;
    return true;
}

bool CEventHandlerRecord::OnUiEvent(CUiEvent& event)
{
    if (!m_ready)
        return false;
    SWindow* sender = event.Sender();
    if (event.Id() == EventCmd::kId) {
        // EnterRecording checks this button and EnterIdle unchecks it, so checked means a
        // recording is running and the click stops it.
        if (sender && sender == m_btnRecord) {
            if (m_btnRecord->IsChecked())
                StopRecording();
            else
                StartRecording();
            return true;
        }
        if (sender && sender == m_btnPlayback) {
            if (m_btnPlayback->IsChecked())
                StopPlayback();
            else
                StartPlayback();
            return true;
        }
        if (sender && sender == m_btnSave) {
            SaveCopy();
            return true;
        }
        return false;
    }
    // Slider button presses return false so they are not consumed. A press stops the play-time
    // poll and a release seeks; a drag only updates the time text.
    if (!sender || sender != m_slider)
        return false;
    switch (event.Id()) {
    case EventLButtonDown::kId:
        OnSliderPushed(true);
        return false;
    case EventLButtonUp::kId:
        OnSliderPushed(false);
        return false;
    case EventSliderPos::kId:
        // Negative positions are clamped to 0 before the unsigned conversion.
        ShowPlayTime(static_cast<uint32_t>(std::max(0, static_cast<EventSliderPos&>(event).nPos)));
        return true;
    default:
        return false;
    }
}

bool CEventHandlerRecord::OnHostMessage(SHostWnd*, uint32_t msg, uintptr_t wParam, intptr_t, intptr_t& result)
{
    if (!m_ready)
        return false;
    switch (msg) {
    case WM_TIMER:
        // Only the page's four timers are taken; any other timer id is left unhandled.
        if (wParam == kTimerRecordTime || wParam == kTimerPlayTime || wParam == kTimerRecordLevels
            || wParam == kTimerPlayLevels) {
            OnTimer(static_cast<uint32_t>(wParam));
            return true;
        }
        return false;
    case WM_DESTROY:
        // The length of a running recording is read while the recorder still exists, then both
        // engines go and the length is stored; returning false leaves the message to others too.
        if (m_state == State::Recording)
            TakeRecordLength();
        ReleaseEngines();
        WriteLastRecordTime();
        return false;
    case WMU_APP_NOTIFY:
        // A save request of the session manager: a recording goes on.
        if (wParam == kAppNotifySaveState)
            WriteLastRecordTime();
        return false;
    case WM_QUERYENDSESSION:
        OnQueryEndSession();
        // A result of 1 agrees to the end of the session; OnQueryEndSession has already stopped
        // the engines and stored the length.
        result = 1;
        return false;
    case WM_ENDSESSION:
        OnEndSession(wParam);
        return false;
    case WM_POWERBROADCAST:
        OnPowerBroadcast(wParam);
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- recording

void CEventHandlerRecord::StartRecording()
{
    // The question is asked only for a recovered file that still exists; declining leaves
    // everything as it was.
    if (m_recovered && !ConfirmOverwritingRecovered())
        return;
    ShowError(BeginRecording());
}

// Like StartRecording but without the overwrite question; the error text, empty on success, is
// returned as well as shown.
std::string CEventHandlerRecord::StartRecordingQuietly()
{
    const std::string error = BeginRecording();
    ShowError(error);
    return error;
}

std::string CEventHandlerRecord::BeginRecording()
{
    // Any player is released before recording, and if the page was playing it goes idle first.
    if (IAudioEngine* player = m_engines->Player()) {
        AudioStatus status;
        bool wasRunning = player->GetStatus(status) && status.running;
        m_engines->ReleasePlayer();
        if (m_state == State::Playing)
            EnterIdle();
        if (wasRunning) {
            // Let the sound server and the display catch up with the stop.
            QEventLoop wait;
            // A nested 300 ms event loop, so timers and other events keep being processed during
            // the wait.
            QTimer::singleShot(300, &wait, &QEventLoop::quit);
            wait.exec();
        }
    }
    // On an open failure nothing has changed yet, so the recovered flag and the stored length are
    // kept.
    if (!m_engines->OpenRecorder(CardInput(), m_recordFile))
        return m_engines->LastErrorText();
    // The file is new from here on: a crash leaves a length to be read from it.
    m_recovered = false;
    Length().Forget();
    IAudioEngine* recorder = m_engines->Recorder();
    // The error text is read before the recorder is released, so the next attempt opens a new one.
    if (!recorder->Start()) {
        std::string text = recorder->GetErrorText();
        m_engines->ReleaseRecorder();
        return text;
    }
    AudioStatus status;
    // EnterRecording runs only if the engine reports running; otherwise the page stays as it was
    // and the empty return shows no tip.
    if (recorder->GetStatus(status) && status.running)
        EnterRecording();
    return {};
}

void CEventHandlerRecord::StopRecording()
{
    FinishRecording();
}

void CEventHandlerRecord::FinishRecording()
{
    // The length must be taken while the recorder still exists, since after ReleaseRecorder
    // TakeRecordLength finds none.
    TakeRecordLength();
    // Releasing finishes the MP3 file.
    m_engines->ReleaseRecorder();
    EnterIdle();
    WriteLastRecordTime();
}

void CEventHandlerRecord::TakeRecordLength()
{
    IAudioEngine* recorder = m_engines->Recorder();
    AudioPosition position;
    AudioStreamInfo info;
    // The position is in the engine's units, so 441000 units at 44100 per second gives 10 s. A
    // failed query or a zero rate keeps the previous value.
    if (recorder && recorder->GetPosition(position) && recorder->GetStreamInfo(info) && info.unitsPerSecond != 0)
        m_recordSeconds = position.position / info.unitsPerSecond;
}

void CEventHandlerRecord::OnRecordingLost(const std::string& tip, const std::string& notice)
{
    // The recording is stopped and stored like a normal stop before the tip and the lasting notice
    // are shown.
    FinishRecording();
    ShowError(tip);
    // The tip goes after two seconds; the line under the buttons keeps
    // saying that the recording ended until the next one starts.
    if (m_fileHint) {
        m_fileHint->SetWindowText("⚠ " + notice);
        m_fileHint->SetAttribute("colorText", kNoticeColor);
    }
}

bool CEventHandlerRecord::HoldsRecoveredRecording() const
{
    std::error_code ec;
    // The flag alone is not enough: without the file there is nothing to overwrite, so nothing is
    // asked.
    return m_recovered && std::filesystem::exists(m_recordFile, ec);
}

bool CEventHandlerRecord::ConfirmOverwritingRecovered()
{
    if (!HoldsRecoveredRecording())
        return true;
    return SMessageBox(
               m_mainDlg, Tr("上次的录音没有正常结束，已恢复。开始新的录音会覆盖它，是否继续？"), Tr("提示"), MB_YESNO)
        == IDYES;
}

// ---------------------------------------------------------------- playback

void CEventHandlerRecord::StartPlayback()
{
    IAudioEngine* player = m_engines->Player();
    AudioStatus status;
    // A source that is already loaded is started again without reopening the file.
    bool loaded = player && player->GetStatus(status) && status.sourceLoaded;
    if (!loaded) {
        // While an asynchronous open is pending, further clicks do nothing.
        if (m_engines->IsLoading())
            return;
        std::error_code ec;
        // If the size cannot be read, for example because the file is missing, the synchronous
        // open below runs and reports the failure.
        uintmax_t size = std::filesystem::file_size(m_recordFile, ec);
        // Files above kAsyncOpenBytes are opened asynchronously behind the loading indicator. The
        // callback only posts an event carrying 1 or 0, and OnLoadFinished continues from there.
        if (!ec && size > kAsyncOpenBytes) {
            if (m_displayWnd)
                m_displayWnd->SetVisible(true);
            if (m_loading)
                m_loading->SetVisible(true);
            SNotifyCenter* center = m_mainDlg->App().GetNotifyCenter();
            if (!center)
                center = SNotifyCenter::Current();
            m_engines->OpenPlayerAsync(CardOutput(), m_recordFile, [center](bool opened) {
                if (center)
                    center->Post(std::make_shared<EventLoadAudioFileFinsh>(opened ? 1 : 0));
            });
            return;
        }
        if (!m_engines->OpenPlayer(CardOutput(), m_recordFile)) {
            ShowError(m_engines->LastErrorText());
            return;
        }
        player = m_engines->Player();
    }
    // A player that fails to start is released, so a later click reopens the file.
    if (!player->Start()) {
        std::string text = player->GetErrorText();
        m_engines->ReleasePlayer();
        ShowError(text);
        return;
    }
    if (player->GetStatus(status) && status.running)
        SetUpPlaying(true);
}

void CEventHandlerRecord::StopPlayback()
{
    IAudioEngine* player = m_engines->Player();
    AudioStatus status;
    // Only a running player is stopped; otherwise nothing is released and the page state is left
    // alone.
    if (!player || !player->GetStatus(status) || !status.running)
        return;
    m_engines->ReleasePlayer();
    EnterIdle();
}

void CEventHandlerRecord::OnLoadFinished(int result)
{
    if (m_displayWnd)
        m_displayWnd->SetVisible(false);
    if (m_loading)
        m_loading->SetVisible(false);
    IAudioEngine* player = m_engines->Player();
    // A result of 0 means the asynchronous open failed, and the engines' last error text is shown.
    if (result == 0 || !player) {
        ShowError(m_engines->LastErrorText());
        return;
    }
    AudioStatus status;
    if (player->Start() && player->GetStatus(status) && status.running) {
        // Playing like any other playback, so that what ends it (a new
        // recording, the button) finds it so.
        SetUpPlaying(true);
        return;
    }
    std::string text = player->GetErrorText();
    m_engines->ReleasePlayer();
    ShowError(text);
}

void CEventHandlerRecord::OnPlaybackEnd(const CEventBase& event)
{
    const auto& message = static_cast<const EventPlaybackMsg&>(event);
    // Only end-of-playback messages from this handler's own engines count, and only once the page
    // container was found.
    if (message.Engines() != m_engines.get() || message.Code() != kAudioNotifyPlaybackEnd || !m_container)
        return;
    EnterIdle();
}

void CEventHandlerRecord::OnDeviceChanged()
{
    CVYAudioProtocol* workspace = m_mainDlg->App().GetWorkSpace();
    // A device change is ignored while the workspace is connected. Otherwise a running recording
    // ends with its partial length kept, and both engines are released.
    if (workspace && workspace->IsConnected())
        return;
    if (m_state == State::Recording)
        OnRecordingLost(Tr("设备已断开，录音已停止"), Tr("设备已断开，录好的部分已保留"));
    ReleaseEngines();
    EnterIdle();
}

void CEventHandlerRecord::OnSliderPushed(bool pushed)
{
    if (pushed) {
        // While the thumb is held, the play-time poll is stopped so it does not move the thumb.
        m_mainDlg->KillTimer(kTimerPlayTime);
        return;
    }
    IAudioEngine* player = m_engines->Player();
    AudioStatus status;
    if (player && player->GetStatus(status) && status.running) {
        // The slider value, which the poll sets in seconds, is passed to Seek, and the poll starts
        // again every 500 ms.
        player->Seek(kAudioSeekProgress, static_cast<uint32_t>(std::max(0, m_slider->GetValue())));
        m_mainDlg->SetTimer(kTimerPlayTime, 500);
        return;
    }
    // Without a running player the thumb goes back to 0.
    m_slider->SetValue(0);
    ShowPlayTime(0);
}

// ---------------------------------------------------------------- saving

void CEventHandlerRecord::SaveCopy()
{
    if (IAudioEngine* recorder = m_engines->Recorder()) {
        AudioStatus status;
        // Saving is refused while the recorder runs, since the MP3 file is finished only when the
        // recorder is released.
        if (recorder->GetStatus(status) && status.running) {
            ShowError(Tr("录音正在进行中，请先停止录音！"));
            return;
        }
    }
    std::error_code ec;
    if (!std::filesystem::exists(m_recordFile, ec)) {
        ShowError(Tr("您尚未录音，请先进行录音！"));
        return;
    }
    CCommonApp& app = m_mainDlg->App();
    CVYAudioProtocol* workspace = app.GetWorkSpace();
    bool hotkeysOn = app.IsHotkeySwitchOn() && workspace;
    // The dialog's own key presses must not fire global hotkeys.
    if (hotkeysOn)
        workspace->UnregisterAllHotkeys();
    // An empty path saves nothing, but hotkeys are registered again either way.
    std::string target = m_askSavePath ? m_askSavePath(m_mainDlg) : std::string();
    if (!target.empty()) {
        std::string error;
        if (CopyFileReplacing(m_recordFile, target, &error)) {
            // A saved copy clears the recovered flag, so WriteLastRecordTime stores lengths again
            // from now on.
            m_recovered = false;
            m_saveFolder.Remember(target);
            ShowInfo(Tr("录音保存成功！"));
        } else {
            VY_LOG("saving the recording failed: %s", error.c_str());
            ShowError(Tr("保存失败，请尝试保存到其他路径！"));
        }
    }
    if (hotkeysOn)
        workspace->RegisterAllHotkeys();
}

// ---------------------------------------------------------------- timers

void CEventHandlerRecord::OnTimer(uint32_t id)
{
    if (id == kTimerRecordTime || id == kTimerPlayTime) {
        IAudioEngine* engine = id == kTimerRecordTime ? m_engines->Recorder() : m_engines->Player();
        AudioPosition position;
        AudioStreamInfo info;
        if (!engine || !engine->GetPosition(position) || !engine->GetStreamInfo(info) || info.unitsPerSecond == 0)
            return;
        // Whole seconds, truncated: 330750 units at 44100 per second gives 7.
        uint32_t seconds = position.position / info.unitsPerSecond;
        if (id == kTimerRecordTime) {
            m_recordSeconds = seconds;
            ShowRecordTime(seconds);
            AudioStatus status;
            // A recorder that stops by itself while the state is still Recording is treated as a
            // lost recording.
            if (m_state == State::Recording && engine->GetStatus(status) && !status.running)
                OnRecordingLost(Tr("录音已停止：") + engine->GetErrorText(), Tr("录音意外停止，录好的部分已保留"));
        } else {
            if (m_slider)
                m_slider->SetValue(static_cast<int>(seconds));
            ShowPlayTime(seconds);
        }
        return;
    }
    // On the level timers the meter shows the louder channel: a left of 40 and a right of 65 show
    // 65.
    IAudioEngine* engine = id == kTimerRecordLevels ? m_engines->Recorder() : m_engines->Player();
    int left = 0;
    int right = 0;
    if (engine && engine->GetLevels(left, right) && m_levels)
        m_levels->SetValue(std::max(left, right));
}

// ---------------------------------------------------------------- states

void CEventHandlerRecord::ShowRecordingMark(bool recording)
{
    if (!m_lengthLabel)
        return;
    m_lengthLabel->SetWindowText(recording ? Tr(kRecordingMarkText) : m_lengthText);
    // With the mark gone, the text and colour saved by Init come back.
    m_lengthLabel->SetAttribute("colorText", recording ? kRecordingMarkColor : m_lengthColor);
    // The label is as wide as its text: place it again.
    if (auto* box = qobject_cast<SWindow*>(m_lengthLabel->parentWidget()))
        box->RequestRelayout();
}

void CEventHandlerRecord::EnterIdle()
{
    m_state = State::Idle;
    ShowRecordingMark(false);
    // All four timers are killed, whichever of them were running.
    for (uint32_t id : { kTimerRecordTime, kTimerPlayTime, kTimerRecordLevels, kTimerPlayLevels })
        m_mainDlg->KillTimer(id);
    if (m_btnRecord)
        m_btnRecord->SetCheck(false);
    if (m_btnPlayback) {
        m_btnPlayback->SetCheck(false);
        // Playback and saving are offered only when the known length is nonzero.
        m_btnPlayback->EnableWindow(m_recordSeconds != 0);
    }
    if (m_btnSave)
        m_btnSave->EnableWindow(m_recordSeconds != 0);
    ShowPlayTime(0);
    if (m_slider) {
        m_slider->SetValue(0);
        m_slider->EnableWindow(false);
    }
    if (m_levels) {
        m_levels->SetValue(0);
        m_levels->EnableWindow(false);
    }
    ShowRecordTime(m_recordSeconds);
}

void CEventHandlerRecord::EnterRecording()
{
    m_state = State::Recording;
    ShowRecordingMark(true);
    if (m_fileHint) {
        m_fileHint->SetWindowText(m_hintText);
        m_fileHint->SetAttribute("colorText", m_hintColor);
    }
    // The length starts again at 0. The 200 ms timer keeps it and the time labels current, and the
    // 20 ms timer drives the level meter.
    m_recordSeconds = 0;
    if (m_btnRecord)
        m_btnRecord->SetCheck(true);
    if (m_btnPlayback) {
        m_btnPlayback->SetCheck(false);
        m_btnPlayback->EnableWindow(false);
    }
    if (m_btnSave)
        m_btnSave->EnableWindow(false);
    if (m_slider)
        m_slider->EnableWindow(false);
    if (m_levels)
        m_levels->EnableWindow(true);
    ShowPlayTime(0);
    ShowRecordTime(0);
    m_mainDlg->SetTimer(kTimerRecordTime, 200);
    m_mainDlg->SetTimer(kTimerRecordLevels, 20);
}

void CEventHandlerRecord::SetUpPlaying(bool changeState)
{
    // With false, m_state stays as it is while the controls are set up for playing.
    if (changeState)
        m_state = State::Playing;
    ShowRecordingMark(false);
    m_mainDlg->SetTimer(kTimerPlayTime, 200);
    m_mainDlg->SetTimer(kTimerPlayLevels, 20);
    if (m_btnPlayback)
        m_btnPlayback->SetCheck(true);
    uint32_t total = 0;
    AudioStreamInfo info;
    if (IAudioEngine* player = m_engines->Player(); player && player->GetStreamInfo(info))
        total = info.totalSeconds;
    // During playback the time labels show the file's total length rather than the recorded
    // length.
    ShowRecordTime(total);
    if (m_slider) {
        // The range is at least 0..1, so a file shorter than one second still has a usable slider.
        m_slider->SetRange(0, static_cast<int>(std::max<uint32_t>(1, total)));
        m_slider->SetValue(0);
        m_slider->EnableWindow(true);
    }
    if (m_levels)
        m_levels->EnableWindow(true);
}

void CEventHandlerRecord::ReleaseEngines()
{
    // There are no engines before Init has run.
    if (!m_engines)
        return;
    m_engines->ReleaseRecorder();
    m_engines->ReleasePlayer();
}

// ---------------------------------------------------------------- display

void CEventHandlerRecord::ShowRecordTime(uint32_t seconds)
{
    RecordTimeParts parts = SplitRecordTime(seconds);
    auto show = [](SWindow* window, const RecordTimePart& part) {
        if (!window)
            return;
        window->SetWindowText(part.text);
        window->SetAttribute("colorText", part.color);
    };
    show(m_timeHours, parts.hours);
    show(m_timeMinutes, parts.minutes);
    show(m_timeSeconds, parts.seconds);
}

void CEventHandlerRecord::ShowPlayTime(uint32_t seconds)
{
    if (m_playTime)
        m_playTime->SetWindowText(FormatPlayTime(seconds));
}

void CEventHandlerRecord::ShowError(const std::string& text)
{
    if (!text.empty())
        m_mainDlg->ShowTip(text, kTipMs, true);
}

void CEventHandlerRecord::ShowInfo(const std::string& text)
{
    m_mainDlg->ShowTip(text, kTipMs, false);
}

namespace {

CardIdentity CardOf(const DeviceDesc& desc)
{
    return { desc.name, desc.vid, desc.pid };
}

} // namespace

std::string CEventHandlerRecord::CardOutput()
{
    // The card's output is looked up by its name, vid and pid; if it is not found, the default
    // device is used.
    return TellFallback(
        ChooseCardOutput(CardOf(m_mainDlg->App().GetDeviceDesc())), Tr("未找到声卡的音频输出，改用系统默认设备播放"));
}

std::string CEventHandlerRecord::CardInput()
{
    return TellFallback(
        ChooseCardInput(CardOf(m_mainDlg->App().GetDeviceDesc())), Tr("未找到声卡的音频输入，改用系统默认设备录音"));
}

std::string CEventHandlerRecord::TellFallback(const CardDeviceChoice& choice, const std::string& text)
{
    // The single m_fallbackTold flag serves both input and output, so only one fallback tip is
    // ever shown.
    if (choice.IsFallback() && !m_fallbackTold) {
        m_fallbackTold = true;
        ShowError(text);
    }
    return choice.EngineName();
}

// ---------------------------------------------------------------- session and power

void CEventHandlerRecord::OnQueryEndSession()
{
    // Everything is done while the session can still be cancelled: the length is taken, the
    // engines are released, the length is stored, and the app signs off and disconnects.
    TakeRecordLength();
    ReleaseEngines();
    EnterIdle();
    WriteLastRecordTime();
    StoreStateAndDisconnect();
}

void CEventHandlerRecord::OnEndSession(uintptr_t ending)
{
    // The session goes on after all, but the engines were stopped and the
    // card let go when it was asked: end the program cleanly.
    if (ending == 0)
        m_mainDlg->App().Quit();
}

void CEventHandlerRecord::OnPowerBroadcast(uintptr_t event)
{
    CVYAudioProtocol* workspace = m_mainDlg->App().GetWorkSpace();
    if (event == PBT_APMSUSPEND) {
        // On suspend, the length is stored only if a recording was cut short; on resume the page
        // goes idle and the workspace is told.
        const bool recording = m_state == State::Recording;
        TakeRecordLength();
        ReleaseEngines();
        EnterIdle();
        if (recording)
            WriteLastRecordTime();
        StoreStateAndDisconnect();
    } else if (event == PBT_APMRESUMEAUTOMATIC) {
        EnterIdle();
        if (workspace)
            workspace->OnResume();
    }
}

void CEventHandlerRecord::StoreStateAndDisconnect()
{
    m_mainDlg->App().SignOffAndDisconnect();
}

void CEventHandlerRecord::WriteLastRecordTime()
{
    // A recovered recording's length stays unconfirmed until a new recording.
    if (!m_recovered)
        Length().Store(m_recordSeconds);
}

CRecordLength CEventHandlerRecord::Length() const
{
    // A new CRecordLength is built on each call from device.cfg in the data folder and the record
    // file.
    return CRecordLength(DeviceCfgPath(), m_recordFile);
}

std::string CEventHandlerRecord::DeviceCfgPath() const
{
    return m_mainDlg->App().DataFolder() + "/device.cfg";
}

} // namespace vy
