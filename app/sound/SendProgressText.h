#pragma once

#include <cstdint>
#include <string>

namespace vy {

// What the send dialog shows beside its bar: the share sent, and once some
// of it has gone, the time the rest will take at the pace so far:
// "45%  剩余约 3 秒". Only the share before the first bytes or at the end.
std::string SendProgressText(uint64_t sent, uint64_t total, uint64_t elapsedMs);

} // namespace vy
