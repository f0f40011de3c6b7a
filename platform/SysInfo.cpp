/*
 * Gathers the machine facts for the start-up log record and formats them as a framed block: the
 * distribution from os-release, kernel release and architecture from uname, the CPU model from
 * /proc/cpuinfo and total memory from sysinfo. The parsers take text, not paths, so only
 * QuerySysInfo reads files.
 */
#include "platform/SysInfo.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace vy {

namespace {

// Empty when the file cannot be opened, which QuerySysInfo takes as the cue to try the next
// os-release location.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Strips spaces, tabs and carriage returns at both ends but not newlines, which getline already
// removed: "  a b \r" gives "a b", an all-blank string gives empty.
std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// An os-release value: shell-style, optionally in single or double quotes,
// with backslash escapes inside double quotes.
std::string OsReleaseValue(const std::string& raw)
{
    const std::string value = Trim(raw);
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\''))
        return value;
    const char quote = value.front();
    std::string out;
    // Copies up to the closing quote, or to the end when there is none; inside double quotes a
    // backslash keeps the next character, so "A \"B\"" gives A "B", while single quotes keep
    // backslashes as they are.
    for (size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == quote)
            break;
        if (quote == '"' && c == '\\' && i + 1 < value.size())
            out += value[++i];
        else
            out += c;
    }
    return out;
}

} // namespace

void ParseOsRelease(const std::string& text, SysInfo& info)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        // Lines without '=' and comment lines are skipped; a key given twice keeps its last value.
        if (equals == std::string::npos || Trim(line).rfind('#', 0) == 0)
            continue;
        const std::string key = Trim(line.substr(0, equals));
        if (key == "PRETTY_NAME")
            info.osName = OsReleaseValue(line.substr(equals + 1));
        else if (key == "VERSION_ID")
            info.osVersion = OsReleaseValue(line.substr(equals + 1));
    }
    // Fields are only set, never cleared, so a text without VERSION_ID leaves osVersion as it was.
    if (info.osName.empty())
        info.osName = "Linux";
}

std::string CpuModelName(const std::string& cpuinfo)
{
    std::istringstream lines(cpuinfo);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && Trim(line.substr(0, colon)) == "model name")
            return Trim(line.substr(colon + 1));
    }
    return {};
}

std::string ArchName(const std::string& machine)
{
    // Any machine name containing "64" counts as 64-bit: "x86_64" gives "x64", "i686" gives "x86".
    return machine.find("64") != std::string::npos ? "x64" : "x86";
}

SysInfo QuerySysInfo()
{
    SysInfo info;
    std::string osRelease = ReadText("/etc/os-release");
    if (osRelease.empty())
        osRelease = ReadText("/usr/lib/os-release");
    ParseOsRelease(osRelease, info);
    struct utsname names { };
    if (::uname(&names) == 0) {
        info.kernelRelease = names.release;
        info.arch = ArchName(names.machine);
    } else {
        // When uname fails, the pointer size picks the architecture and kernelRelease stays empty.
        info.arch = ArchName(sizeof(void*) == 8 ? "x86_64" : "i686");
    }
    info.cpuName = CpuModelName(ReadText("/proc/cpuinfo"));
    struct sysinfo memory { };
    if (::sysinfo(&memory) == 0)
        info.memoryMb = static_cast<unsigned long long>(memory.totalram) * memory.mem_unit / 1024 / 1024;
    return info;
}

std::string FormatSysInfo(const SysInfo& info, const std::string& appVersion)
{
    std::string text = "\n===============================\n";
    text += info.osName + " ver:" + info.osVersion + "  kernel:" + info.kernelRelease + " " + info.arch + "\n";
    text += "CPU:" + info.cpuName + "\n";
    text += "Memory:" + std::to_string(info.memoryMb) + "MB\n";
    text += "ver:" + appVersion + "\n";
    text += "===============================\n";
    return text;
}

} // namespace vy
