// px40ctl's device subcommands and pack-effect, run as programs against an
// emulated card served by the test.
#include "base/Bytes.h"
#include "base/HexText.h"
#include "base/HotkeyRegistrar.h"
#include "base/HotkeyText.h"
#include "emu/EmuCommandSet.h"
#include "emu/EmuDefaults.h"
#include "emu/EmuServer.h"
#include "model/Definitions.h"
#include "model/FolderResourceProvider.h"
#include "protocol/PackData502.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/protocol/SavedWorkspace.h"
#include "tests/protocol/WorkspaceFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace vy::test {
namespace {

// Prepends the built px40ctl path as the program argument and runs it; the vector is taken by
// value, so the caller's argument list is left as it was.
SProgramRun Px40ctl(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), BuiltProgram("tools/px40ctl/px40ctl"));
    return RunProgram(arguments);
}

// The archive's DATA folder in the source tree, passed as --data to the subcommands that check
// values against the parameter definitions.
std::string DataDir()
{
    return SourceDir() + "/data/archive/DATA";
}

// Before each test, loads the product's parameter definitions from the source archive, seeds an
// emulated card with its defaults and serves the card on a socket in a fresh temporary directory;
// Device() names that socket in the "emu:" form the tool accepts.
class DeviceToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CFolderResourceProvider resources(SourceDir() + "/data/archive");
        CDefinitions defs;
        EffectRecord current;
        // An ASSERT in SetUp ends the test here, so no test runs against a card without
        // definitions.
        ASSERT_TRUE(defs.LoadAll(resources, "effect", current));
        // The state is seeded before Start, so the tool's first request already sees the product
        // defaults.
        m_server.WithState([&](emu::SEmuState& state) { emu::LoadProductDefaults(state, defs, current); });
        ASSERT_TRUE(m_server.Start(m_dir.File("card.sock")));
    }
    std::string Device() const { return "emu:" + m_dir.File("card.sock"); }

    // Declared before the server, so the server is destroyed first and the socket file is removed
    // only after the card has stopped serving.
    CTempDir m_dir;
    emu::CEmuServer m_server;
};

TEST_F(DeviceToolTest, InfoParamsSetAndCustomEffect)
{
    m_server.WithState([](emu::SEmuState& state) {
        // With these values, info prints hardware 23 as "V2.3" and firmware 7 as "V0.7", as the
        // expected output below shows.
        state.hardwareVersion = 23;
        state.firmwareVersion = 7;
        state.deviceType = 2;
    });
    SProgramRun info = Px40ctl({ "device", "info", "--device", Device() });
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out, "hardware  V2.3\nfirmware  V0.7\ntype      话筒\n");

    // Sets two parameters in one call; --data lets the tool check the indices and values against
    // the definitions.
    SProgramRun set = Px40ctl({ "device", "set", "5=61", "13=300", "--device", Device(), "--data", DataDir() });
    EXPECT_EQ(set.exitCode, 0) << set.err;
    SProgramRun params = Px40ctl({ "device", "params", "--device", Device() });
    EXPECT_EQ(params.exitCode, 0) << params.err;
    // The surrounding newlines match whole lines only, so a line such as "15=61" cannot satisfy
    // the check.
    EXPECT_NE(params.out.find("\n5=61\n"), std::string::npos) << params.out;
    EXPECT_NE(params.out.find("\n13=300\n"), std::string::npos) << params.out;
    // 36 parameters, three of them packed into the electric-voice word.
    EXPECT_EQ(std::count(params.out.begin(), params.out.end(), '\n'), 33);

    // An index beyond the 36 parameters, a value too large for parameter 5 and a colon instead of
    // '=' are each refused with exit code 2.
    for (const char* refused : { "99=1", "5=9000", "5:1" })
        EXPECT_EQ(Px40ctl({ "device", "set", refused, "--device", Device(), "--data", DataDir() }).exitCode, 2)
            << refused;

    // Reads custom effect 2; the output begins with the line "0=32" and has 64 lines.
    SProgramRun custom = Px40ctl({ "device", "custom-effect", "2", "--device", Device() });
    EXPECT_EQ(custom.exitCode, 0) << custom.err;
    EXPECT_EQ(custom.out.substr(0, 5), "0=32\n");
    EXPECT_EQ(std::count(custom.out.begin(), custom.out.end(), '\n'), 64);
}

