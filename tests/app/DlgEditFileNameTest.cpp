/*
 * Checks the file-name dialog's static text helpers and the effect page's code-to-message table
 * directly, without starting the program.
 */
#include "app/effect/DlgEditFileName.h"
#include "app/effect/EffectUIHandler.h"

#include <gtest/gtest.h>

namespace vy::test {
namespace {

TEST(DlgEditFileName, OffersThePartBeforeAHyphenAndKeepsSevenCharacters)
{
    // Each case pairs an initial name with what OfferedText should return: the part before the
    // first hyphen, or the whole text when the hyphen leads or is missing.
    struct Case {
        const char* initial;
        const char* offered;
    } offers[]
        = { { "鼓声-2024", "鼓声" }, { "-开头", "-开头" }, { "无连字符", "无连字符" }, { "a-b-c", "a" }, { "", "" } };
    for (const Case& c : offers)
        EXPECT_EQ(CDlgEditFileName::OfferedText(c.initial), c.offered) << c.initial;
    EXPECT_EQ(CDlgEditFileName::KeptName("一二三四五六七八九十"), "一二三四五六七");
    EXPECT_EQ(CDlgEditFileName::KeptName("abc"), "abc");
    EXPECT_EQ(CDlgEditFileName::KeptName("😀😀😀😀😀😀😀😀"), "😀😀😀😀😀😀😀"); // pairs count once
}

TEST(EffectMessages, CodesGiveTheirTexts)
{
    EXPECT_EQ(CEffectUIHandler::MessageText(4), "您尚未保存音效！");
    EXPECT_EQ(CEffectUIHandler::MessageText(15), "此热键已经被占用，设置热键失败！");
    EXPECT_EQ(CEffectUIHandler::MessageText(10), "");
}

} // namespace
} // namespace vy::test
