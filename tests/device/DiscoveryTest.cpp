// Finding devices: ids from paths, enumeration of hidraw nodes and emulator
// sockets, hot-plug through the emulator folder, and the model's ids.
#include "device/hid/DeviceEnum.h"
#include "device/hid/DeviceIds.h"
#include "device/hid/DevicePath.h"
#include "device/hid/DevicePnpMonitor.h"
#include "emu/EmuServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeUiLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vy {
namespace {

using test::CScopedEnv;

TEST(ParseVidPid, PathsOfEveryForm)
{
    // A fake sysfs tree in a temporary folder, passed as the last argument of ParseVidPid so that
    // /dev/hidrawN paths are looked up in it.
    test::CTempDir sysfs;
    // A fake sysfs with one hidraw node and one without a HID_ID.
    std::filesystem::create_directories(sysfs.Path() + "/class/hidraw/hidraw3/device");
    // HID_ID is bus:vendor:product in hex, so this node gives vendor 0x35F7 and product 0x0040.
    test::WriteFileBytes(sysfs.Path() + "/class/hidraw/hidraw3/device/uevent",
        "DRIVER=hid-generic\nHID_ID=0003:000035F7:00000040\nHID_NAME=Card\n");
    std::filesystem::create_directories(sysfs.Path() + "/class/hidraw/hidraw4/device");
    // A uevent without HID_ID: hidraw4 must fail, like hidraw5, which has no node at all.
    test::WriteFileBytes(sysfs.Path() + "/class/hidraw/hidraw4/device/uevent", "DRIVER=hid-generic\n");

    // Ids follow "VID_" and "PID_" in either case with exactly four hex digits each. A look-alike
    // inside a directory name loses to the one after the socket name.
    struct Case {
        std::string path;
        bool ok;
        uint16_t vendor;
        uint16_t product;
    } cases[] = {
        { "emu:/run/user/1000/px40-emu/a.sock#VID_35F7&PID_0040", true, 0x35F7, 0x0040 },
        { "emu:/tmp/a.sock#vid_35f7&pid_00a0", true, 0x35F7, 0x00A0 },
        { "\\\\?\\hid#vid_1a2b&pid_3c4d&mi_03#7&1234&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", true, 0x1A2B,
            0x3C4D },
        { "emu:/tmp/#VID_1111&PID_2222/a.sock#VID_35F7&PID_0040", true, 0x35F7, 0x0040 },
        { "emu:/tmp/a.sock", false, 0, 0 },
        { "emu:/tmp/a.sock#VID_35G7&PID_0040", false, 0, 0 },
        { "emu:/tmp/a.sock#VID_35F&PID_0040", false, 0, 0 },
        { "emu:/tmp/a.sock#VID_35F7&PIX_0040", false, 0, 0 },
        { "emu:/tmp/a.sock#VID_35F7&PID_004", false, 0, 0 },
        { "emu:/tmp/a.sock#VID_", false, 0, 0 },
        { "", false, 0, 0 },
        { "/dev/hidraw3", true, 0x35F7, 0x0040 },
        { "/dev/hidraw4", false, 0, 0 },
        { "/dev/hidraw5", false, 0, 0 },
        { "/dev/hidrawx", false, 0, 0 },
        { "/dev/null", false, 0, 0 },
    };
    for (const Case& c : cases) {
        // Seeded with other values, so a success that left them untouched would fail the
        // comparison.
        uint16_t vendor = 0xDEAD, product = 0xBEEF;
        EXPECT_EQ(ParseVidPid(c.path, vendor, product, sysfs.Path()), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(vendor, c.vendor) << c.path;
            EXPECT_EQ(product, c.product) << c.path;
        }
    }
}

TEST(ParseVidPid, EmulatorPathsRoundTrip)
{
    // EmuDevicePath writes the ids as four upper-case hex digits after a '#'.
    const std::string path = EmuDevicePath("/tmp/x.sock", 0xABCD, 0x0012);
    EXPECT_EQ(path, "emu:/tmp/x.sock#VID_ABCD&PID_0012");
    uint16_t vendor = 0, product = 0;
    // Without a sysfs argument the default root is used, which an emulator path does not need.
    ASSERT_TRUE(ParseVidPid(path, vendor, product));
    EXPECT_EQ(vendor, 0xABCD);
    EXPECT_EQ(product, 0x0012);
}

TEST(Enumeration, NoHidrawDevicesOnThisMachine)
{
    test::CTempDir folder;
    CScopedEnv dir("PX40_EMU_DIR", folder.Path());
    test::CLogCapture log;
    // In an empty folder with no matching hidraw node, nothing is found and the count is zero.
    EXPECT_TRUE(FindDevices(folder.Path()).empty());
    // A null array with size zero only counts.
    EXPECT_EQ(EnumDevices(nullptr, 0, kPx40VendorId, kPx40ProductId), 0);
    std::string paths[2];
    EXPECT_EQ(EnumDevices(paths, 2, 0x046D, 0xC52B), 0);
    // Finding nothing leaves the caller's array untouched.
    EXPECT_TRUE(paths[0].empty());
    // Finding nothing is not logged as a failure.
    EXPECT_FALSE(log.Contains("failed"));
}

TEST(Enumeration, EmulatorsInTheFolder)
{
    test::CTempDir folder;
    CScopedEnv dir("PX40_EMU_DIR", folder.Path());
    emu::CEmuServer first, second;
    emu::SEmuConfig otherIds;
    otherIds.productId = 0x0041;
    // Same vendor, other product: EnumDevices for the model's ids must leave this one out.
    emu::CEmuServer other(otherIds);
    ASSERT_TRUE(first.Start(folder.File("a.sock")));
    ASSERT_TRUE(second.Start(folder.File("b.sock")));
    ASSERT_TRUE(other.Start(folder.File("c.sock")));
    // A socket file nobody listens on any more, and one still being set up.
    for (const char* name : { "stale.sock", ".d.sock.part1" }) {
        // stale.sock is bound and then closed, leaving a socket file with no listener. The
        // dot-named one listens, but it is still being set up.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = folder.File(name);
        // Copies the path with its terminating NUL into sun_path.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (name[0] == '.')
            ::listen(fd, 1);
        else
            ::close(fd);
    }

    std::string paths[1];
    // The return is the number of matches, 2, though the array holds one slot. The path written is
    // a.sock's.
    EXPECT_EQ(EnumDevices(paths, 1, kPx40VendorId, kPx40ProductId), 2);
    EXPECT_EQ(paths[0], EmuDevicePath(folder.File("a.sock"), kPx40VendorId, kPx40ProductId));
    std::string all[4];
    EXPECT_EQ(EnumDevices(all, 4, kPx40VendorId, kPx40ProductId), 2);
    EXPECT_EQ(all[1], EmuDevicePath(folder.File("b.sock"), kPx40VendorId, kPx40ProductId));
    // The third slot stays empty.
    EXPECT_TRUE(all[2].empty());
    // Counting with the other product id finds only that emulator.
    EXPECT_EQ(EnumDevices(nullptr, 0, kPx40VendorId, 0x0041), 1);
    // FindDevices takes no ids and finds three entries here, where EnumDevices, which filters on
    // ids, found two.
    EXPECT_EQ(FindDevices(folder.Path()).size(), 3u);
}

// Records notices and the thread they came on.
class CRecorder : public IDevicePnpNotificationReceiver {
public:
    // OnDevicePnp gets removed as 1 for a removal and 0 for an arrival, as the hot-plug tests
    // expect.
    explicit CRecorder(IUiLoop& loop)
        : m_loop(loop)
    {
    }
    void OnDevicePnp(int removed, const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_notices.emplace_back(removed, path);
        // Starts true and turns false for good once any notice arrives on a thread other than the
        // loop's.
        m_onLoopThread = m_onLoopThread && m_loop.IsLoopThread();
    }
    // Returns a copy taken under the lock, so the test can read it while notices may still arrive.
    std::vector<std::pair<int, std::string>> Notices()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_notices;
    }
    bool OnLoopThread()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_onLoopThread;
    }

