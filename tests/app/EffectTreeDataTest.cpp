// The effect tree's nodes: items keyed by their path, groups by name.
#include "app/effect/EffectPrj.h"
#include "app/effect/TreeData.h"

#include <gtest/gtest.h>

namespace vy::test {
namespace {

TEST(EffectTreeData, AnItemIsAddedOncePerPathWhateverItsCase)
{
    CTreeData root;
    CTreeData* group = root.AddGroup("默认列表");
    CTreeData* first = group->AddChild(EffectPrj("甲", "effects/A.eff", 6));
    EXPECT_EQ(group->AddChild(EffectPrj("乙", "EFFECTS/a.EFF", 6)), first);
    CTreeData* second = group->AddChild(EffectPrj("丙", "effects/b.eff", 6));
    ASSERT_EQ(group->Children().size(), 2u);
    EXPECT_EQ(first->GetName(), "甲");
    EXPECT_EQ(first->NextSibling(), second);
    EXPECT_EQ(second->NextSibling(), nullptr);
    EXPECT_EQ(second->Parent(), group);
    // A group has a name but no path; an item's path stands for it.
    EXPECT_EQ(group->GetPath(), "");
    EXPECT_EQ(group->PathOrName(), "默认列表");
    EXPECT_EQ(second->PathOrName(), "effects/b.eff");
    EXPECT_EQ(group->Collapse(), 1);
}

TEST(EffectTreeData, AnItemsPathReadsAsItsPosition)
{
    const struct {
        const char* path;
        int32_t index;
    } cases[] = { { "0", 0 }, { "12", 12 }, { "", -1 }, { "-1", -1 }, { "3a", -1 }, { "effects/a.eff", -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(EffectPrj("x", c.path, 6).Index(), c.index) << c.path;
}

} // namespace
} // namespace vy::test
