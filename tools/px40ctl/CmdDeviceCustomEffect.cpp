// px40ctl device custom-effect SLOT: the 64 values of a device custom slot (0x98 series).
#include "CmdDevice.h"

#include "protocol/VYAudioProtocol.h"

#include <cstdio>
#include <memory>

namespace px40ctl {
namespace device_custom_effect {

// Reads one device custom slot over the link and prints its values as NUMBER=VALUE lines, such as
// "0=12" first. The protocol is declared before the session that uses it, so it is destroyed after
// the session.
struct CustomArgs {
    SDeviceOptions device;
    int slot = 1;
};

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<CustomArgs>();
    CLI::App* custom = DeviceCommand(app)->add_subcommand(
        "custom-effect", "Print the 64 values of a device custom slot, one NUMBER=VALUE a line");
    AddDeviceOptions(custom, args->device);
    // Only slots 1 to 15 pass the check.
    custom->add_option("SLOT", args->slot, "Slot number, from 1")->required()->check(CLI::Range(1, 15));
    custom->callback([args, &exitCode] {
        vy::CVYAudioProtocol protocol;
        CDeviceSession session(args->device, &protocol);
        if (!session.Open()) {
            exitCode = kExitFailed;
            return;
        }
        vy::EffectRecord record;
        // Fills record from the card; false covers no answer, an unknown slot and a time-out
        // alike.
        if (!protocol.GetDevDiyEff(args->slot, record)) {
            PrintError(
                "cannot read custom slot " + std::to_string(args->slot) + " (no answer, no such slot, or over 4 s)");
            exitCode = kExitFailed;
            return;
        }
        // Every value of the record is printed, numbered from 0.
        for (size_t i = 0; i < vy::kEffectValueCount; ++i)
            std::printf("%zu=%d\n", i, record.values[i]);
        exitCode = kExitOk;
    });
}

CCommandRegistrar registrar("device custom-effect", Setup);

} // namespace device_custom_effect
} // namespace px40ctl
