// px40ctl device list: the PX40 cards (and emulators) present.
#include "CmdDevice.h"
#include "JsonOutput.h"

#include "base/Log.h"
#include "device/CommunicateDevice.h"
#include "device/hid/DeviceEnum.h"
#include "device/hid/DeviceIds.h"
#include "device/hid/DevicePath.h"
#include "device/hid/HidBase.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace px40ctl {
namespace device_list {

// Lists matching HID devices and emulators with their report lengths, either one line each or as a
// JSON array. Each device found is opened once, only to read its input and output report lengths,
// then closed. A device that does not open is still listed, with unknown lengths. Permission
// problems are gathered into one hint after the list, and an empty list is an error.
struct ListArgs {
    bool all = false;
    bool json = false;
};

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<ListArgs>();
    CLI::App* list = DeviceCommand(app)->add_subcommand("list",
        "List the PX40 cards present: path, vendor:product, input and output report length (report id "
        "included), one a line");
    list->add_flag("--all", args->all, "List every HID device and emulator, whatever its USB id");
    AddJsonFlag(list, args->json);
    list->callback([args, &exitCode] {
        const vy::SUsbIds ids = vy::ModelUsbIds();
        int listed = 0;
        bool denied = false;
        Json::Value document(Json::arrayValue);
        for (const vy::SFoundDevice& device : vy::FindDevices(vy::EmulatorFolder())) {
            // Without --all, only devices with the model's vendor and product ids are listed.
            if (!args->all && (device.vendorId != ids.vendorId || device.productId != ids.productId))
                continue;
            std::unique_ptr<vy::ICommunicateDevice> transport(vy::CreateTransport(device.path));
            // Unknown (null, "?") when the device does not open.
            Json::Value input, output;
            if (transport->OpenDevice()) {
                // Lengths are shown plus one, counting the report id byte, so 64 is shown as 65.
                input = transport->GetInputLength() + 1;
                output = transport->GetOutputLength() + 1;
                transport->CloseDevice();
            } else if (!vy::IsEmuDevicePath(device.path) && ::access(device.path.c_str(), R_OK | W_OK) != 0
                && errno == EACCES) {
                denied = true;
            }
            ++listed;
            if (!args->json) {
                // Each line gives path, vendor:product in hex, then the input and output lengths,
                // with "?" for a length that could not be read.
                std::printf("%s %04x:%04x %s %s\n", device.path.c_str(), device.vendorId, device.productId,
                    input.isNull() ? "?" : std::to_string(input.asInt()).c_str(),
                    output.isNull() ? "?" : std::to_string(output.asInt()).c_str());
                continue;
            }
            Json::Value entry(Json::objectValue);
            entry["path"] = device.path;
            entry["vendor_id"] = device.vendorId;
            entry["product_id"] = device.productId;
            entry["input_report_length"] = input;
            entry["output_report_length"] = output;
            document.append(entry);
        }
        // An empty JSON array is never printed; the no-device message goes to standard error
        // instead.
        if (args->json && listed > 0)
            PrintJson(document);
        if (denied)
            PrintError(vy::PermissionFixText("some devices"));
        if (listed == 0) {
            char text[160];
            std::snprintf(text, sizeof text, "no PX40 found (USB id %04x:%04x, emulators in %s)", ids.vendorId,
                ids.productId, vy::EmulatorFolder().c_str());
            PrintError(args->all ? std::string("no HID device or emulator found") : std::string(text));
        }
        // The exit code is a failure only when nothing was listed.
        exitCode = listed > 0 ? kExitOk : kExitFailed;
    });
}

CCommandRegistrar registrar("device list", Setup);

} // namespace device_list
} // namespace px40ctl
