// px40ctl audio: the sound server's devices and the system volume, as the
// program's audio engine sees them.
#include "Command.h"

#include "audio/AudioEngine.h"
#include "audio/SystemVolume.h"

#include <iostream>

namespace px40ctl {
namespace audio {

// Prints a header, then one line per device index, such as "  0  NAME  (ID, 48000 Hz, 2 ch,
// monitor)". An index whose info cannot be read is skipped, but the following devices keep their
// own index numbers.
void PrintDevices(vy::IAudioEngine& engine, bool outputs)
{
    const int count = outputs ? engine.GetOutputDeviceCount() : engine.GetInputDeviceCount();
    std::cout << (outputs ? "outputs:" : "inputs:") << '\n';
    for (int i = 0; i < count; ++i) {
        vy::AudioDeviceInfo info;
        if (!(outputs ? engine.GetOutputDeviceInfo(i, info) : engine.GetInputDeviceInfo(i, info)))
            continue;
        std::cout << "  " << i << "  " << info.name << "  (" << info.id << ", " << info.sampleRate << " Hz, "
                  << info.channels << " ch" << (info.monitor ? ", monitor" : "") << ")\n";
    }
}

void Setup(CLI::App& app, int& exitCode)
{
    CLI::App* audio = app.add_subcommand("audio", "Sound devices and the system volume");
    // Exactly one subcommand is required, so running `audio` on its own is a usage error.
    audio->require_subcommand(1);

    CLI::App* devices = audio->add_subcommand("devices", "List the output and input devices");
    devices->callback([&exitCode] {
        vy::AudioEnginePtr engine(vy::CreateAudioEngine());
        if (!engine) {
            PrintError("cannot create the audio engine");
            exitCode = kExitFailed;
            return;
        }
        // A negative output count is taken as a failure of the engine, and its error text is
        // printed before any list.
        if (engine->GetOutputDeviceCount() < 0) {
            PrintError(engine->GetErrorText());
            exitCode = kExitFailed;
            return;
        }
        PrintDevices(*engine, true);
        PrintDevices(*engine, false);
        exitCode = kExitOk;
    });

    CLI::App* master = audio->add_subcommand(
        "master-volume", "Print the system master volume (0-100) as the program reads it; 30 when it cannot");
    master->callback([&exitCode] {
        double scalar = 0;
        std::string error;
        if (!vy::ReadDefaultOutputScalar(scalar, error)) {
            // The fallback value is still printed on standard output, so a script always reads a
            // number. The exit code still reports the failure.
            std::cout << vy::kSystemVolumeFallback << '\n';
            PrintError("cannot read the system volume: " + error);
            exitCode = kExitFailed;
            return;
        }
        // Converts the scalar read from the system into the master volume value that gets printed.
        std::cout << vy::MasterVolumeFromScalar(scalar) << '\n';
        exitCode = kExitOk;
    });
}

// Registers this file's Setup under the name "audio".
CCommandRegistrar registrar("audio", Setup);

} // namespace audio
} // namespace px40ctl
