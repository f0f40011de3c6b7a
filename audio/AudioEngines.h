#pragma once

#include "audio/AudioEngine.h"
#include "base/Lock.h"
#include "base/NotifyCenter.h"
#include "base/ThreadObject.h"

#include <functional>
#include <memory>
#include <string>

namespace vy {

// A page's audio engines: a player and a recorder, the device name and
// source they were opened with, and a worker thread that opens long files
// without blocking the UI. The end of a playback is posted as
// EventPlaybackMsg (payload: this holder and the code) to the notification
// center given at construction.
class CAudioEngines {
public:
    explicit CAudioEngines(SNotifyCenter* center = SNotifyCenter::Current());
    ~CAudioEngines();
    CAudioEngines(const CAudioEngines&) = delete;
    CAudioEngines& operator=(const CAudioEngines&) = delete;

    // Releases an earlier player, then opens `source` (a file) in a player
    // for the output device the sound server names `deviceName`, else the
    // first whose name contains it (the server's default when empty). The
    // player released last is used again, with its sound server connection
    // and thread, so that a pad starts quickly; a new one is made when there
    // is none. On failure the player is released for good and
    // LastErrorText() says why.
    bool OpenPlayer(const std::string& deviceName, const std::string& source);
    bool OpenPlayerMemory(const std::string& deviceName, const void* bytes, size_t length, int format);
    // The same on the worker thread; `done` runs there with the result.
    // False (and `done` not called) when a load is still running.
    bool OpenPlayerAsync(const std::string& deviceName, const std::string& source, std::function<void(bool)> done);
    bool IsLoading() const;
    // The buffer of the players opened from now on, in ms (the engine's
    // default when 0): short for pads, whose sound should start at once.
    void SetPlayerLatency(int ms);

    // Releases an earlier recorder, then makes a new one recording the input
    // device chosen by `deviceName` as above into `recordFile`.
    bool OpenRecorder(const std::string& deviceName, const std::string& recordFile);

    // Null when none is open. The pointers stay valid until the engine is
    // released through this holder.
    IAudioEngine* Player() const;
    IAudioEngine* Recorder() const;
    // Stops and releases (the engine is kept for the next open).
    void ReleasePlayer();
    void ReleaseRecorder();

    // The error text of the last failed open, read before the engine went.
    std::string LastErrorText() const;
    std::string DeviceName() const;
    std::string Source() const;

private:
    class CWorker : public CThreadObject {
    public:
        CWorker()
            : CThreadObject("audio loader")
        {
        }
        ~CWorker() override { Stop(60000); }
        std::function<void()> task;

    protected:
        int Run() override
        {
            if (task)
                task();
            return 0;
        }
    };

    using Opener = std::function<bool(IAudioEngine&)>;
    AudioEnginePtr MakePlayer(const std::string& deviceName, const Opener& open, std::string& error);
    bool InstallPlayer(
        AudioEnginePtr player, const std::string& deviceName, const std::string& source, const std::string& error);
    static void OnEngineNotify(IAudioEngine* engine, void* user, uint32_t code, uintptr_t param1, uintptr_t param2);

    SNotifyCenter* m_center;
    mutable zan_util::CLock m_lock;
    AudioEnginePtr m_idlePlayer; // released, kept for the next open
    std::string m_idleOutput; // the device name selected in it
    AudioEnginePtr m_player;
    AudioEnginePtr m_recorder;
    std::string m_deviceName; // of the open player or recorder
    std::string m_playerOutput; // the device name selected in the open player
    std::string m_source;
    std::string m_error;
    bool m_loading = false;
    int m_playerLatencyMs = 0;
    CWorker m_worker; // last: it ends before the rest goes
};

} // namespace vy
