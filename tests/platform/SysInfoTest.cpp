/*
 * Checks SysInfo's parsing and formatting helpers against fixed text, then runs QuerySysInfo on
 * the host and checks only that its results are plausible.
 */
#include "platform/SysInfo.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

TEST(SysInfo, OsReleaseFields)
{
    struct Case {
        const char* text;
        const char* name;
        const char* version;
    };
    // Double and single quotes are stripped, commented lines are skipped and escaped quotes are
    // unescaped. Without PRETTY_NAME the name falls back to "Linux", and without VERSION_ID the
    // version is empty.
    const Case cases[] = {
        { "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
            "Debian GNU/Linux 12 (bookworm)", "12" },
        { "PRETTY_NAME='Single quoted'\nVERSION_ID=3.19.1\n", "Single quoted", "3.19.1" },
        { "# PRETTY_NAME=\"commented\"\nPRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\"", "" },
        { "ID=arch\n", "Linux", "" },
        { "", "Linux", "" },
    };
    // Each case parses into a fresh SysInfo, so no field carries over from an earlier case.
    for (const Case& c : cases) {
        SysInfo info;
        ParseOsRelease(c.text, info);
        EXPECT_EQ(info.osName, c.name) << c.text;
        EXPECT_EQ(info.osVersion, c.version) << c.text;
    }
}

TEST(SysInfo, CpuModelAndArch)
{
    // Only the first "model name" is taken; the second processor's "second" is ignored.
    EXPECT_EQ(CpuModelName("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
                           "processor\t: 1\nmodel name\t: second\n"),
        "Intel(R) Xeon(R) CPU @ 2.20GHz");
    // Text with no "model name" line gives an empty name.
    EXPECT_EQ(CpuModelName("processor : 0\nBogoMIPS : 50.00\n"), "");
    EXPECT_EQ(ArchName("x86_64"), "x64");
    EXPECT_EQ(ArchName("aarch64"), "x64");
    // "i686" maps to "x86".
    EXPECT_EQ(ArchName("i686"), "x86");
}

TEST(SysInfo, RecordLayout)
{
    SysInfo info;
    info.osName = "Debian GNU/Linux 12 (bookworm)";
    info.osVersion = "12";
    info.kernelRelease = "6.1.0-18-amd64";
    info.arch = "x64";
    info.cpuName = "Some CPU";
    info.memoryMb = 15990;
    // The record is a rule line, then the OS name, "ver:" with the version, two spaces, "kernel:"
    // with the release and the arch, then CPU, memory in MB and the program's version, then a
    // closing rule.
    EXPECT_EQ(FormatSysInfo(info, "1.0.0"),
        "\n===============================\n"
        "Debian GNU/Linux 12 (bookworm) ver:12  kernel:6.1.0-18-amd64 x64\n"
        "CPU:Some CPU\nMemory:15990MB\nver:1.0.0\n"
        "===============================\n");
}

TEST(SysInfo, ThisMachine)
{
    const SysInfo info = QuerySysInfo();
    EXPECT_FALSE(info.osName.empty());
    EXPECT_FALSE(info.kernelRelease.empty());
    // Only the two names ArchName produces are accepted on the host.
    EXPECT_TRUE(info.arch == "x64" || info.arch == "x86");
    EXPECT_GT(info.memoryMb, 0u);
}

} // namespace
} // namespace vy
