// The settings file's table of strings read at open.
#include "protocol/SettingsFile.h"
#include "base/PrivateProfile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace vy::test {
namespace {

std::string Repeat(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(SettingsFile, LongStringsAreCutAtACharacterBoundary)
{
    const struct {
        std::string stored;
        std::string read;
    } cases[] = {
        { Repeat("录", 400), Repeat("录", 259) }, // 1200 bytes: a byte cut split a character
        { Repeat("a", 258) + "😀", Repeat("a", 258) }, // the pair does not fit in the last unit
        { Repeat("a", 257) + "😀", Repeat("a", 257) + "😀" },
        { "/家/录音.mp3", "/家/录音.mp3" },
    };
    for (const auto& c : cases) {
        CTempDir dir;
        const std::string path = dir.File("data.db");
        ASSERT_TRUE(CPrivateProfile::WriteString(path, settings::kStringSettings, "LatestPrjFile", c.stored));
        CSettingsFile settings;
        ASSERT_TRUE(settings.Open(path));
        EXPECT_EQ(settings.GetString(settings::kStringSettings, "LatestPrjFile"), c.read) << c.stored.size();
    }
}

} // namespace
} // namespace vy::test
