#pragma once

#include <string>

namespace vy {

// What the start-up log record says of the machine.
struct SysInfo {
    std::string osName;        // PRETTY_NAME of /etc/os-release, else "Linux"
    std::string osVersion;     // VERSION_ID of /etc/os-release
    std::string kernelRelease; // uname -r
    std::string arch;          // "x64" on a 64-bit machine, else "x86"
    std::string cpuName;       // model name of /proc/cpuinfo
    unsigned long long memoryMb = 0;
};

SysInfo QuerySysInfo();

// The start-up log record's message text.
std::string FormatSysInfo(const SysInfo& info, const std::string& appVersion);

} // namespace vy
