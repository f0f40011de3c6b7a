// px40ctl device send-effect-file FILE --number N: an effect file in the
// layout of the device model, after the link exchange that gives the
// scrambling parameters.
#include "CmdDevice.h"
#include "ProgressBar.h"

#include "protocol/VYAudioProtocol.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace px40ctl {
namespace device_send_effect_file {

struct SendArgs {
    SDeviceOptions device;
    std::string file;
    int number = 0;
    // Passed to CreatePackData; per the help, "PX40" picks the two-list layout and any other value
    // the three-list one.
    std::string model = "PX40";
};

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<SendArgs>();
    CLI::App* send = DeviceCommand(app)->add_subcommand(
        "send-effect-file", "Send an effect file (0x02 header, 0x04/0x06/0x16 data) with a progress bar");
    AddDeviceOptions(send, args->device, true);
    send->add_option("FILE", args->file, "Effect file")->required()->check(CLI::ExistingFile);
    send->add_option("--number", args->number, "Effect number: 0 to apply, a custom slot to store")
        ->required()
        ->check(CLI::Range(0, 0xFFFF));
    send->add_option("--model", args->model, "Device model: PX40 takes the two-list layout, any other the three-list")
        ->capture_default_str();
    send->callback([args, &exitCode] {
        // The pack data for the model is built before the session opens.
        vy::CVYAudioProtocol protocol(vy::CreatePackData(args->model));
        CDeviceSession session(args->device, &protocol);
        if (!session.Open()) {
            exitCode = kExitFailed;
            return;
        }
        if (!protocol.Handshake(vy::cmd::kTakeControl)) {
            PrintError("the device does not accept the connection (0x90, 0x0e)");
            exitCode = kExitFailed;
            return;
        }
        // Shared with the worker: SendEffectFile updates progress, and ok is written before the
        // atomic store to done, so reading ok once done is seen true is ordered.
        std::atomic<int> progress { 0 };
        std::atomic<bool> done { false };
        bool ok = false;
        // The transfer runs on its own thread so this one can redraw the bar every 50 ms.
        std::thread worker([&] {
            ok = protocol.SendEffectFile(args->file, static_cast<uint16_t>(args->number), &progress);
            done = true;
        });
        {
            CProgressBar bar("effect file");
            while (!done) {
                bar.Show(progress.load());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // The bar is forced to 100 only on success; the inner scope closes it before any error
            // message prints.
            if (ok)
                bar.Show(100);
        }
        worker.join();
        // The release is tried whether or not the file was taken; a send failure is then reported
        // ahead of a release failure.
        const bool released = protocol.Handshake(vy::cmd::kRelease);
        if (!ok) {
            PrintError(
                "the effect file was not taken (a bad file, or a packet not acknowledged; --verbose shows which)");
            exitCode = kExitFailed;
            return;
        }
        if (!released) {
            PrintError("the card did not confirm the release (0x90, 0x0e)");
            exitCode = kExitFailed;
            return;
        }
        exitCode = kExitOk;
    });
}

CCommandRegistrar registrar("device send-effect-file", Setup);

} // namespace device_send_effect_file
} // namespace px40ctl
