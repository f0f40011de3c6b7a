/*
 * Builds and reads the two kinds of device path: emulator paths made of the "emu:" prefix, a
 * socket path and a "#VID_vvvv&PID_pppp" suffix, and hidraw node paths whose ids come from sysfs.
 * ParseVidPid tries the suffix first and falls back to the uevent file of the hidraw node;
 * CreateTransport picks the transport by the prefix alone.
 */
#include "device/hid/DevicePath.h"

#include "device/hid/HidBase.h"
#include "device/hid/SocketTransport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace vy {
namespace {

// Exactly `count` hex digits at `pos`.
bool HexGroup(const std::string& text, size_t pos, size_t count, uint16_t& value)
{
    // Checked before indexing, so a path cut short after "#VID_" fails instead of reading past the
    // end.
    if (pos + count > text.size())
        return false;
    unsigned result = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        // Shifts in one hex digit per character: "35F7" gives 0x3, 0x35, 0x35F, 0x35F7. Four
        // digits always fit the 16-bit result.
        result = result << 4 | static_cast<unsigned>(digit);
    }
    value = static_cast<uint16_t>(result);
    return true;
}

bool ParseHashForm(const std::string& path, uint16_t& vendorId, uint16_t& productId)
{
    // Upper-casing a copy lets "#vid_35f7&pid_0040" match too, and the hex digits are then
    // upper-case as HexGroup accepts them.
    std::string upper = path;
    std::transform(
        upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The ids are the last such part: a folder of the socket path may hold "#VID_" too.
    const size_t hash = upper.rfind("#VID_");
    if (hash == std::string::npos)
        return false;
    // "#VID_" vvvv "&PID_" pppp: the product id is characters 14 to 17 from the '#'.
    uint16_t vendor = 0, product = 0;
    // With the '#' at h, vendor digits sit at h+5..h+8, "&PID_" at h+9..h+13 and product digits at
    // h+14..h+17. The outputs are written only after all three checks pass.
    if (!HexGroup(upper, hash + 5, 4, vendor) || upper.compare(hash + 9, 5, "&PID_") != 0
        || !HexGroup(upper, hash + 14, 4, product))
        return false;
    vendorId = vendor;
    productId = product;
    return true;
}

} // namespace

std::string EmuDevicePath(const std::string& socketPath, uint16_t vendorId, uint16_t productId)
{
    char ids[32];
    // %04X gives four upper-case digits, the exact form ParseHashForm reads back, so a path built
    // here parses to the same ids.
    std::snprintf(ids, sizeof ids, "#VID_%04X&PID_%04X", vendorId, productId);
    return kEmuPathPrefix + socketPath + ids;
}

bool IsEmuDevicePath(const std::string& path)
{
    return path.compare(0, std::strlen(kEmuPathPrefix), kEmuPathPrefix) == 0;
}

std::string EmulatorFolder()
{
    // An empty variable counts as unset and falls through to the next choice.
    if (const char* dir = std::getenv("PX40_EMU_DIR"); dir && *dir)
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/px40-emu";
    // The user id in the name gives each user a separate folder when no runtime folder is set.
    return "/tmp/px40-emu-" + std::to_string(::getuid());
}

bool ParseHidId(const std::string& value, uint16_t& vendorId, uint16_t& productId)
{
    unsigned bus = 0, vendor = 0, product = 0;
    char extra = 0;
    // The trailing %c catches anything after the product id: sscanf then returns 4 and the value
    // is rejected. Ids above 0xFFFF are rejected rather than truncated.
    if (std::sscanf(value.c_str(), "%x:%x:%x%c", &bus, &vendor, &product, &extra) != 3 || vendor > 0xFFFF
        || product > 0xFFFF)
        return false;
    vendorId = static_cast<uint16_t>(vendor);
    productId = static_cast<uint16_t>(product);
    return true;
}

bool ParseVidPid(const std::string& path, uint16_t& vendorId, uint16_t& productId, const std::string& sysfsRoot)
{
    if (ParseHashForm(path, vendorId, productId))
        return true;
    // An emulator path whose ids part is missing or malformed is not tried as a hidraw node.
    if (IsEmuDevicePath(path))
        return false;
    // A hidraw node: its class entry in sysfs leads to the HID device.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only "hidraw" followed by at least one digit and nothing else, such as hidraw3, goes on to
    // be joined into the sysfs path.
    if (name.compare(0, 6, "hidraw") != 0 || name.size() == 6
        || !std::all_of(name.begin() + 6, name.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    // For /dev/hidraw3 this reads /sys/class/hidraw/hidraw3/device/uevent; a file that cannot be
    // opened yields no lines and so false.
    std::ifstream uevent(sysfsRoot + "/class/hidraw/" + name + "/device/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line.compare(0, 7, "HID_ID=") == 0)
            return ParseHidId(line.substr(7), vendorId, productId);
    }
    return false;
}

bool ParseVidPid(const std::string& path, uint16_t& vendorId, uint16_t& productId)
{
    return ParseVidPid(path, vendorId, productId, "/sys");
}

ICommunicateDevice* CreateTransport(const std::string& path)
{
    if (IsEmuDevicePath(path))
        return new CSocketTransport(path);
    return new CHidBase(path);
}

bool SameDevicePath(const std::string& a, const std::string& b)
{
    // Different lengths are unequal without looking at any character.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace vy
