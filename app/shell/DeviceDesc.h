#pragma once

#include <cstdint>
#include <string>

namespace vy {

// One device model the program knows (copied by value).
struct DeviceDesc {
    std::string name; // model name; selects the packet variant, written as [Device] current
    std::string hardware; // hardware designation text
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint32_t number = 0; // model constant
    std::string effectResource = "effect";
    std::string downloadEffectFolder = "DownloadEffect";
    std::string cloudEffectFolder = "CloudEffect";
};

// The one built-in model: "PX40", "HW 1/2", the card's USB ids, 18.
DeviceDesc BuiltInDeviceDesc();

} // namespace vy