private:
    IUiLoop& m_loop;
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_notices;
    bool m_onLoopThread = true;
};

TEST(HotPlug, EmulatorProgramArrivesAndLeaves)
{
    test::CTempDir base;
    // The folder does not exist yet, and Start must create and watch it.
    const std::string folder = base.Path() + "/emus"; // created by the monitor
    CScopedEnv dir("PX40_EMU_DIR", folder);
    test::CFakeUiLoop loop;
    // The test thread becomes the loop thread, so RunUntil runs posted notices here and CRecorder
    // compares against this thread.
    loop.AdoptCurrentThread();
    CRecorder recorder(loop);
    CDevicePnpMonitor monitor(loop);
    monitor.SetReceiver(&recorder);
    ASSERT_TRUE(monitor.Start());
    EXPECT_EQ(monitor.EmulatorFolderWatched(), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    test::CChildProcess emulator(
        { test::BuiltProgram("tools/px40-emu/px40-emu"), "--discoverable", "--name", "card.sock" });
    ASSERT_TRUE(emulator.Started());
    ASSERT_TRUE(loop.RunUntil([&] { return recorder.Notices().size() >= 1; }, 10000));
    std::string found[2];
    ASSERT_EQ(EnumDevices(found, 2, kPx40VendorId, kPx40ProductId), 1);
    // The arrival notice (0) carries the same path that enumeration reports.
    EXPECT_EQ(recorder.Notices()[0], std::make_pair(0, found[0]));

    EXPECT_EQ(emulator.Stop(), 0); // ends cleanly on SIGTERM
    ASSERT_TRUE(loop.RunUntil([&] { return recorder.Notices().size() >= 2; }, 10000));
    // The removal (1) uses the same path, and enumeration finds nothing afterwards.
    EXPECT_EQ(recorder.Notices()[1], std::make_pair(1, found[0]));
    EXPECT_EQ(EnumDevices(nullptr, 0, kPx40VendorId, kPx40ProductId), 0);
    // Every notice ran on the loop thread, not on the monitor's.
    EXPECT_TRUE(recorder.OnLoopThread());

    // Stop wakes the watching thread; a stop that did not would never end.
    auto stopping = std::async(std::launch::async, [&] { monitor.Stop(); });
    // Twenty seconds bounds the wait, so a Stop that never ends fails instead of hanging.
    ASSERT_EQ(stopping.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(monitor.IsWatching());
}

TEST(HotPlug, EmulatorPresentAtStartLeavesUnderItsPath)
{
    test::CTempDir folder;
    CScopedEnv dir("PX40_EMU_DIR", folder.Path());
    emu::SEmuConfig config;
    // A vendor id unlike the model's, so the removal path must carry the emulator's own ids.
    config.vendorId = 0x1234;
    emu::CEmuServer emulator(config);
    ASSERT_TRUE(emulator.Start(folder.File("early.sock")));
    test::CFakeUiLoop loop;
    loop.AdoptCurrentThread();
    CRecorder recorder(loop);
    CDevicePnpMonitor monitor(loop);
    monitor.SetReceiver(&recorder);
    ASSERT_TRUE(monitor.Start());
    // The emulator is stopped right after the monitor starts, so the only notice expected is its
    // removal.
    emulator.Stop();
    ASSERT_TRUE(loop.RunUntil([&] { return !recorder.Notices().empty(); }, 10000));
    EXPECT_EQ(
        recorder.Notices()[0], std::make_pair(1, EmuDevicePath(folder.File("early.sock"), 0x1234, kPx40ProductId)));
}

TEST(HotPlug, NoticesAfterStopAreDropped)
{
    test::CTempDir folder;
    CScopedEnv dir("PX40_EMU_DIR", folder.Path());
    test::CFakeUiLoop loop;
    loop.AdoptCurrentThread();
    CRecorder recorder(loop);
    CDevicePnpMonitor monitor(loop);
    monitor.SetReceiver(&recorder);
    ASSERT_TRUE(monitor.Start());
    emu::CEmuServer emulator;
    ASSERT_TRUE(emulator.Start(folder.File("x.sock")));
    // Wait for the notice to be posted, but do not run it yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (emulator.WithState([](emu::SEmuState& s) { return s.connectionsAccepted; }) == 0
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    monitor.Stop(); // joins the monitor thread: whatever it posted is queued now
    // Fails if the deadline passed with no connection.
    ASSERT_GT(emulator.WithState([](emu::SEmuState& s) { return s.connectionsAccepted; }), 0u);
    // Drain runs whatever was queued, and the notice posted before Stop must be dropped, not
    // delivered.
    loop.Drain();
    EXPECT_TRUE(recorder.Notices().empty());
}

TEST(ModelIds, BuiltInOverriddenByEnvironmentOrConfigFile)
{
    test::CTempDir config;
    CScopedEnv xdg("XDG_CONFIG_HOME", config.Path());
    ::unsetenv("PX40_USB_ID");
    EXPECT_EQ(ModelUsbIds(), (SUsbIds { kPx40VendorId, kPx40ProductId }));

    std::filesystem::create_directories(config.Path() + "/px40");
    // A file at $XDG_CONFIG_HOME/px40/usb-id overrides the built-in ids.
    test::WriteFileBytes(config.Path() + "/px40/usb-id", "1a2b:3c4d\n");
    EXPECT_EQ(ModelUsbIds(), (SUsbIds { 0x1A2B, 0x3C4D }));
    {
        // The environment variable wins over the file and accepts a 0x prefix.
        CScopedEnv env("PX40_USB_ID", "0x0f0f:00aa");
        EXPECT_EQ(ModelUsbIds(), (SUsbIds { 0x0F0F, 0x00AA }));
    }
    {
        CScopedEnv env("PX40_USB_ID", "not-an-id");
        test::CLogCapture log;
        // An unparsable variable falls back to the built-in ids, not the file's, and the log names
        // the variable.
        EXPECT_EQ(ModelUsbIds(), (SUsbIds { kPx40VendorId, kPx40ProductId }));
        EXPECT_TRUE(log.Contains("PX40_USB_ID"));
    }
    ::unsetenv("PX40_USB_ID");
}

TEST(ModelIds, ParseTable)
{
    // Accepted: hex in either case, an optional 0x, surrounding spaces and fewer than four digits.
    // Refused: more than 16 bits, a missing half, non-hex digits and a sign.
    struct Case {
        const char* text;
        bool ok;
        uint16_t vendor;
        uint16_t product;
    } cases[] = {
        { "35f7:0040", true, 0x35F7, 0x0040 },
        { " 35F7:40 ", true, 0x35F7, 0x0040 },
        { "0x1:0xffff", true, 0x0001, 0xFFFF },
        { "12345:0040", false, 0, 0 },
        { "35f7", false, 0, 0 },
        { "35f7:", false, 0, 0 },
        { "g5f7:0040", false, 0, 0 },
        { "-1:0040", false, 0, 0 },
    };
    for (const Case& c : cases) {
        // Seeded with {1, 2}, so a refused text must leave ids unchanged.
        SUsbIds ids { 1, 2 };
        EXPECT_EQ(ParseUsbIds(c.text, ids), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ids, (SUsbIds { c.vendor, c.product })) << c.text;
        } else {
            EXPECT_EQ(ids, (SUsbIds { 1, 2 })) << c.text;
        }
    }
}

TEST(ModelIds, UdevRuleNamesTheBuiltInIds)
{
    // The rule file is read from the source tree named by VY_SOURCE_DIR.
    const std::string rules = test::ReadFileBytes(std::string(VY_SOURCE_DIR) + "/data/udev/70-px40.rules");
    char expected[96];
    // %04x writes the ids as four lower-case hex digits, the form the rule must contain.
    std::snprintf(expected, sizeof expected, "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\"", kPx40VendorId,
        kPx40ProductId);
    EXPECT_NE(rules.find(expected), std::string::npos) << expected;
    // The uaccess tag and the skip on removal must be present too.
    EXPECT_NE(rules.find("TAG+=\"uaccess\""), std::string::npos);
    EXPECT_NE(rules.find("ACTION==\"remove\", GOTO=\"px40_end\""), std::string::npos);
}

} // namespace
} // namespace vy
