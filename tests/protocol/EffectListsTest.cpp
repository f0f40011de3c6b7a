// The workspace's effect lists on their own, over a real settings file.
#include "protocol/EffectLists.h"
#include "protocol/SettingsFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vy::test {
namespace {

// Sets values[2] to cloudId + 5 (cloud id 11 gives 16), so a lookup can be checked against the
// stored record's values and not only its name.
EffectRecord Named(const std::string& name, int32_t cloudId = 0)
{
    EffectRecord record;
    record.SetName(name);
    record.cloudId = cloudId;
    record.values[2] = cloudId + 5;
    return record;
}

class EffectListsTest : public ::testing::Test {
protected:
    // Every test gets its own settings file in a fresh temporary directory.
    void SetUp() override { ASSERT_TRUE(m_settings.Open(m_dir.File("data.db"))); }

    CTempDir m_dir;
    CSettingsFile m_settings;
    // The section that AddDownloaded writes to and LoadDownloaded reads from.
    const std::string m_section = "DownloadEffect";
};

TEST_F(EffectListsTest, MyEffectsHaveEverySlotEmptyOnesIncluded)
{
    ASSERT_TRUE(m_settings.WriteEffect(settings::kMyCustomEffect, "1", Named("深夜电台")));
    // Slot 5 lies past the 3 slots loaded below, so it is left out. Slots 0 and 2 have nothing
    // stored and come back with empty set to 1.
    ASSERT_TRUE(m_settings.WriteEffect(settings::kMyCustomEffect, "5", Named("past the slots")));
    CEffectLists lists;
    // Filled before the load to show that LoadMyEffects clears the extra effects.
    lists.ExtraEffects().push_back(Named("extra"));
    lists.LoadMyEffects(m_settings, 3);
    ASSERT_EQ(lists.MyEffects().size(), 3u);
    EXPECT_EQ(lists.MyEffects()[0].empty, 1);
    EXPECT_EQ(lists.MyEffects()[1].empty, 0);
    EXPECT_EQ(lists.MyEffects()[1].Name(), "深夜电台");
    EXPECT_EQ(lists.MyEffects()[2].empty, 1);
    EXPECT_TRUE(lists.ExtraEffects().empty()) << "a load starts a new session's extra effects";

    const struct {
        int32_t slot;
        bool found;
    } slots[] = { { -1, false }, { 0, true }, { 2, true }, { 3, false } };
    for (const auto& s : slots)
        EXPECT_EQ(lists.MyEffect(s.slot) != nullptr, s.found) << "slot " << s.slot;
}

// What is added is written at once and read back by the next session; a
// cloud id that appears twice finds the later record.
TEST_F(EffectListsTest, DownloadedAreWrittenFoundAndLoadedBack)
{
    CEffectLists lists;
    ASSERT_TRUE(lists.AddDownloaded(m_settings, m_section, Named("rain", 11)));
    ASSERT_TRUE(lists.AddDownloaded(m_settings, m_section, Named("hall", 12)));
    // The same cloud id 11 again: all three records are kept, and a lookup of 11 returns this
    // later one.
    ASSERT_TRUE(lists.AddDownloaded(m_settings, m_section, Named("rain again", 11)));

    CEffectLists next;
    next.LoadDownloaded(m_settings, m_section);
    ASSERT_EQ(next.Downloaded().size(), 3u);
    const struct {
        int32_t cloudId;
        const char* name; // null: not found
    } cases[] = { { 11, "rain again" }, { 12, "hall" }, { 13, nullptr }, { 0, nullptr } };
    for (const auto& c : cases) {
        const EffectRecord* found = next.FindDownloaded(c.cloudId);
        if (!c.name) {
            EXPECT_EQ(found, nullptr) << "cloud id " << c.cloudId;
            continue;
        }
        ASSERT_NE(found, nullptr) << "cloud id " << c.cloudId;
        EXPECT_EQ(found->Name(), c.name);
        EXPECT_EQ(found->values[2], c.cloudId + 5);
    }
}

// A damaged count (more than the section holds) reads only what is there.
TEST_F(EffectListsTest, CountBeyondTheStoredRecordsIsNotTrusted)
{
    ASSERT_TRUE(m_settings.WriteEffect(m_section, "0", Named("rain", 11)));
    // The count says 1000000 but only record "0" exists, so loading stops at what the section
    // holds.
    ASSERT_TRUE(m_settings.SetInt(m_section, settings::kCount, 1000000));
    CEffectLists lists;
    lists.LoadDownloaded(m_settings, m_section);
    ASSERT_EQ(lists.Downloaded().size(), 1u);
    EXPECT_NE(lists.FindDownloaded(11), nullptr);
}

TEST_F(EffectListsTest, ClearEmptiesEveryListAndTheIndex)
{
    CEffectLists lists;
    // All three lists and the cloud-id index get content first, so Clear has something to empty in
    // each.
    lists.LoadMyEffects(m_settings, 2);
    lists.ExtraEffects().push_back(Named("extra"));
    ASSERT_TRUE(lists.AddDownloaded(m_settings, m_section, Named("rain", 11)));
    lists.Clear();
    EXPECT_TRUE(lists.MyEffects().empty());
    EXPECT_TRUE(lists.ExtraEffects().empty());
    EXPECT_TRUE(lists.Downloaded().empty());
    EXPECT_EQ(lists.FindDownloaded(11), nullptr);
}

TEST(EffectLists, AddingWithoutAFileKeepsTheRecordButFails)
{
    CSettingsFile unopened;
    CEffectLists lists;
    // The write fails on the unopened file, yet the record is still added to the in-memory list
    // and can be found by its cloud id.
    EXPECT_FALSE(lists.AddDownloaded(unopened, "DownloadEffect", Named("rain", 11)));
    EXPECT_NE(lists.FindDownloaded(11), nullptr);
}

} // namespace
} // namespace vy::test
