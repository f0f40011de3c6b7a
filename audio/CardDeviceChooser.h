#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vy {

// One output or input of the sound server, with what identifies the
// hardware behind it.
struct SoundServerDevice {
    std::string id; // the server's own name ("alsa_output.usb-...")
    std::string description; // what the user sees
    std::string bus; // "device.bus" ("usb"), empty when unknown
    std::string vendorId; // "device.vendor.id", hexadecimal text
    std::string productId; // "device.product.id"
    bool monitor = false; // an input that captures an output's mix
    bool isDefault = false; // the server's default output (or input)
};

// Which card the devices are chosen for.
struct CardIdentity {
    std::string modelName; // "PX40"
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// How a device was chosen.
enum class CardDeviceMatch {
    kUsbIds, // the server's USB properties name the card's vendor and product
    kModelName, // the name or description contains the model name
    kDefault, // the server's default device
    kNone, // no device at all (or no server)
};

struct CardDeviceChoice {
    CardDeviceMatch match = CardDeviceMatch::kNone;
    SoundServerDevice device;
    // The text to pick it by in the audio engine: the server's own name of
    // the device, which names it alone (two devices may share a
    // description); empty: the server's default.
    std::string EngineName() const { return match == CardDeviceMatch::kDefault ? std::string() : device.id; }
    // The card's own device was not found: the server's default is used.
    bool IsFallback() const { return match == CardDeviceMatch::kDefault || match == CardDeviceMatch::kNone; }
};

// Picks the card's device among `devices`: the first whose USB properties
// carry the card's vendor and product id, then the first whose name or
// description contains the model name (ignoring ASCII case), then the
// default. Real inputs win over monitors at each step.
CardDeviceChoice ChooseCardDevice(const std::vector<SoundServerDevice>& devices, const CardIdentity& card);

// Asks the sound server (PULSE_SERVER or the session's) for its outputs or
// inputs with their properties. False with `error` when it cannot be reached.
bool ListSoundServerDevices(
    bool outputs, std::vector<SoundServerDevice>& devices, std::string& error, int timeoutMs = 2000);

// Lists and chooses in one step, and logs which device was taken and why.
// Without a server the choice is kNone and the engine falls back to its
// default.
CardDeviceChoice ChooseCardOutput(const CardIdentity& card);
CardDeviceChoice ChooseCardInput(const CardIdentity& card);

// "usb ids", "model name", "default", "none".
const char* CardDeviceMatchText(CardDeviceMatch match);

} // namespace vy
