/*
 * Checks the two formatters of a recorded length in seconds: FormatPlayTime gives zero-padded
 * hours, minutes and seconds joined by colons, and SplitRecordTime gives the same three parts
 * separately, each with its own colour.
 */
#include "app/record/RecordTimeText.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

TEST(RecordTimeTextTest, PlayTimeIsHoursMinutesSeconds)
{
    struct Case {
        uint32_t seconds;
        const char* text;
    } cases[] = { { 0, "00:00:00" }, { 75, "00:01:15" }, { 3600, "01:00:00" }, { 362439, "100:40:39" } };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPlayTime(c.seconds), c.text) << c.seconds;
}

TEST(RecordTimeTextTest, EachPartIsAccentedOnlyWhenItsOwnValueIsNonZero)
{
    RecordTimeParts fresh = SplitRecordTime(0);
    EXPECT_EQ(fresh.hours.text, "00:");
    EXPECT_EQ(fresh.minutes.text, "00:");
    EXPECT_EQ(fresh.seconds.text, "00");
    for (const RecordTimePart* part : { &fresh.hours, &fresh.minutes, &fresh.seconds })
        EXPECT_EQ(part->color, kRecordTimeDim);

    RecordTimeParts length = SplitRecordTime(75);
    EXPECT_EQ(length.hours.text, "00:");
    EXPECT_EQ(length.hours.color, kRecordTimeDim);
    EXPECT_EQ(length.minutes.text, "01:");
    EXPECT_EQ(length.minutes.color, kRecordTimeAccent);
    EXPECT_EQ(length.seconds.text, "15");
    EXPECT_EQ(length.seconds.color, kRecordTimeAccent);

    // 3600 s accents only the hours, so a part's colour follows its own value, not whether a
    // larger part is non-zero.
    RecordTimeParts hour = SplitRecordTime(3600);
    EXPECT_EQ(hour.hours.color, kRecordTimeAccent);
    EXPECT_EQ(hour.minutes.color, kRecordTimeDim);
    EXPECT_EQ(hour.seconds.color, kRecordTimeDim);
}

} // namespace
} // namespace vy
