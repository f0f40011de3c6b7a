#pragma once

#include <string>

namespace vy {

// What the start-up log record says of the machine.
struct SysInfo {
    std::string osName; // PRETTY_NAME of /etc/os-release, else "Linux"
    std::string osVersion; // VERSION_ID of /etc/os-release
    std::string kernelRelease; // uname -r
    std::string arch; // "x64" on a 64-bit machine, else "x86"
    std::string cpuName; // model name of /proc/cpuinfo
    unsigned long long memoryMb = 0;
};

SysInfo QuerySysInfo();

// The start-up log record's message text: the record of the Windows program
// with the OS line made of the distribution's name and version, the kernel
// release and the architecture.
std::string FormatSysInfo(const SysInfo& info, const std::string& appVersion);

// The parts of QuerySysInfo, for tests: PRETTY_NAME and VERSION_ID of an
// os-release text (osName "Linux" when it has none); the first "model name"
// of a /proc/cpuinfo text; "x64" or "x86" for a uname machine name.
void ParseOsRelease(const std::string& text, SysInfo& info);
std::string CpuModelName(const std::string& cpuinfo);
std::string ArchName(const std::string& machine);

} // namespace vy
