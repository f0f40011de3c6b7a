// The effect hotkeys on their own: the map, its section of a real settings
// file and the registration.
#include "protocol/EffectHotkeys.h"
#include "base/HotkeyRegistrar.h"
#include "protocol/SettingsFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vy::test {
namespace {

class CRecordingRegistrar : public IHotkeyRegistrar {
public:
    bool RegisterHotkey(int id, uint32_t hotkey) override
    {
        held[id] = hotkey;
        return true;
    }
    void UnregisterHotkey(int id) override { held.erase(id); }
    std::map<int, uint32_t> held;
};

class EffectHotkeysTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_settings.Open(m_dir.File("data.db"))); }

    CTempDir m_dir;
    CSettingsFile m_settings;
};

TEST(EffectHotkeys, SetClearAndUse)
{
    struct SStep {
        int32_t index;
        uint32_t hotkey; // 0 clears
        std::map<int32_t, uint32_t> after;
    };
    const std::vector<SStep> steps = {
        { 3, 0x20041, { { 3, 0x20041 } } }, { 20, 0x20042, { { 3, 0x20041 }, { 20, 0x20042 } } },
        { 3, 0x20043, { { 3, 0x20043 }, { 20, 0x20042 } } }, // replaced
        { 20, 0, { { 3, 0x20043 } } }, // cleared: no index keeps a 0
        { 7, 0, { { 3, 0x20043 } } }, // clearing what has none
    };
    CEffectHotkeys hotkeys;
    for (const SStep& step : steps) {
        hotkeys.Set(step.index, step.hotkey);
        EXPECT_EQ(hotkeys.All(), step.after) << "after setting index " << step.index;
    }
    EXPECT_TRUE(hotkeys.IsUsed(0x20043));
    EXPECT_FALSE(hotkeys.IsUsed(0x20041)); // replaced
    EXPECT_FALSE(hotkeys.IsUsed(0)); // "none" is never in use
}

// Saving replaces the whole section: a hotkey cleared since the last save is
// gone from the file, and a fresh map loads exactly what was saved.
TEST_F(EffectHotkeysTest, SaveReplacesTheSectionAndLoadsBack)
{
    CEffectHotkeys hotkeys;
    hotkeys.Set(3, 0x20041);
    hotkeys.Set(20, 0x20042);
    ASSERT_TRUE(hotkeys.Save(m_settings));
    hotkeys.Set(20, 0);
    ASSERT_TRUE(hotkeys.Save(m_settings));

    EXPECT_EQ(m_settings.GetInt(settings::kEffectHotKey, settings::kCount, -1), 1);
    CEffectHotkeys loaded;
    EXPECT_EQ(loaded.Load(m_settings, 3), 0x20041u);
    EXPECT_EQ(loaded.Load(m_settings, 20), 0u);
    EXPECT_EQ(loaded.Load(m_settings, 4), 0u);
    EXPECT_EQ(loaded.All(), hotkeys.All());
}

TEST(EffectHotkeys, SaveWithoutAFileFails)
{
    CSettingsFile unopened;
    CEffectHotkeys hotkeys;
    hotkeys.Set(1, 0x20041);
    EXPECT_FALSE(hotkeys.Save(unopened));
}

TEST(EffectHotkeys, RegistrationFollowsTheMap)
{
    CEffectHotkeys hotkeys;
    hotkeys.Set(3, 0x20041);
    hotkeys.Set(20, 0x20042);
    CRecordingRegistrar registrar;
    hotkeys.Register(&registrar);
    EXPECT_EQ(registrar.held, (std::map<int, uint32_t> { { 3, 0x20041 }, { 20, 0x20042 } }));
    hotkeys.Unregister(&registrar);
    EXPECT_TRUE(registrar.held.empty());
    // Without a registrar (the command-line tool) nothing is registered.
    hotkeys.Register(nullptr);
    hotkeys.Unregister(nullptr);
}

} // namespace
} // namespace vy::test