TEST_F(DeviceToolTest, SendSoundExitCodes)
{
    const std::string sound = m_dir.File("sound.bin");
    // The pattern i * 13, truncated to a char, fills the 1000 bytes with varying values, so the
    // byte-for-byte comparison below can catch reordered or dropped bytes.
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13);
    WriteFileBytes(sound, bytes);
    EXPECT_EQ(Px40ctl({ "device", "send-sound", sound, "--slot", "4", "--device", Device() }).exitCode, 0);
    m_server.WithState([&](emu::SEmuState& state) {
        ASSERT_TRUE(state.sounds.count(4));
        EXPECT_EQ(std::string(state.sounds[4].data.begin(), state.sounds[4].data.end()), bytes);
        // One byte shorter than the 1000-byte file, so the second, identical send is refused with
        // exit code 3.
        state.soundMaxLength = 999;
    });
    EXPECT_EQ(Px40ctl({ "device", "send-sound", sound, "--slot", "4", "--device", Device() }).exitCode, 3);
    // No card serving: the link cannot be opened.
    m_server.Stop();
    EXPECT_EQ(Px40ctl({ "device", "send-sound", sound, "--slot", "4", "--device", Device() }).exitCode, 1);
}

TEST_F(DeviceToolTest, SendEffectFileArrivesWhole)
{
    const std::string path = SourceDir() + "/data/res/effects/studio_vocal.eff";
    EXPECT_EQ(Px40ctl({ "device", "send-effect-file", path, "--number", "3", "--device", Device() }).exitCode, 0);
    // Loaded separately from the same file, so the lists the card received can be compared with
    // what the file holds.
    CPackData502 reference;
    ASSERT_TRUE(reference.LoadFile(path));
    m_server.WithState([&](emu::SEmuState& state) {
        EXPECT_TRUE(state.lastEffectFile.complete);
        EXPECT_EQ(state.lastEffectFile.number, 3);
        EXPECT_EQ(state.lastEffectFile.listA, reference.ListA());
        EXPECT_EQ(state.lastEffectFile.listB, reference.ListB());
        EXPECT_FALSE(state.controlled); // released at the end
    });
    // The socket file is not an effect file, so the send fails with exit code 1 before it reaches
    // the card.
    EXPECT_EQ(Px40ctl({ "device", "send-effect-file", m_dir.File("card.sock"), "--number", "3", "--device", Device() })
                  .exitCode,
        1);
}

