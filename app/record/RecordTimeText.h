#pragma once

#include <cstdint>
#include <string>

namespace vy {

// Every time shown on the record page: "%02u:%02u:%02u".
std::string FormatPlayTime(uint32_t seconds);

// One of the three parts of the record time display: its text and colour
// (the accent when its own value is non-zero, dim grey when it is zero).
struct RecordTimePart {
    std::string text;
    std::string color;
};
struct RecordTimeParts {
    RecordTimePart hours; // "%02u:"
    RecordTimePart minutes; // "%02u:"
    RecordTimePart seconds; // "%02u"
};
RecordTimeParts SplitRecordTime(uint32_t seconds);

constexpr const char* kRecordTimeAccent = "#64E7DD";
constexpr const char* kRecordTimeDim = "#757575";

} // namespace vy
