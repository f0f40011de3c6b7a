/*
 * Declares the PulseAudio engine: a final IAudioEngine whose destructor is private, so it is
 * created through CreateAudioEngine and destroyed only through Release. It owns one connection and
 * either a player or a recorder, along with cached device lists and the settings pushed to
 * whichever is open.
 */
#pragma once

#include "audio/AudioEngine.h"
#include "audio/PulseConnection.h"
#include "audio/PulsePlayer.h"
#include "audio/PulseRecorder.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vy {

// The audio engine on the PulseAudio server (or PipeWire's pulse server).
// A player or a recorder depending on what is opened.
class CPulseAudioEngine final : public IAudioEngine {
public:
    // The default for server calls; a positive timeout passed to Open replaces it.
    static constexpr int kDefaultTimeoutMs = 2000;
    static constexpr int kDefaultBitrate = 192;
    static constexpr int kDefaultLatencyMs = kAudioDefaultLatencyMs;

    CPulseAudioEngine() = default;
    // Starts the engine's thread; false when it cannot.
    bool Initialise();

    bool SetOption(int id, int value) override;
    std::string GetErrorText() const override;
    int GetOutputDeviceCount() override;
    bool GetOutputDeviceInfo(int index, AudioDeviceInfo& info) override;
    bool SelectOutputDevice(int index) override;
    bool Open(const std::string& source, int timeoutMs) override;
    bool OpenMemory(const void* bytes, size_t length, int format) override;
    bool GetStreamInfo(AudioStreamInfo& info) override;
    bool Start() override;
    bool Seek(int mode, uint32_t value) override;
    bool Stop() override;
    bool GetPosition(AudioPosition& position) override;
    bool SetVolume(int left, int right) override;
    bool GetStatus(AudioStatus& status) override;
    bool GetLevels(int& left, int& right) override;
    bool SetNotify(AudioNotifyCallback callback, uint32_t codes, void* user) override;
    void Release() override;
    int GetInputDeviceCount() override;
    bool GetInputDeviceInfo(int index, AudioDeviceInfo& info) override;
    bool SelectInputDevice(int index) override;
    bool OpenOutput(const std::string& path, int format, int flags) override;

private:
    ~CPulseAudioEngine() override;

    bool Fail(const std::string& text);
    void ClearError();
    bool Connect(int timeoutMs);
    bool OpenPlayer(std::unique_ptr<IPcmSource> source, const std::string& what);
    bool OpenRecorder(const std::string& source, int timeoutMs);
    void OnPlaybackEnd(bool reachedEnd);
    bool RefreshOutputs();
    bool RefreshInputs();
    uint32_t RecordedMs() const;

    CPulseConnection m_connection;
    std::unique_ptr<CPulsePlayer> m_player;
    std::unique_ptr<CPulseRecorder> m_recorder;
    std::vector<AudioDeviceInfo> m_outputs;
    std::vector<AudioDeviceInfo> m_inputs;
    std::string m_outputId; // empty: the server's default
    // Empty means no input is selected; otherwise the id is checked against a fresh list on each
    // recorder open.
    std::string m_inputId;
    int m_timeoutMs = kDefaultTimeoutMs;
    // Gain in percent for recordings, set by kAudioOptionInputVolume or a volume= item.
    int m_inputVolume = 100;
    bool m_notifyEnd = true;
    bool m_levels = true;
    // MP3 recording rate in kbps, restricted by SetOption to the listed bitrates.
    int m_bitrate = kDefaultBitrate;
    // Passed to the player at Start and Seek; SetOption limits it to 10 to 2000 ms.
    int m_latencyMs = kDefaultLatencyMs;
    // 0 to 100 per channel; SetVolume also applies these values as recorder gain.
    int m_volumeLeft = 100;
    int m_volumeRight = 100;
    AudioNotifyCallback m_callback = nullptr;
    uint32_t m_codes = 0;
    void* m_user = nullptr;

    // Guards only m_error, separately from the connection lock, so the error text can be read
    // without that lock.
    mutable std::mutex m_errorMutex;
    std::string m_error;
};

} // namespace vy