TEST(PackEffectToolTest, PrintsScrambledPacketsBeforeTheCheckByte)
{
    CTempDir dir;
    std::string file;
    // The two header words give the byte counts of list A (16) and list B (8), written in the
    // host's byte order; the 24 body bytes 0x40 to 0x57 follow, so list A starts at 0x40 and list
    // B at 0x50.
    const uint32_t header[2] = { 16, 8 };
    file.append(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < 24; ++i)
        file.push_back(static_cast<char>(0x40 + i));
    WriteFileBytes(dir.File("f.eff"), file);

    // Effect number 258 is 0x0102, which the header packet should carry big-endian at offset 4;
    // --link gives the four scramble parameters used below.
    SProgramRun run = Px40ctl({ "pack-effect", dir.File("f.eff"), "--number", "258", "--link", "4660,33,1287,19" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::vector<uint8_t>> packets;
    for (std::string line; std::getline(lines, line);) {
        std::vector<uint8_t> packet;
        ASSERT_TRUE(ParseHexBytes(line, packet)) << line;
        EXPECT_EQ(packet.size(), 39u);
        // Each printed packet is 39 bytes; it is padded with zeros to the 64-byte frame and passed
        // through ScrambleBytes again with the same parameters to recover the plain bytes that are
        // checked below.
        packet.resize(64);
        ScrambleBytes(packet.data(), packet.size(), SScrambleParams { 4660, 33, 1287, 19 }, kScrambleCount);
        packets.push_back(packet);
    }
    // One header packet (0x02), then the list B packet (0x04), then the list A packet (0x06).
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0][0], 0x02);
    EXPECT_EQ(bytes::GetBe16(&packets[0][4]), 258u);
    EXPECT_EQ(bytes::GetBe16(&packets[0][6]), 1u); // list B packets
    EXPECT_EQ(bytes::GetBe16(&packets[0][11]), 1u); // list A packets
    EXPECT_EQ(packets[1][0], 0x04);
    EXPECT_EQ(packets[1][4], 0x50); // list B follows the 16 bytes of list A
    EXPECT_EQ(packets[2][0], 0x06);
    EXPECT_EQ(packets[2][4], 0x40);

    // A missing file exits 1, a --link with only three numbers exits 2 and variant 201 exits 1.
    EXPECT_EQ(Px40ctl({ "pack-effect", dir.File("missing.eff"), "--number", "1" }).exitCode, 1);
    EXPECT_EQ(Px40ctl({ "pack-effect", dir.File("f.eff"), "--number", "1", "--link", "1,2,3" }).exitCode, 2);
    EXPECT_EQ(Px40ctl({ "pack-effect", dir.File("f.eff"), "--number", "1", "--variant", "201" }).exitCode, 1);
}

} // namespace
} // namespace vy::test

namespace vy::test {
namespace {

TEST(WorkspaceToolTest, ShowsWhatTheSettingsFileHolds)
{
    CTempDir dir;
    const std::string res = dir.Path() + "/data/res";
    std::filesystem::create_directories(res);
    // The same command runs twice: first with no settings file in the user directory, then after
    // SSavedWorkspace has written one.
    const std::vector<std::string> show = { "workspace", "show", "--user-dir", dir.Path(), "--data", DataDir() };
    // No settings file yet: nothing to show.
    EXPECT_EQ(Px40ctl(show).exitCode, 1);

    SSavedWorkspace saved(dir.Path());
    ASSERT_TRUE(saved.ok);

    const SProgramRun run = Px40ctl(show);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The hotkey text is built with the same formatter the tool uses, so the check does not depend
    // on how Ctrl+K is spelled.
    const std::string hotkey = HotkeyText(MakeHotkey(kHotkeyCtrl, 'K'));
    for (const std::string& expected : { std::string("current effect  聊天 (built-in 2)"),
             std::string("  16  slot 4  深夜电台  effect number 0xf0  [") + hotkey + "]",
             std::string("  12  slot 0  (empty)"), std::string("device custom slots (4):"),
             std::string("   8  slot 0  自定义1  effect number 0x10  (default)"), std::string("effect files (3):"),
             std::string("  16  ") + hotkey }) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
}

} // namespace
} // namespace vy::test

