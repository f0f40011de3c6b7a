#pragma once

#include "app/shell/DialogFolder.h"
#include "app/shell/PageHandler.h"
#include "audio/AudioEngines.h"
#include "base/NotifyCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace vy {

class CMainDlg;
class CRecordLength;
struct CardDeviceChoice;
class SProgress;
class SSliderBar;
class SWindow;

// The record page: records the card's line input into one MP3 file, plays
// it back with a seek slider and a level meter, and saves copies of it. It
// also stops the engines and lets the card go when the session ends or the
// machine suspends, and reconnects the card on resume.
class CEventHandlerRecord : public IPageHandler {
public:
    enum class State { Idle, Recording, Playing };

    // Timers of the main window this page owns.
    static constexpr uint32_t kTimerRecordTime = 102;
    static constexpr uint32_t kTimerPlayTime = 103;
    static constexpr uint32_t kTimerRecordLevels = 108;
    static constexpr uint32_t kTimerPlayLevels = 109;
    // Recordings above this size are opened on the loader thread.
    static constexpr uint64_t kAsyncOpenBytes = 20480000;

    CEventHandlerRecord();
    ~CEventHandlerRecord() override;

    bool Init(CMainDlg& mainDlg) override;
    bool OnUiEvent(CUiEvent& event) override;
    bool OnHostMessage(SHostWnd* host, uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result) override;

    State GetState() const { return m_state; }
    const std::string& RecordFile() const { return m_recordFile; }
    uint32_t RecordSeconds() const { return m_recordSeconds; }
    CAudioEngines& Engines() { return *m_engines; }

    // A script's start (the bus): what the record button does, without a
    // question; the engine's error text (also shown as a tip), empty when
    // the recording runs. A recovered recording is the caller's to refuse.
    std::string StartRecordingQuietly();
    // As the record button while it records.
    void StopRecording();
    // The file holds a recording recovered after a crash, which a new
    // recording would replace.
    bool HoldsRecoveredRecording() const;

    // Where a saved copy goes; the save dialog by default. Tests answer it.
    using SavePathAsker = std::function<std::string(QWidget* parent)>;
    void SetSavePathAsker(SavePathAsker asker) { m_askSavePath = std::move(asker); }

private:
    void StartRecording();
    // Stops a playback and starts recording; the error text, empty when it runs.
    std::string BeginRecording();
    // Takes the length, finishes the file, stores the length, enters Idle.
    void FinishRecording();
    void TakeRecordLength();
    // The recording ended without the user: what was written is kept; the
    // tip says why, the line under the buttons keeps a short notice.
    void OnRecordingLost(const std::string& tip, const std::string& notice);
    bool ConfirmOverwritingRecovered();
    void StartPlayback();
    void StopPlayback();
    void OnLoadFinished(int result);
    void OnPlaybackEnd(const CEventBase& event);
    void OnDeviceChanged();
    void OnSliderPushed(bool pushed);
    void SaveCopy();
    void OnTimer(uint32_t id);

    void EnterIdle();
    void ShowRecordingMark(bool recording);
    void EnterRecording();
    // The playing display; `changeState` false keeps the state as it is.
    void SetUpPlaying(bool changeState);
    void ReleaseEngines();
    void ShowRecordTime(uint32_t seconds);
    void ShowPlayTime(uint32_t seconds);
    void ShowError(const std::string& text);
    void ShowInfo(const std::string& text);
    // The card's devices; the first time the default stands in for one of
    // them, the user is told.
    std::string CardOutput();
    std::string CardInput();
    std::string TellFallback(const CardDeviceChoice& choice, const std::string& text);

    void OnQueryEndSession();
    void OnEndSession(uintptr_t ending);
    void OnPowerBroadcast(uintptr_t event);
    void StoreStateAndDisconnect();
    void WriteLastRecordTime();
    CRecordLength Length() const;
    std::string DeviceCfgPath() const;

    CMainDlg* m_mainDlg = nullptr;
    bool m_ready = false;
    std::unique_ptr<CAudioEngines> m_engines;
    std::string m_recordFile;
    State m_state = State::Idle;
    uint32_t m_recordSeconds = 0;
    // The file holds a recording that did not end with a stop; a new
    // recording asks before replacing it.
    bool m_recovered = false;
    bool m_fallbackTold = false;

    SWindow* m_container = nullptr;
    SWindow* m_playTime = nullptr;
    SWindow* m_btnRecord = nullptr;
    SWindow* m_btnPlayback = nullptr;
    SWindow* m_btnSave = nullptr;
    SSliderBar* m_slider = nullptr;
    SProgress* m_levels = nullptr;
    SWindow* m_loading = nullptr;
    SWindow* m_displayWnd = nullptr;
    SWindow* m_timeHours = nullptr;
    SWindow* m_timeMinutes = nullptr;
    SWindow* m_timeSeconds = nullptr;
    // "录音时长" over the time; a red recording mark while recording.
    SWindow* m_lengthLabel = nullptr;
    std::string m_lengthText;
    std::string m_lengthColor;
    // The line under the buttons: a hint, or why the last recording ended.
    SWindow* m_fileHint = nullptr;
    std::string m_hintText;
    std::string m_hintColor;

    CDialogFolder m_saveFolder;
    SavePathAsker m_askSavePath;
    CEventSubscription m_playbackSub;
    CEventSubscription m_deviceSub;
    CEventSubscription m_loadSub;
};

} // namespace vy
