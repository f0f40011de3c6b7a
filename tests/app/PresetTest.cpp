// Presets of the workspace: built-in ones from the parameter document and
// custom ones kept in the settings file.
#include "app/effect/PresetNames.h"
#include "tests/protocol/WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace vy::test {
namespace {

using PresetTest = WorkspaceTest;

TEST_F(PresetTest, BuiltInPresetsOfEachGroupComeFirstThenEmptyCustomSlots)
{
    CTestWorkspace& ws = StartWorkspace(false);
    struct Case {
        int32_t group;
        size_t builtIn;
        const char* first;
    } cases[] = { { 1, 5, "人声增强" }, { 2, 4, "小房间" }, { 3, 4, "C大调" } };
    for (const Case& c : cases) {
        EXPECT_EQ(ws.BuiltInPresetCount(c.group), c.builtIn) << c.group;
        ASSERT_EQ(ws.Presets(c.group).size(), c.builtIn + 4) << c.group;
        EXPECT_EQ(PresetName(ws.Presets(c.group)[0]), c.first);
        EXPECT_EQ(ws.Presets(c.group)[0].count, static_cast<int32_t>(ws.GroupParams()[c.group].size()));
        EXPECT_EQ(ws.Presets(c.group)[c.builtIn].count, 0);
        EXPECT_EQ(PresetButtonText(ws.Presets(c.group)[c.builtIn], 0), "预设1");
    }
    EXPECT_TRUE(ws.Presets(0).empty());
    EXPECT_TRUE(ws.Presets(4).empty());
    // A custom slot that holds nothing applies nothing.
    EXPECT_FALSE(ws.ApplyPreset(1, 5));
}

TEST_F(PresetTest, ABuiltInPresetReachesTheCard)
{
    CTestWorkspace& ws = StartWorkspace();
    ClearPackets();
    ASSERT_TRUE(ws.ApplyPreset(2, 3)); // 教堂: switch, level, room, decay, pre-delay, type
    const std::map<int, int> items = Items(ParamPackets());
    EXPECT_EQ(items, (std::map<int, int> { { 4, 1 }, { 5, 55 }, { 6, 100 }, { 7, 45 }, { 8, 60 }, { 9, 0 } }));
    EXPECT_EQ(ws.GetValue(6), 100);
    EXPECT_EQ(m_binder->shown[1000 + 6], 100);
}

TEST_F(PresetTest, CustomPresetsAreKeptAcrossARestartAndBuiltInOnesCannotBeOverwritten)
{
    CTestWorkspace& ws = StartWorkspace(false);
    ws.SetParam(14, 20);
    ws.SetParam(23, 3);
    EXPECT_FALSE(ws.SaveCustomPreset("低音", 1, 0)); // built-in
    EXPECT_FALSE(ws.SaveCustomPreset("低音", 1, 9)); // past the last slot
    EXPECT_FALSE(ws.SaveCustomPreset("", 1, 6));
    EXPECT_FALSE(ws.SaveCustomPreset("x", 0, 0)); // the effect-number group keeps none
    ASSERT_TRUE(ws.SaveCustomPreset("我的均衡", 1, 6));
    ws.SetParam(25, 0);
    ASSERT_TRUE(ws.SaveCustomPreset("电音开", 3, 4)); // the switch is on in a preset

    CTestWorkspace& again = StartWorkspace(false);
    const SPreset* eq = again.GetPreset(6, 1);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(PresetName(*eq), "我的均衡");
    EXPECT_EQ(eq->values[0], 20);
    EXPECT_EQ(eq->values[9], 3);
    EXPECT_EQ(PresetName(again.Presets(1)[0]), "人声增强");
    const SPreset* electric = again.GetPreset(4, 3);
    ASSERT_NE(electric, nullptr);
    EXPECT_EQ(electric->values[0], 1);
    ASSERT_TRUE(again.ApplyPreset(1, 6));
    EXPECT_EQ(again.GetValue(14), 20);
    EXPECT_EQ(again.GetValue(23), 3);
}

} // namespace
} // namespace vy::test
