/*
 * Tests CopyFileReplacing, which copies a file's bytes onto a target path, either creating it or
 * replacing an existing file. A replaced file keeps its permission bits, and no temporary file is
 * left in the folder. A failed copy returns false, fills the optional error string and leaves an
 * existing target as it was.
 */
#include "base/FileCopy.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vy {
namespace {

using test::CTempDir;
using test::ReadFileBytes;
using test::WriteFileBytes;

// Counts the folder's entries, so a stray temporary file shows up as an extra one.
size_t FilesIn(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(FileCopyTest, CopiesToANewFileAndReplacesAnOldOneKeepingItsMode)
{
    CTempDir dir;
    std::string source = dir.File("source.mp3");
    // The pattern i * 7, taken modulo 256, repeats with a period of 256. Every one of the 200000
    // bytes must land at its own offset.
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    WriteFileBytes(source, bytes);

    std::string fresh = dir.File("fresh.mp3");
    ASSERT_TRUE(CopyFileReplacing(source, fresh));
    EXPECT_EQ(ReadFileBytes(fresh), bytes);

    std::string old = dir.File("old.mp3");
    WriteFileBytes(old, "an older recording");
    // Mode 0640 is set apart from the default, so its survival shows the old mode is kept.
    ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    ASSERT_TRUE(CopyFileReplacing(source, old));
    EXPECT_EQ(ReadFileBytes(old), bytes);
    struct stat st { };
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(FilesIn(dir.Path()), 3u);
}

TEST(FileCopyTest, AFailedCopyKeepsTheTargetAndSaysWhy)
{
    CTempDir dir;
    std::string target = dir.File("target.mp3");
    WriteFileBytes(target, "keep me");

    std::string error;
    EXPECT_FALSE(CopyFileReplacing(dir.File("missing.mp3"), target, &error));
    // The error text names the missing source.
    EXPECT_NE(error.find("missing.mp3"), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(target), "keep me");

    // A folder the copy cannot write in (root ignores permissions, so use a
    // folder that does not exist).
    std::string source = dir.File("source.mp3");
    WriteFileBytes(source, "new");
    EXPECT_FALSE(CopyFileReplacing(source, dir.File("no/such/folder/x.mp3"), &error));
    EXPECT_FALSE(error.empty());

    // A target that is a folder cannot be replaced by a file: nothing stays.
    std::filesystem::create_directory(dir.File("taken.mp3"));
    EXPECT_FALSE(CopyFileReplacing(source, dir.File("taken.mp3"), &error));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken.mp3")));
    // The three entries are target.mp3, source.mp3 and the taken.mp3 folder, so no partial copy
    // remains.
    EXPECT_EQ(FilesIn(dir.Path()), 3u);
}

} // namespace
} // namespace vy
