#include "app/sound/SendProgressText.h"

#include <gtest/gtest.h>

namespace vy::test {
namespace {

TEST(SendProgressText, ShareAndTimeLeftAtThePaceSoFar)
{
    struct Case {
        uint64_t sent;
        uint64_t total;
        uint64_t elapsedMs;
        const char* text;
    };
    const Case cases[] = {
        { 0, 1000, 0, "0%" }, // nothing sent yet: no pace to go by
        { 250, 1000, 1000, "25%  剩余约 3 秒" }, { 500, 1000, 1500, "50%  剩余约 2 秒" }, // 1.5 s left rounds up
        { 999, 1000, 100, "99%  剩余约 1 秒" }, // never "0 s" before the end
        { 1000, 1000, 4000, "100%" }, { 1200, 1000, 4000, "100%" }, // a count past the end is the end
        { 5, 0, 10, "" }, // no size known yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendProgressText(c.sent, c.total, c.elapsedMs), c.text) << c.sent << "/" << c.total;
}

} // namespace
} // namespace vy::test
