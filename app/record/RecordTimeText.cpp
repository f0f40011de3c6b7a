/*
 * Turns a count of seconds into the record page's hh:mm:ss text, either as one string or as three
 * parts, each with its own colour.
 */
#include "app/record/RecordTimeText.h"

#include <cstdio>

namespace vy {

namespace {

RecordTimePart Part(uint32_t value, const char* format)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    // The colour follows the part's own value: 65 s gives a dim "00:", an accent "01:" and an
    // accent "05".
    return { text, value != 0 ? kRecordTimeAccent : kRecordTimeDim };
}

} // namespace

std::string FormatPlayTime(uint32_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    return text;
}

RecordTimeParts SplitRecordTime(uint32_t seconds)
{
    return { Part(seconds / 3600, "%02u:"), Part((seconds % 3600) / 60, "%02u:"), Part(seconds % 60, "%02u") };
}

} // namespace vy
