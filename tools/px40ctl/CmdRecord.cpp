// px40ctl record: record an input device into an MP3 file through the
// program's audio engine.
#include "Command.h"

#include "audio/AudioEngines.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

namespace px40ctl {
namespace record {

// Set by the SIGINT handler and polled by the recording loop. It is atomic so the handler's store
// is seen there.
std::atomic<bool> g_interrupted { false };

void OnInterrupt(int)
{
    g_interrupted = true;
}

// seconds is required and range-checked to 0.1..86400 (one day) before Record runs.
struct RecordArgs {
    std::string file;
    std::string device;
    double seconds = 0;
};

// Opens and starts the recorder, then polls until the requested length, Ctrl+C or a time limit.
// Stop and the final position are read before the recorder is released.
int Record(const RecordArgs& args)
{
    vy::CAudioEngines engines(nullptr);
    if (!engines.OpenRecorder(args.device, args.file)) {
        PrintError(engines.LastErrorText());
        return kExitFailed;
    }
    vy::IAudioEngine* recorder = engines.Recorder();
    if (!recorder->Start()) {
        PrintError(recorder->GetErrorText());
        return kExitFailed;
    }
    // Requested length in milliseconds: --seconds 2.5 gives 2500, and the one-day maximum,
    // 86400000, still fits in 32 bits.
    const auto wanted = static_cast<uint32_t>(args.seconds * 1000);
    // Sound arrives in real time; a device that delivers nothing must not
    // keep the command forever.
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(wanted) + std::chrono::seconds(5);
    auto previous = std::signal(SIGINT, OnInterrupt);
    vy::AudioPosition position;
    uint32_t shown = UINT32_MAX;
    int loudest = 0;
    bool failed = false;
    // Polls every 20 ms. loudest keeps the peak of either channel since the last printed line and
    // is reset after printing, so each line shows the loudest level of the second before it.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        vy::AudioStatus status;
        recorder->GetStatus(status);
        recorder->GetPosition(position);
        int left = 0, right = 0;
        recorder->GetLevels(left, right);
        loudest = std::max({ loudest, left, right });
        if (position.position / 1000 != shown) {
            shown = position.position / 1000;
            std::printf("%02u:%02u:%02u  level %d\n", position.hours, position.minutes, position.seconds, loudest);
            std::fflush(stdout);
            loudest = 0;
        }
        // Checked after the position line so the last reached second is still printed. Stopping
        // before any of the break conditions counts as failure.
        if (!status.running) {
            failed = true;
            break;
        }
        // The deadline break does not set failed, so a device that delivers too little still ends
        // with a success exit and whatever length was reached.
        if (position.position >= wanted || g_interrupted || std::chrono::steady_clock::now() > deadline)
            break;
    }
    std::signal(SIGINT, previous);
    // The final position is read after Stop, so the summary shows the length actually written
    // rather than the last polled value.
    const bool stopped = recorder->Stop();
    recorder->GetPosition(position);
    // Read before ReleaseRecorder so the message is still available for the failure line.
    const std::string error = recorder->GetErrorText();
    engines.ReleaseRecorder();
    if (failed || !stopped) {
        PrintError("recording ended early: " + error);
        return kExitFailed;
    }
    // The milliseconds come from position % 1000, so 2503 ms prints "00:00:02.503".
    std::printf("recorded %02u:%02u:%02u.%03u to %s\n", position.hours, position.minutes, position.seconds,
        position.position % 1000, args.file.c_str());
    return kExitOk;
}

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<RecordArgs>();
    CLI::App* record = app.add_subcommand("record", "Record an input device into an MP3 file");
    record->add_option("OUT", args->file, "MP3 file to write (replaced)")->required();
    record->add_option("--seconds", args->seconds, "Length of the recording")
        ->required()
        ->check(CLI::Range(0.1, 86400.0));
    record->add_option("--device", args->device,
        "Record the first input device whose name contains this (default: the system's input)");
    record->callback([args, &exitCode] { exitCode = Record(*args); });
}

CCommandRegistrar registrar("record", Setup);

} // namespace record
} // namespace px40ctl
