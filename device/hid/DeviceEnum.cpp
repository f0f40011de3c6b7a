/*
 * Lists the devices the program can reach: hidraw nodes found through udev, whose parent HID
 * device carries the vendor and product id, and emulator sockets in a folder, each asked for its
 * ids over the socket. FindDevices gathers both kinds with their paths and ids, hidraw nodes
 * first. EnumDevices filters that list by one vendor and product id and copies matching paths into
 * the caller's array. A socket that answers no query is left out of every result.
 */
#include "device/hid/DeviceEnum.h"

#include "base/Log.h"
#include "device/hid/DevicePath.h"
#include "device/hid/SocketTransport.h"

#include <algorithm>
#include <dirent.h>
#include <libudev.h>
#include <memory>
#include <sys/stat.h>

namespace vy {
namespace {

// One deleter per udev object type, so each unique_ptr below drops its reference when it leaves
// scope, also on the early returns.
struct SUdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

// A missing udev context or a failed scan logs and returns with `found` unchanged.
void FindHidraw(std::vector<SFoundDevice>& found)
{
    std::unique_ptr<udev, SUdevDeleter> context(udev_new());
    if (!context) {
        VY_LOG("udev is not available: no HID devices enumerated");
        return;
    }
    std::unique_ptr<udev_enumerate, SUdevDeleter> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw") < 0
        || udev_enumerate_scan_devices(enumerate.get()) < 0) {
        VY_LOG("udev enumeration of hidraw devices failed");
        return;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        std::unique_ptr<udev_device, SUdevDeleter> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!device)
            continue;
        const char* node = udev_device_get_devnode(device.get());
        // The parent belongs to the child and is not unreferenced separately.
        udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device.get(), "hid", nullptr);
        const char* hidId = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
        SFoundDevice candidate;
        // A node without a device file, a hidraw without a HID parent or an unreadable HID_ID is
        // skipped rather than reported with zero ids.
        if (!node || !hidId || !ParseHidId(hidId, candidate.vendorId, candidate.productId))
            continue;
        candidate.path = node;
        found.push_back(candidate);
    }
}

} // namespace

// Returns full paths of the socket entries in `folder`; a folder that cannot be opened gives an
// empty list. lstat does not follow links, so a link to a socket is not listed.
std::vector<std::string> EmulatorSockets(const std::string& folder)
{
    std::vector<std::string> sockets;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return sockets;
    while (dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info { };
        if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            sockets.push_back(path);
    }
    // readdir gives no fixed order; sorting keeps the emulator order the same between calls.
    std::sort(sockets.begin(), sockets.end());
    return sockets;
}

std::vector<SFoundDevice> FindDevices(const std::string& emulatorFolder)
{
    std::vector<SFoundDevice> found;
    FindHidraw(found);
    for (const std::string& socket : EmulatorSockets(emulatorFolder)) {
        SFoundDevice candidate;
        if (!CSocketTransport::QueryIds(
                socket, candidate.vendorId, candidate.productId, CSocketTransport::kQueryTimeoutMs))
            continue; // a stale socket file of an emulator that is gone
        candidate.path = EmuDevicePath(socket, candidate.vendorId, candidate.productId);
        found.push_back(candidate);
    }
    return found;
}

// The count covers every match even past `capacity`, while paths are written only while room
// remains; with `paths` null it only counts, so a caller can size its array first. Three matches
// with capacity 2 fill paths[0] and paths[1] and return 3.
int EnumDevices(std::string* paths, int capacity, uint16_t vendorId, uint16_t productId)
{
    int count = 0;
    for (const SFoundDevice& device : FindDevices(EmulatorFolder())) {
        if (device.vendorId != vendorId || device.productId != productId)
            continue;
        if (paths && count < capacity)
            paths[count] = device.path;
        ++count;
    }
    return count;
}

} // namespace vy
