/*
 * Picks the sound server device that belongs to a given card. ListSoundServerDevices asks the
 * server for its outputs or inputs and marks its default. ChooseCardDevice ranks them by USB ids,
 * then model name, then default. ChooseCardOutput and ChooseCardInput chain the two and log the
 * outcome, giving a kNone choice when the server cannot be listed.
 */
#include "audio/CardDeviceChooser.h"

#include "audio/AudioEngine.h"
#include "audio/PulseConnection.h"
#include "base/Log.h"

#include <charconv>

namespace vy {
namespace {

// Accepts hexadecimal with or without a 0x prefix, and only when the whole text is digits:
// "0x1234" and "1234" match 0x1234, while "", "0x" and "12zz" never match.
bool SameUsbId(const std::string& text, uint16_t id)
{
    std::string_view digits(text);
    if (digits.starts_with("0x") || digits.starts_with("0X"))
        digits.remove_prefix(2);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() && value == id;
}

bool HasUsbIds(const SoundServerDevice& device, const CardIdentity& card)
{
    // Without a bus property the ids may still be there (some servers leave
    // it out); a bus that is named must be USB.
    if (!device.bus.empty() && device.bus != "usb")
        return false;
    return SameUsbId(device.vendorId, card.vendorId) && SameUsbId(device.productId, card.productId);
}

bool HasModelName(const SoundServerDevice& device, const CardIdentity& card)
{
    return !card.modelName.empty()
        && (AudioDeviceNameMatches(device.description, card.modelName)
            || AudioDeviceNameMatches(device.id, card.modelName));
}

CardDeviceChoice ChooseAndLog(bool outputs, const CardIdentity& card)
{
    std::vector<SoundServerDevice> devices;
    std::string error;
    const char* what = outputs ? "output" : "input";
    // On failure the default-constructed choice is kNone with an empty device, so EngineName gives
    // an empty name.
    if (!ListSoundServerDevices(outputs, devices, error)) {
        VY_LOG("card %s device: %s; the sound server's default is used", what, error.c_str());
        return {};
    }
    CardDeviceChoice choice = ChooseCardDevice(devices, card);
    if (choice.match == CardDeviceMatch::kNone)
        VY_LOG("card %s device: the sound server has none", what);
    else
        VY_LOG("card %s device: \"%s\" (%s), chosen by %s", what, choice.device.description.c_str(),
            choice.device.id.c_str(), CardDeviceMatchText(choice.match));
    return choice;
}

} // namespace

CardDeviceChoice ChooseCardDevice(const std::vector<SoundServerDevice>& devices, const CardIdentity& card)
{
    using Test = bool (*)(const SoundServerDevice&, const CardIdentity&);
    // The order sets priority: the whole list is scanned for one test before the next,
    // non-monitors before monitors within a test. So a USB id match on a monitor still beats a
    // model name match on a real device.
    const std::pair<CardDeviceMatch, Test> steps[] = {
        { CardDeviceMatch::kUsbIds, &HasUsbIds },
        { CardDeviceMatch::kModelName, &HasModelName },
        { CardDeviceMatch::kDefault, [](const SoundServerDevice& d, const CardIdentity&) { return d.isDefault; } },
    };
    for (const auto& [match, test] : steps) {
        for (bool monitors : { false, true }) {
            for (const SoundServerDevice& device : devices) {
                if (device.monitor == monitors && test(device, card))
                    return { match, device };
            }
        }
    }
    // A server that names no default: its first device is what it plays on.
    if (!devices.empty())
        return { CardDeviceMatch::kDefault, devices.front() };
    // Reached only with an empty list: kNone with an empty device.
    return {};
}

bool ListSoundServerDevices(bool outputs, std::vector<SoundServerDevice>& devices, std::string& error, int timeoutMs)
{
    devices.clear();
    // The connection is started and then locked for the whole exchange. Each request waits at most
    // timeoutMs, and any failure returns with `devices` left empty and `error` set.
    CPulseConnection connection;
    if (!connection.Start(error))
        return false;
    CPulseLock lock(connection);
    if (!connection.Connect(timeoutMs, error))
        return false;
    std::string defaultName;
    std::vector<PulseDevice> listed;
    if (!connection.DefaultDeviceName(outputs, defaultName, timeoutMs, error)
        || !connection.ListDevices(outputs, listed, timeoutMs, error))
        return false;
    for (const PulseDevice& found : listed) {
        SoundServerDevice device;
        device.id = found.name;
        device.description = found.description;
        device.bus = found.bus;
        device.vendorId = found.vendorId;
        device.productId = found.productId;
        device.monitor = found.monitor;
        // An empty default name marks no device, so ChooseCardDevice falls back to the first one.
        device.isDefault = !defaultName.empty() && found.name == defaultName;
        devices.push_back(std::move(device));
    }
    return true;
}

CardDeviceChoice ChooseCardOutput(const CardIdentity& card)
{
    return ChooseAndLog(true, card);
}

CardDeviceChoice ChooseCardInput(const CardIdentity& card)
{
    return ChooseAndLog(false, card);
}

const char* CardDeviceMatchText(CardDeviceMatch match)
{
    // kNone and any value outside the enum fall through to "none".
    switch (match) {
    case CardDeviceMatch::kUsbIds:
        return "usb ids";
    case CardDeviceMatch::kModelName:
        return "model name";
    case CardDeviceMatch::kDefault:
        return "default";
    case CardDeviceMatch::kNone:
        break;
    }
    return "none";
}

} // namespace vy