namespace vy::test {
namespace {

class DeviceMonitorTest : public DeviceToolTest {
protected:
    // The whole command line, program path included, because CChildProcess starts the program
    // itself rather than going through Px40ctl.
    std::vector<std::string> Command() const
    {
        return { BuiltProgram("tools/px40ctl/px40ctl"), "device", "monitor", "--device", Device(), "--data",
            DataDir() };
    }
    // Connected and the heartbeat running (its first take-control after the handshake's).
    bool WaitForHeartbeat()
    {
        return m_server.WaitUntil(
            [](const emu::SEmuState& state) { return state.linkExchanges == 1 && state.requestsByCode[0x90] >= 2; },
            10000);
    }
};

TEST_F(DeviceMonitorTest, PrintsReportsUntilInterrupted)
{
    const std::string out = m_dir.File("monitor.out");
    // The monitor runs as a child process until it is signalled or exits; its output goes to the
    // file `out`.
    CChildProcess monitor(Command(), out);
    ASSERT_TRUE(monitor.Started());
    // Connected: taken control, link parameters agreed, heartbeat running.
    ASSERT_TRUE(m_server.WaitUntil(
        [](const emu::SEmuState& state) { return state.controlled && state.linkExchanges == 1; }, 5000));
    // Three events in a row: knob 5 turned to 42, a 40-byte level report and a change to custom
    // effect 1. The test waits for the line of the last one, then checks for the lines of the
    // first two.
    ASSERT_TRUE(m_server.TurnKnob(5, 42));
    m_server.Push(emu::BuildLevelReport({ 30, 60 }, 40).data(), 40);
    ASSERT_TRUE(m_server.ChangeCustomEffect(1, { { 5, 1 } }));
    const std::string printed = ReadWhenContains(out, "custom effects changed", 5000);
    EXPECT_NE(printed.find("param 5 混响音量 = 42\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("levels 30 60\n"), std::string::npos) << printed;
    // SIGINT is the normal way out, so the monitor exits 0 after releasing the card.
    const int status = monitor.Stop(SIGINT);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Released on the way out.
    m_server.WithState([](emu::SEmuState& state) {
        EXPECT_FALSE(state.controlled);
        EXPECT_GE(state.requestsByCode[0x90], 3u); // take control, a heartbeat, release
    });
}

TEST_F(DeviceMonitorTest, LostCardEndsWithExitOne)
{
    // The monitor's standard output and error both go to `out`.
    const std::string out = m_dir.File("monitor.out");
    CChildProcess monitor(Command(), out);
    ASSERT_TRUE(monitor.Started());
    ASSERT_TRUE(WaitForHeartbeat());
    // The card goes away: the next heartbeat fails at once on the closed socket.
    m_server.Stop();
    // Stays -1 unless WaitForExit fills it with the child's status.
    int status = -1;
    ASSERT_TRUE(monitor.WaitForExit(20000, status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadFileBytes(out).find("heartbeat lost"), std::string::npos) << ReadFileBytes(out);
}

TEST_F(DeviceMonitorTest, InterruptWithASilentCardReportsTheFailedRelease)
{
    const std::string out = m_dir.File("monitor.out");
    CChildProcess monitor(Command(), out);
    ASSERT_TRUE(monitor.Started());
    ASSERT_TRUE(WaitForHeartbeat());
    // The card stops answering, so the release sent on SIGINT goes unconfirmed and the monitor
    // exits 1.
    m_server.SetStopAnswering(true);
    const int status = monitor.Stop(SIGINT);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadFileBytes(out).find("did not confirm the release"), std::string::npos) << ReadFileBytes(out);
}

// A report length the link cannot use is named as such, not as a missing emulator.
TEST(DeviceToolReports, RefusedReportLengthIsNamed)
{
    // For a 100-byte report the message names 99 bytes; 200 gets the general refusal. Either way
    // the tool must not report a missing emulator.
    struct Case {
        int reportLength;
        const char* reason;
    } cases[] = {
        { 100, "output report of 99 bytes does not fit the 64-byte packets" },
        { 200, "report lengths the link cannot use" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reportLength);
        // Each case gets its own directory and server, so the report lengths of one case never
        // reach the next.
        CTempDir dir;
        emu::SEmuConfig config;
        config.inputReportLength = c.reportLength;
        config.outputReportLength = c.reportLength;
        emu::CEmuServer server(config);
        ASSERT_TRUE(server.Start(dir.File("card.sock")));
        const SProgramRun run = Px40ctl({ "device", "info", "--device", "emu:" + dir.File("card.sock") });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("no emulator answers"), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace vy::test
