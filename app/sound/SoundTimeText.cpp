/*
 * Formats sound times as zero-padded clock text for the play display. A count of seconds becomes
 * minutes and seconds, and split elapsed or total times get an hours field only when hours are
 * present.
 */
#include "app/sound/SoundTimeText.h"

#include <cstdio>

namespace vy {
namespace {

std::string Clock(uint32_t a, uint32_t b)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u", a, b);
    return text;
}

std::string Clock(uint32_t a, uint32_t b, uint32_t c)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", a, b, c);
    return text;
}

} // namespace

std::string SoundTimeText(uint32_t totalSeconds)
{
    return Clock(totalSeconds / 60, totalSeconds % 60);
}

std::string SoundElapsedText(uint32_t hours, uint32_t minutes, uint32_t seconds)
{
    if (hours == 0)
        return Clock(minutes, seconds);
    if (hours < 500)
        return Clock(hours, minutes, seconds);
    return {};
}

std::string SoundTotalText(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t totalSeconds)
{
    // A total under one second shows as one second rather than as zero.
    if (totalSeconds == 0)
        return "00:01";
    return hours ? Clock(hours, minutes, seconds) : Clock(minutes, seconds);
}

} // namespace vy
