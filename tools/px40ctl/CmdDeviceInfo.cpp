// px40ctl device info: hardware and firmware versions and the device type (0x92).
#include "CmdDevice.h"
#include "JsonOutput.h"

#include "protocol/ParamItems.h"
#include "protocol/VYAudioProtocol.h"

#include <cstdio>
#include <memory>

namespace px40ctl {
namespace device_info {

// Asks the card for its information block and prints the hardware version, firmware version and
// device type, as text or, with --json, as a JSON object. The protocol is handed to the session,
// which opens the link with it. GetDeviceInfo then fills a zeroed packet buffer, and three bytes
// are read from it at fixed offsets.
struct InfoArgs {
    SDeviceOptions device;
    bool json = false;
};

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<InfoArgs>();
    CLI::App* info
        = DeviceCommand(app)->add_subcommand("info", "Show the card's hardware and firmware versions and type");
    AddDeviceOptions(info, args->device);
    AddJsonFlag(info, args->json);
    info->callback([args, &exitCode] {
        vy::CVYAudioProtocol protocol;
        CDeviceSession session(args->device, &protocol);
        if (!session.Open()) {
            exitCode = kExitFailed;
            return;
        }
        // Zeroed, so any byte the reply does not set reads as 0.
        vy::PacketBuffer reply {};
        if (!protocol.GetDeviceInfo(reply.data())) {
            PrintError("the device does not answer the information request (0x92)");
            exitCode = kExitFailed;
            return;
        }
        const uint8_t hardware = reply[vy::kInfoHardwareVersion];
        const uint8_t firmware = reply[vy::kInfoFirmwareVersion];
        const uint8_t type = reply[vy::kInfoDeviceType];
        // The JSON carries each value twice, as its text form and as its raw byte, such as
        // "firmware" beside "firmware_number".
        if (args->json) {
            // The versions as shown and as the card's bytes give them.
            Json::Value document(Json::objectValue);
            document["hardware"] = vy::VersionText(hardware);
            document["hardware_number"] = hardware;
            document["firmware"] = vy::VersionText(firmware);
            document["firmware_number"] = firmware;
            document["type"] = vy::DeviceTypeName(type);
            document["type_number"] = type;
            PrintJson(document);
        } else {
            // Plain output shows only the text forms, in aligned name-value lines.
            std::printf("hardware  %s\n", vy::VersionText(hardware).c_str());
            std::printf("firmware  %s\n", vy::VersionText(firmware).c_str());
            std::printf("type      %s\n", vy::DeviceTypeName(type).c_str());
        }
        exitCode = kExitOk;
    });
}

CCommandRegistrar registrar("device info", Setup);

} // namespace device_info
} // namespace px40ctl
