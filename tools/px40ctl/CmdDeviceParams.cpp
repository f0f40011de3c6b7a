// px40ctl device params: the card's current parameter values (0x9c series).
#include "CmdDevice.h"
#include "JsonOutput.h"

#include "protocol/VYAudioProtocol.h"

#include <cstdio>
#include <map>
#include <memory>

namespace px40ctl {
namespace device_params {

// Options filled by the parser and read by the callback.
struct ParamsArgs {
    SDeviceOptions device;
    bool json = false;
};

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<ParamsArgs>();
    CLI::App* params = DeviceCommand(app)->add_subcommand(
        "params", "Print the card's current values, one NUMBER=VALUE a line (--json: a list of {number, value})");
    AddDeviceOptions(params, args->device);
    AddJsonFlag(params, args->json);
    // Only the session is opened: no control handshake and no definitions, so values print by
    // number alone.
    params->callback([args, &exitCode] {
        vy::CVYAudioProtocol protocol;
        CDeviceSession session(args->device, &protocol);
        if (!session.Open()) {
            exitCode = kExitFailed;
            return;
        }
        // std::map puts the output in ascending parameter number, whatever order the card sent
        // them in.
        std::map<int32_t, int32_t> values;
        if (!protocol.ReadDeviceParams(values)) {
            PrintError("the device does not answer the read of its values (0x9c)");
            exitCode = kExitFailed;
            return;
        }
        // Appended to only in JSON mode; text mode prints each line as it goes.
        Json::Value document(Json::arrayValue);
        for (const auto& [number, value] : values) {
            if (!args->json) {
                std::printf("%d=%d\n", number, value);
                continue;
            }
            Json::Value param(Json::objectValue);
            param["number"] = number;
            param["value"] = value;
            document.append(param);
        }
        // With no values, JSON mode prints an empty array, text mode prints nothing, and both exit
        // OK.
        if (args->json)
            PrintJson(document);
        exitCode = kExitOk;
    });
}

CCommandRegistrar registrar("device params", Setup);

} // namespace device_params
} // namespace px40ctl
