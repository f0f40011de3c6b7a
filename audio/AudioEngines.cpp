/*
 * Owns the app's audio engines: a player, one idle player kept for reuse and a recorder. It also
 * holds the device name, source and error of the latest open. Opening a player reuses the idle
 * engine when there is one, reselects the device only when its name changed, runs the open and
 * installs the result under m_lock. OpenPlayerAsync does the same on a worker thread, one load at
 * a time. Releasing a player stops it and may park it as the idle engine.
 */
#include "audio/AudioEngines.h"

#include "audio/EventPlaybackMsg.h"
#include "base/Log.h"

#include <vector>

namespace vy {
namespace {

constexpr int kOpenTimeoutMs = 1000;

// Selects the device the sound server names `deviceName`, else the first
// whose name contains it.
bool SelectByName(IAudioEngine& engine, const std::string& deviceName, bool output, std::string& error)
{
    // A negative count means the sound server cannot be reached.
    const int count = output ? engine.GetOutputDeviceCount() : engine.GetInputDeviceCount();
    if (count < 0) {
        error = engine.GetErrorText();
        return false;
    }
    std::vector<AudioDeviceInfo> devices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (!(output ? engine.GetOutputDeviceInfo(i, devices[size_t(i)])
                     : engine.GetInputDeviceInfo(i, devices[size_t(i)])))
            devices[size_t(i)] = {};
    auto select = [&](int i) {
        if (output ? engine.SelectOutputDevice(i) : engine.SelectInputDevice(i))
            return true;
        error = engine.GetErrorText();
        return false;
    };
    // An exact server id wins over a name match: "usb" selects the device with id "usb", even when
    // an earlier device's name contains "usb".
    for (int i = 0; i < count; ++i)
        if (!devices[size_t(i)].id.empty() && devices[size_t(i)].id == deviceName)
            return select(i);
    for (int i = 0; i < count; ++i)
        if (!devices[size_t(i)].name.empty() && AudioDeviceNameMatches(devices[size_t(i)].name, deviceName))
            return select(i);
    error = std::string("no ") + (output ? "output" : "input") + " device whose name contains \"" + deviceName + "\" ("
        + std::to_string(count) + (count == 1 ? " device)" : " devices)");
    return false;
}

} // namespace

CAudioEngines::CAudioEngines(SNotifyCenter* center)
    : m_center(center)
{
}

CAudioEngines::~CAudioEngines()
{
    // The loading thread is stopped first so that a running load is not using the engines while
    // they are released.
    m_worker.Stop(60000);
    zan_util::CAutoLock lock(m_lock);
    m_player.reset();
    m_idlePlayer.reset();
    m_recorder.reset();
}

void CAudioEngines::OnEngineNotify(IAudioEngine*, void* user, uint32_t code, uintptr_t, uintptr_t)
{
    auto* engines = static_cast<CAudioEngines*>(user);
    // This runs on the engine's own thread; only the end-of-playback code is passed on, as an
    // event posted to the center.
    if (code == kAudioNotifyPlaybackEnd && engines->m_center)
        engines->m_center->Post(std::make_shared<EventPlaybackMsg>(engines, code));
}

AudioEnginePtr CAudioEngines::MakePlayer(const std::string& deviceName, const Opener& open, std::string& error)
{
    AudioEnginePtr player;
    std::string selected;
    {
        zan_util::CAutoLock lock(m_lock);
        // Taking the idle player empties the slot, so only one open can reuse it.
        player = std::move(m_idlePlayer);
        selected = std::move(m_idleOutput);
    }
    if (!player) {
        player.reset(CreateAudioEngine());
        if (!player) {
            error = "cannot create the audio engine";
            return nullptr;
        }
        player->SetOption(kAudioOptionNotifyEnd, 1);
        player->SetOption(kAudioOptionLevels, 1);
        // A reused idle engine keeps these settings from when it was created.
        player->SetNotify(&CAudioEngines::OnEngineNotify, kAudioNotifyPlaybackEnd, this);
        // A new engine has no device chosen yet, so any named device must be selected below.
        selected.clear();
    }
    int latencyMs = 0;
    {
        zan_util::CAutoLock lock(m_lock);
        latencyMs = m_playerLatencyMs;
    }
    // Latency is applied on every open, so a SetPlayerLatency change reaches a reused engine. A
    // value of 0 or less means the default of 100 ms.
    player->SetOption(kAudioOptionLatencyMs, latencyMs > 0 ? latencyMs : kAudioDefaultLatencyMs);
    // The device list is asked for again only when the device changes.
    if (deviceName.empty() || deviceName != selected) {
        // An empty name is selected again on every open, as index -1.
        if (deviceName.empty() ? !player->SelectOutputDevice(-1) : !SelectByName(*player, deviceName, true, error)) {
            // SelectByName sets its own error text; a failing SelectOutputDevice leaves the
            // engine's text to be used instead.
            if (error.empty())
                error = player->GetErrorText();
            return nullptr;
        }
    }
    // On any failure the engine goes out of scope and is released rather than kept as idle.
    if (!open(*player)) {
        error = player->GetErrorText();
        return nullptr;
    }
    return player;
}

bool CAudioEngines::InstallPlayer(
    AudioEnginePtr player, const std::string& deviceName, const std::string& source, const std::string& error)
{
    zan_util::CAutoLock lock(m_lock);
    // The name, source and error are recorded even when the open failed, so LastErrorText can say
    // why.
    m_deviceName = deviceName;
    m_source = source;
    m_error = error;
    if (!player) {
        VY_LOG("cannot open the player: %s", error.c_str());
        return false;
    }
    m_player = std::move(player);
    m_playerOutput = deviceName;
    return true;
}

bool CAudioEngines::OpenPlayer(const std::string& deviceName, const std::string& source)
{
    // Stopping and parking the current player first lets MakePlayer take it back as the idle
    // engine.
    ReleasePlayer();
    std::string error;
    AudioEnginePtr player = MakePlayer(
        deviceName, [&source](IAudioEngine& engine) { return engine.Open(source, kOpenTimeoutMs); }, error);
    return InstallPlayer(std::move(player), deviceName, source, error);
}

bool CAudioEngines::OpenPlayerMemory(const std::string& deviceName, const void* bytes, size_t length, int format)
{
    ReleasePlayer();
    std::string error;
    AudioEnginePtr player = MakePlayer(
        deviceName, [bytes, length, format](IAudioEngine& engine) { return engine.OpenMemory(bytes, length, format); },
        error);
    return InstallPlayer(std::move(player), deviceName, std::string(), error);
}

bool CAudioEngines::OpenPlayerAsync(
    const std::string& deviceName, const std::string& source, std::function<void(bool)> done)
{
    {
        zan_util::CAutoLock lock(m_lock);
        // Only one load runs at a time: a second call during a load returns false at once and
        // changes nothing.
        if (m_loading)
            return false;
        m_loading = true;
    }
    ReleasePlayer();
    m_worker.Stop(60000); // an earlier load has ended; collect its thread
    // The lambda copies the name and source because the caller's strings may be gone by the time
    // the thread runs.
    m_worker.task = [this, deviceName, source, done = std::move(done)] {
        std::string error;
        AudioEnginePtr player = MakePlayer(
            deviceName, [&source](IAudioEngine& engine) { return engine.Open(source, kOpenTimeoutMs); }, error);
        bool ok = InstallPlayer(std::move(player), deviceName, source, error);
        {
            zan_util::CAutoLock lock(m_lock);
            m_loading = false;
        }
        // done runs on the worker thread, after m_loading has been cleared.
        if (done)
            done(ok);
    };
    if (!m_worker.Start()) {
        zan_util::CAutoLock lock(m_lock);
        m_loading = false;
        m_error = "cannot start the loading thread";
        return false;
    }
    return true;
}

void CAudioEngines::SetPlayerLatency(int ms)
{
    zan_util::CAutoLock lock(m_lock);
    m_playerLatencyMs = ms;
}

bool CAudioEngines::IsLoading() const
{
    zan_util::CAutoLock lock(m_lock);
    return m_loading;
}

bool CAudioEngines::OpenRecorder(const std::string& deviceName, const std::string& recordFile)
{
    ReleaseRecorder();
    std::string error;
    AudioEnginePtr recorder(CreateAudioEngine());
    bool ok = false;
    if (!recorder) {
        error = "cannot create the audio engine";
    } else if (recorder->SetOption(kAudioOptionInputVolume, 100)
        && (deviceName.empty() || SelectByName(*recorder, deviceName, false, error))
        && recorder->Open(kAudioLineInSource, kOpenTimeoutMs) && recorder->OpenOutput(recordFile, kAudioOutputMp3, 0)) {
        ok = true;
    } else if (error.empty()) {
        error = recorder->GetErrorText();
    }
    zan_util::CAutoLock lock(m_lock);
    m_deviceName = deviceName;
    m_source = kAudioLineInSource;
    if (!ok) {
        m_error = error;
        VY_LOG("cannot open the recorder: %s", error.c_str());
        return false;
    }
    m_error.clear();
    m_recorder = std::move(recorder);
    return true;
}

IAudioEngine* CAudioEngines::Player() const
{
    zan_util::CAutoLock lock(m_lock);
    return m_player.get();
}

IAudioEngine* CAudioEngines::Recorder() const
{
    zan_util::CAutoLock lock(m_lock);
    return m_recorder.get();
}

void CAudioEngines::ReleasePlayer()
{
    AudioEnginePtr player;
    std::string output;
    {
        zan_util::CAutoLock lock(m_lock);
        player = std::move(m_player);
        output = std::move(m_playerOutput);
    }
    if (!player)
        return;
    // Stopping happens outside the lock, so a slow stop does not block other callers.
    player->Stop();
    zan_util::CAutoLock lock(m_lock);
    // Only one idle engine is kept. If the slot is taken, this player is released when it goes out
    // of scope.
    if (!m_idlePlayer) {
        m_idlePlayer = std::move(player);
        m_idleOutput = std::move(output);
    }
}

void CAudioEngines::ReleaseRecorder()
{
    AudioEnginePtr recorder;
    {
        zan_util::CAutoLock lock(m_lock);
        recorder = std::move(m_recorder);
    }
    // The recorder is not kept for reuse: it is stopped, then released at the end of the scope,
    // which finishes its recording file.
    if (recorder)
        recorder->Stop();
}

std::string CAudioEngines::LastErrorText() const
{
    zan_util::CAutoLock lock(m_lock);
    return m_error;
}

std::string CAudioEngines::DeviceName() const
{
    zan_util::CAutoLock lock(m_lock);
    return m_deviceName;
}

std::string CAudioEngines::Source() const
{
    zan_util::CAutoLock lock(m_lock);
    return m_source;
}

} // namespace vy
