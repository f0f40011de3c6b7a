// px40ctl play: play an MP3 or WAV file through the program's audio engine,
// showing the elapsed and the total time.
#include "Command.h"

#include "audio/AudioEngines.h"
#include "audio/EventPlaybackMsg.h"
#include "base/NotifyCenter.h"
#include "base/QueuedUiLoop.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

namespace px40ctl {
namespace play {

// Written by the SIGINT handler and read by the timer callback. It is atomic so the handler's
// store is seen by the loop thread's read.
std::atomic<bool> g_interrupted { false };

void OnInterrupt(int)
{
    g_interrupted = true;
}

// The hours field appears only when nonzero: (0, 3, 7) gives "03:07", and (1, 3, 7) gives
// "1:03:07". The total and the elapsed time use the same format.
std::string Clock(uint32_t hours, uint32_t minutes, uint32_t seconds)
{
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%u:%02u:%02u", hours, minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%02u:%02u", minutes, seconds);
    return text;
}

struct PlayArgs {
    std::string file;
    std::string device;
    int volume = 100;
};

// Opens the player, reads the total length, sets the volume and starts playback, then runs the
// loop. The loop ends on a playback message from these engines, or on Ctrl+C noticed by the timer.
// The error text is read before the player is released.
int Play(const PlayArgs& args)
{
    vy::CRunLoop loop;
    vy::SNotifyCenter center(loop);
    vy::CAudioEngines engines(&center);
    if (!engines.OpenPlayer(args.device, args.file)) {
        PrintError(engines.LastErrorText());
        return kExitFailed;
    }
    vy::IAudioEngine* player = engines.Player();
    vy::AudioStreamInfo info;
    player->GetStreamInfo(info);
    const std::string total = Clock(info.totalHours, info.totalMinutes, info.totalSecondsOfMinute);
    // The same percentage is given for both arguments; the option is range-checked to 0..100.
    player->SetVolume(args.volume, args.volume);
    if (!player->Start()) {
        PrintError(player->GetErrorText());
        return kExitFailed;
    }
    bool ended = false;
    // Only a message whose Engines() is this object counts. It sets ended and quits the loop, so
    // any loop exit without it means interruption.
    vy::CEventSubscription subscription(center, vy::events::kPlaybackMsg, [&](const vy::CEventBase& event) {
        if (static_cast<const vy::EventPlaybackMsg&>(event).Engines() == &engines) {
            ended = true;
            loop.Quit();
        }
    });
    // Whole seconds last printed. UINT32_MAX cannot equal a real second count, so the first
    // successful position read always prints.
    uint32_t shown = UINT32_MAX;
    // Polls every 200 ms but prints only when the whole second changes. Readings of 2999 ms and
    // 3001 ms print "00:02" then "00:03", and a second 3100 ms reading prints nothing.
    loop.StartTimer(200, [&] {
        if (g_interrupted) {
            loop.Quit();
            return;
        }
        vy::AudioPosition position;
        if (player->GetPosition(position) && position.position / 1000 != shown) {
            shown = position.position / 1000;
            std::cout << Clock(position.hours, position.minutes, position.seconds) << " / " << total << '\n'
                      << std::flush;
        }
    });
    // The handler is installed only around Run and the previous one restored after. Ctrl+C before
    // or after playback behaves as it did before.
    auto previous = std::signal(SIGINT, OnInterrupt);
    loop.Run();
    std::signal(SIGINT, previous);
    const std::string failure = player->GetErrorText();
    engines.ReleasePlayer();
    // Without the playback message the loop was left through the interrupt path. That is reported
    // as "stopped" with a success exit, even if the player had an error text.
    if (!ended) {
        std::cout << "stopped\n";
        return kExitOk;
    }
    if (!failure.empty()) {
        PrintError(failure);
        return kExitFailed;
    }
    // When the last printed second is not the total, a closing "total / total" line is added. The
    // output then always ends at the full length once playback completed without error.
    if (shown != info.totalSeconds)
        std::cout << total << " / " << total << '\n';
    return kExitOk;
}

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<PlayArgs>();
    CLI::App* play = app.add_subcommand("play", "Play an MP3 or WAV file, showing elapsed and total time");
    play->add_option("FILE", args->file, "MP3 or WAV file")->required();
    play->add_option("--device", args->device,
        "Play on the first output device whose name contains this (default: the system's output)");
    play->add_option("--volume", args->volume, "Volume in percent")->check(CLI::Range(0, 100));
    play->callback([args, &exitCode] { exitCode = Play(*args); });
}

CCommandRegistrar registrar("play", Setup);

} // namespace play
} // namespace px40ctl
