#pragma once

#include <cstdint>
#include <string>

namespace vy {

// "mm:ss" of a number of seconds (minutes may pass 99).
std::string SoundTimeText(uint32_t totalSeconds);
// Elapsed time as the play display shows it: "mm:ss" when the hours are 0,
// "hh:mm:ss" for 1 to 499 hours; empty from 500 hours on (the display keeps
// what it shows).
std::string SoundElapsedText(uint32_t hours, uint32_t minutes, uint32_t seconds);
// The total length: "hh:mm:ss" with hours, "mm:ss" without, "00:01" for a
// sound shorter than a second.
std::string SoundTotalText(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t totalSeconds);

} // namespace vy
