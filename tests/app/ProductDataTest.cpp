// First start on a fresh profile: the user data folder is laid out from the
// installed product data, never over the user's own files.
#include "app/shell/ProductData.h"
#include "app/shell/ProgramMain.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vy::test {
namespace {

namespace fs = std::filesystem;

class ProductDataTest : public ::testing::Test {
protected:
    CTempDir dir;
    std::string User() const { return dir.Path() + "/user"; }
};

TEST_F(ProductDataTest, LaysOutAFreshProfile)
{
    CProductData product(BuildProductData());
    std::string error;
    ASSERT_FALSE(CProductData::IsLaidOut(User()));
    ASSERT_TRUE(product.LayOut(User(), error)) << error;
    EXPECT_TRUE(CProductData::IsLaidOut(User()));
    EXPECT_TRUE(fs::is_directory(User() + "/data/res/effects"));
    // Nothing of a build tree's own beside the product data.
    EXPECT_FALSE(fs::exists(User() + "/data/cmake_install.cmake"));
}

TEST_F(ProductDataTest, KeepsTheUsersFilesAndReplacesAnOlderArchiveWithABackup)
{
    CProductData product(BuildProductData());
    std::string error;
    ASSERT_TRUE(product.LayOut(User(), error)) << error;
    const std::string settings = User() + "/data/res/data.db";
    WriteFileBytes(settings, "mine");
    const std::string archive = User() + "/data/res/layout";
    WriteFileBytes(archive, "old archive");
    fs::last_write_time(archive, fs::last_write_time(BuildProductData() + "/data/res/layout") - std::chrono::hours(24));

    ASSERT_TRUE(product.LayOut(User(), error)) << error;
    EXPECT_EQ(ReadFileBytes(settings), "mine");
    EXPECT_EQ(ReadFileBytes(archive + ".bak"), "old archive");
    EXPECT_EQ(ReadFileBytes(archive), ReadFileBytes(BuildProductData() + "/data/res/layout"));

    // A newer archive of the user's is left alone.
    WriteFileBytes(archive, "newer");
    ASSERT_TRUE(product.LayOut(User(), error)) << error;
    EXPECT_EQ(ReadFileBytes(archive), "newer");
}

TEST_F(ProductDataTest, LocatesAnInstallAndABuildTree)
{
    // <prefix>/bin/vyaudio -> <prefix>/share/vyaudio/PX40
    const std::string prefix = dir.Path() + "/prefix";
    fs::create_directories(prefix + "/bin");
    fs::create_directories(prefix + "/share/vyaudio/PX40/data/res");
    WriteFileBytes(prefix + "/share/vyaudio/PX40/data/res/layout", "zip");
    EXPECT_EQ(CProductData::Locate(prefix + "/bin").Root(), prefix + "/share/vyaudio/PX40");

    // <build>/app/vyaudio -> <build>/data
    EXPECT_EQ(CProductData::Locate(BuildProductData() + "/app").Root(),
        fs::path(BuildProductData()).lexically_normal().string());

    CProductData none = CProductData::Locate(dir.Path() + "/nowhere/bin");
    EXPECT_FALSE(none.IsFound());
    EXPECT_EQ(none.Searched().size(), 2u);
}

TEST_F(ProductDataTest, TheMessageNamesWhatIsMissingAndWhereItLooked)
{
    std::string message;
    // The test program's own folder is neither an install nor the build root.
    if (CProductData::Locate().IsFound())
        GTEST_SKIP() << "product data next to the test program";
    EXPECT_FALSE(PrepareUserData(User(), message));
    EXPECT_NE(message.find(User() + "/data/res/layout"), std::string::npos) << message;
    EXPECT_NE(message.find("share/vyaudio/PX40"), std::string::npos) << message;
}

} // namespace
} // namespace vy::test
