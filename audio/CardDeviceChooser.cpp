#include "audio/CardDeviceChooser.h"

#include "audio/AudioEngine.h"
#include "audio/PulseConnection.h"
#include "base/Log.h"

#include <charconv>

namespace vy {
namespace {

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

std::string Property(pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? value : "";
}

template <class Info> SoundServerDevice DeviceFrom(const Info* info, bool monitor)
{
    SoundServerDevice device;
    device.id = info->name ? info->name : "";
    device.description = info->description && *info->description ? info->description : device.id;
    device.bus = Property(info->proplist, PA_PROP_DEVICE_BUS);
    device.vendorId = Property(info->proplist, PA_PROP_DEVICE_VENDOR_ID);
    device.productId = Property(info->proplist, PA_PROP_DEVICE_PRODUCT_ID);
    device.monitor = monitor;
    return device;
}

struct ListState {
    CPulseConnection* connection;
    std::vector<SoundServerDevice>* devices;
    bool outputs = true;
    std::string defaultName;
    bool done = false;
};

CardDeviceChoice ChooseAndLog(bool outputs, const CardIdentity& card)
{
    std::vector<SoundServerDevice> devices;
    std::string error;
    const char* what = outputs ? "output" : "input";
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
    return {};
}

bool ListSoundServerDevices(bool outputs, std::vector<SoundServerDevice>& devices, std::string& error, int timeoutMs)
{
    devices.clear();
    CPulseConnection connection;
    if (!connection.Start(error))
        return false;
    CPulseLock lock(connection);
    if (!connection.Connect(timeoutMs, error))
        return false;

    ListState state { &connection, &devices, outputs, {}, false };
    auto onServer = [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* list = static_cast<ListState*>(userdata);
        const char* name = !info ? nullptr : list->outputs ? info->default_sink_name : info->default_source_name;
        list->defaultName = name ? name : "";
        list->done = true;
        list->connection->Signal();
    };
    if (!connection.Complete(pa_context_get_server_info(connection.Context(), onServer, &state), timeoutMs)) {
        error = connection.ErrorText("cannot read the sound server's information");
        return false;
    }
    state.done = false;
    pa_operation* operation = nullptr;
    if (outputs) {
        auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* list = static_cast<ListState*>(userdata);
            if (eol != 0 || !info) {
                list->done = true;
                list->connection->Signal();
                return;
            }
            list->devices->push_back(DeviceFrom(info, false));
        };
        operation = pa_context_get_sink_info_list(connection.Context(), onSink, &state);
    } else {
        auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto* list = static_cast<ListState*>(userdata);
            if (eol != 0 || !info) {
                list->done = true;
                list->connection->Signal();
                return;
            }
            list->devices->push_back(DeviceFrom(info, info->monitor_of_sink != PA_INVALID_INDEX));
        };
        operation = pa_context_get_source_info_list(connection.Context(), onSource, &state);
    }
    if (!connection.Complete(operation, timeoutMs) || !state.done) {
        error = connection.ErrorText(outputs ? "cannot list the output devices" : "cannot list the input devices");
        devices.clear();
        return false;
    }
    for (SoundServerDevice& device : devices)
        device.isDefault = !state.defaultName.empty() && device.id == state.defaultName;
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
