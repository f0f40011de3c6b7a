/*
 * Checks how the user data folder is chosen from XDG_DATA_HOME and HOME, and that the executable's
 * path stays right after its file is deleted. The second check copies the test binary into a
 * temporary folder and runs the copy as a child, filtered to the child test. The child removes its
 * own file and writes what it then sees to a file named by an environment variable.
 */
#include "base/UserFolders.h"
#include "base/ExecutablePath.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vy {
namespace {

using test::CScopedEnv;

TEST(UserFoldersTest, TheDataFolderIsAbsoluteOrNone)
{
    const struct {
        std::optional<std::string> dataHome, home;
        std::string folder;
    } cases[] = {
        { "/data", "/home/u", "/data/novarel/PX40" },
        { "relative", "/home/u", "/home/u/.local/share/novarel/PX40" },
        { std::nullopt, "/home/u", "/home/u/.local/share/novarel/PX40" },
        { std::nullopt, std::nullopt, "" }, // never the current folder
        { std::nullopt, "", "" },
        { "", "relative", "" },
    };
    // An absolute XDG_DATA_HOME wins; a relative or empty one falls back to HOME plus
    // .local/share; when neither gives an absolute folder, the result is empty.
    for (const auto& c : cases) {
        CScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        CScopedEnv home("HOME", c.home);
        EXPECT_EQ(UserDataFolder(), c.folder) << c.dataHome.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
}

// Run as a child from a copy of this program: removes its own file, as a
// package upgrade does, and writes what it then takes for its path.
TEST(UserFoldersTest, ExecutablePathChild)
{
    const char* out = std::getenv("VY_EXECUTABLE_PATH_OUT");
    if (!out)
        GTEST_SKIP() << "runs only as the child of the test below";
    // Taken before the removal so it can be compared with what is reported after it.
    const std::string before = ExecutablePath();
    std::filesystem::remove(before);
    test::WriteFileBytes(out, before + "\n" + ExecutablePath() + "\n" + ExecutableFolder());
}

TEST(UserFoldersTest, TheExecutablePathSurvivesAnUpgradeReplacingTheFile)
{
    test::CTempDir dir;
    const std::string copy = dir.File("vyaudio");
    std::filesystem::copy_file("/proc/self/exe", copy);
    CScopedEnv out("VY_EXECUTABLE_PATH_OUT", dir.File("said"));
    test::CChildProcess child({ copy, "--gtest_filter=UserFoldersTest.ExecutablePathChild" });
    int status = -1;
    ASSERT_TRUE(child.WaitForExit(20000, status));
    ASSERT_EQ(status, 0);
    // The path reported before and after the removal both name the copy, and the folder is the
    // temporary folder.
    EXPECT_EQ(test::ReadFileBytes(dir.File("said")), copy + "\n" + copy + "\n" + dir.Path());
    EXPECT_FALSE(std::filesystem::exists(copy));
}

} // namespace
} // namespace vy
