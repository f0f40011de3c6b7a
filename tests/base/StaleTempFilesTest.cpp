#include "base/StaleTempFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using vy::test::CTempDir;
using vy::test::FilesUnder;
using vy::test::WriteFileBytes;

namespace {

void WriteAged(const std::string& path, std::chrono::seconds age)
{
    WriteFileBytes(path, "x");
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

} // namespace

// Only what this program's replacing writes leave behind goes, and only once
// no write of ours can still be busy with it.
TEST(StaleTempFiles, RemovesOnlyTheProgramsOwnLeftovers)
{
    using std::chrono::seconds;
    CTempDir dir;
    struct Entry {
        const char* name;
        seconds age;
        bool stale;
    } entries[] = {
        { "mood.db", seconds(3600), false },
        { "mood.db.Ab12Cd", seconds(3600), true }, // a settings rewrite
        { "data.db.x9Y8z7", seconds(3600), true }, // its file is gone, but the name is ours
        { ".layout.QwErTy", seconds(3600), true }, // a replacing copy
        { ".welcome.mp3.part-a1B2c3", seconds(3600), true }, // a download
        { "mood.db.Zz99Zz", seconds(5), false }, // maybe being written right now
        { "mood.db.bak", seconds(3600), false },
        { "mood.db.bak.2", seconds(3600), false },
        { "notes.txt.abcdef", seconds(3600), false }, // not a file of ours
        { "mood.db.Ab-2Cd", seconds(3600), false },
        { "mood.db.Ab12Cde", seconds(3600), false },
        { ".welcome.mp3.part-a1B2", seconds(3600), false },
    };
    for (const Entry& entry : entries)
        WriteAged(dir.File(entry.name), entry.age);
    std::filesystem::create_symlink(dir.File("mood.db"), dir.File("mood.db.Lk12Lk"));
    std::filesystem::last_write_time(
        dir.File("mood.db"), std::filesystem::file_time_type::clock::now() - seconds(3600));

    EXPECT_EQ(vy::RemoveStaleTempFiles(dir.Path(), { "mood.db", "data.db", "layout" }, seconds(60)), 4u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("mood.db.Lk12Lk"))); // not a file of ours
    std::filesystem::remove(dir.File("mood.db.Lk12Lk"));
    std::vector<std::string> expected;
    for (const Entry& entry : entries)
        if (!entry.stale)
            expected.push_back(entry.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesUnder(dir.Path()), expected);
}
