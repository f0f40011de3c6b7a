// The real executable under a private X server: a second start shows the
// first's window and exits 0; a profile without product data is refused with
// a message naming what is missing.
#include "tests/platform/XvfbServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace vy::test {
namespace {

std::string Shell(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The visible main window's X id, or "".
std::string VisibleMainWindow()
{
    std::string ids = Shell("xdotool search --onlyvisible --name 'PX40 声卡助手' 2>/dev/null");
    return ids.substr(0, ids.find('\n'));
}

class ProcessSmokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (xvfb.Display().empty())
            GTEST_SKIP() << "Xvfb is not available";
        SetEnv("DISPLAY", xvfb.Display());
        SetEnv("QT_QPA_PLATFORM", "xcb");
        SetEnv("XDG_DATA_HOME", dir.Path() + "/share");
        SetEnv("XDG_CONFIG_HOME", dir.Path() + "/config");
        SetEnv("XDG_RUNTIME_DIR", dir.Path() + "/run");
        SetEnv("PX40_EMU_DIR", dir.Path() + "/emu");
        std::filesystem::create_directories(dir.Path() + "/run");
        std::filesystem::permissions(dir.Path() + "/run", std::filesystem::perms::owner_all);
    }
    CXvfbServer xvfb;
    CTempDir dir;
    // For the programs a test starts; restored when the test ends.
    void SetEnv(const char* name, const std::string& value)
    {
        env.push_back(std::make_unique<CScopedEnv>(name, value));
    }
    std::vector<std::unique_ptr<CScopedEnv>> env;
};

TEST_F(ProcessSmokeTest, SecondStartShowsTheFirstWindowAndExitsZero)
{
    const std::string program = BuiltProgram("app/vyaudio");
    CChildProcess first({ program }, dir.File("first.log"));
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitUntil([] { return !VisibleMainWindow().empty(); }, 20000)) << ReadFileBytes(dir.File("first.log"));

    CChildProcess second({ program }, dir.File("second.log"));
    int status = -1;
    ASSERT_TRUE(second.WaitForExit(20000, status));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFileBytes(dir.File("first.log")).find("showing the main window") != std::string::npos; },
        10000));
    EXPECT_FALSE(VisibleMainWindow().empty());

    // The session ends: the program leaves cleanly.
    EXPECT_EQ(first.Stop(SIGTERM), 0);
}

TEST_F(ProcessSmokeTest, TrayIconIsAddedOnceATrayAppears)
{
    const std::string program = BuiltProgram("app/vyaudio");
    CChildProcess first({ program }, dir.File("first.log"));
    ASSERT_TRUE(WaitUntil([] { return !VisibleMainWindow().empty(); }, 20000)) << ReadFileBytes(dir.File("first.log"));
    EXPECT_NE(ReadFileBytes(dir.File("first.log")).find("no system tray yet"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir.File("first.log")).find("tray icon added"), std::string::npos);

    // A tray host comes up later (as a panel does at logon).
    CChildProcess tray({ "/usr/bin/trayer", "--expand", "true" }, dir.File("trayer.log"));
    ASSERT_TRUE(tray.Started());
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFileBytes(dir.File("first.log")).find("tray icon added") != std::string::npos; }, 20000))
        << ReadFileBytes(dir.File("first.log"));
    EXPECT_EQ(first.Stop(SIGTERM), 0);
}

TEST_F(ProcessSmokeTest, WithoutProductDataTheMessageNamesWhatIsMissing)
{
    // A copy of the program far from any install or build tree.
    std::filesystem::create_directories(dir.Path() + "/prefix/bin");
    const std::string program = dir.Path() + "/prefix/bin/vyaudio";
    std::filesystem::copy_file(BuiltProgram("app/vyaudio"), program);
    CChildProcess run({ program }, dir.File("run.log"));
    // The message box waits for the user: answer it.
    std::string box;
    ASSERT_TRUE(WaitUntil(
        [&] {
            box = Shell("xdotool search --onlyvisible --name ERROR 2>/dev/null");
            return !box.empty();
        },
        20000));
    box = box.substr(0, box.find('\n'));
    // A click on its OK button (bottom right).
    Shell("eval $(xdotool getwindowgeometry --shell " + box
        + ") && xdotool mousemove $((X+WIDTH-60)) $((Y+HEIGHT-29)) click 1");
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(20000, status)) << ReadFileBytes(dir.File("run.log"));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    const std::string log = ReadFileBytes(dir.File("run.log"));
    EXPECT_NE(log.find("/share/novarel/PX40/data/res/layout"), std::string::npos) << log;
    EXPECT_NE(log.find(dir.Path() + "/prefix/share/vyaudio/PX40"), std::string::npos) << log;
}

// Without a compositor a window's transparent pixels are black: the tip that
// tells of a damaged file at start is opaque there, like every other window.
TEST_F(ProcessSmokeTest, WithoutACompositorNoWindowIsTranslucent)
{
    const std::string data = dir.Path() + "/share/novarel/PX40/data";
    std::filesystem::create_directories(data);
    WriteFileBytes(data + "/mood.db", ""); // damaged: the start tells of it
    CChildProcess run({ BuiltProgram("app/vyaudio") }, dir.File("run.log"));
    std::string tip;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The program's visible windows other than the main one.
            const std::string main = VisibleMainWindow();
            const std::string ids
                = Shell("xdotool search --onlyvisible --pid " + std::to_string(run.Pid()) + " 2>/dev/null");
            for (size_t at = 0, end; (end = ids.find('\n', at)) != std::string::npos; at = end + 1)
                if (std::string id = ids.substr(at, end - at); !main.empty() && id != main)
                    tip = id;
            return !tip.empty();
        },
        20000))
        << ReadFileBytes(dir.File("run.log"));
    const std::string info = Shell("xwininfo -id " + tip);
    EXPECT_NE(info.find("Depth: 24"), std::string::npos) << info;
    EXPECT_EQ(info.find("Depth: 32"), std::string::npos) << info;
}

} // namespace
} // namespace vy::test
