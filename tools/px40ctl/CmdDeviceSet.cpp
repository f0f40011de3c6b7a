// px40ctl device set NUMBER=VALUE...: one write series (0x94) with the width
// tags of the product's parameter definitions.
#include "CmdDevice.h"
#include "DefinitionSource.h"

#include "protocol/VYAudioProtocol.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace px40ctl {
namespace device_set {

// Values travel in 13 bits.
constexpr int32_t kMaxValue = 0x1FFF;

struct SetArgs {
    SDeviceOptions device;
    DefinitionSource source;
    // One or more NUMBER=VALUE strings; every one is checked before the device is opened.
    std::vector<std::string> assignments;
};

// %c catches trailing text: "5=100" converts 2 fields and passes, while "5=100x" or "5=100 "
// converts 3 and "5" only 1, so both fail.
bool ParseAssignment(const std::string& text, int32_t& number, int32_t& value)
{
    char rest = 0;
    return std::sscanf(text.c_str(), "%d=%d%c", &number, &value, &rest) == 2;
}

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<SetArgs>();
    CLI::App* set = DeviceCommand(app)->add_subcommand(
        "set", "Write parameter values (0x94): NUMBER=VALUE..., tagged as the definitions say");
    AddDeviceOptions(set, args->device, true);
    AddDefinitionOptions(set, args->source);
    set->add_option("ASSIGNMENT", args->assignments, "NUMBER=VALUE")->required();
    set->callback([args, &exitCode] {
        vy::CVYAudioProtocol protocol;
        OpenedDefinitions opened;
        std::string error;
        // Unlike monitor, definitions are required here: the write tags each value as they say,
        // and they bound the valid numbers.
        if (!OpenDefinitions(args->source, opened, error)) {
            PrintError(error);
            exitCode = kExitFailed;
            return;
        }
        vy::EffectRecord current;
        if (!protocol.Definitions().LoadParamDefs(*opened.resources, current)) {
            PrintError("no parameter definitions in " + opened.description);
            exitCode = kExitFailed;
            return;
        }
        // Valid numbers run from 0 to defined - 1.
        const auto defined = static_cast<int32_t>(protocol.Definitions().ParamDefs().size());
        for (const std::string& text : args->assignments) {
            int32_t number = 0, value = 0;
            if (!ParseAssignment(text, number, value)) {
                PrintError("'" + text + "' is not NUMBER=VALUE");
                exitCode = kExitUsage;
                return;
            }
            if (number < 0 || number >= defined) {
                PrintError("parameter " + std::to_string(number) + " is not defined (0 to "
                    + std::to_string(defined - 1) + ")");
                exitCode = kExitUsage;
                return;
            }
            // kMaxValue is 8191, the largest 13-bit value; negatives are refused too.
            if (value < 0 || value > kMaxValue) {
                PrintError("value " + std::to_string(value) + " does not fit 13 bits (0 to 8191)");
                exitCode = kExitUsage;
                return;
            }
            // A repeated number overwrites its earlier value, so only the last assignment for it
            // is written.
            protocol.PendingWrites()[number] = value;
        }
        // Opened only after every assignment is validated, so a usage error never touches the
        // device.
        CDeviceSession session(args->device, &protocol);
        if (!session.Open()) {
            exitCode = kExitFailed;
            return;
        }
        // One call sends every pending value in a single write series.
        if (!protocol.WriteParams(0)) {
            PrintError("the device did not acknowledge the write (0x94)");
            exitCode = kExitFailed;
            return;
        }
        exitCode = kExitOk;
    });
}

CCommandRegistrar registrar("device set", Setup);

} // namespace device_set
} // namespace px40ctl
