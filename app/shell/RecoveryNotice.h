#pragma once

#include "base/ProfileRecovery.h"

#include <string>

namespace vy {

// The line telling the user what became of a damaged file found at start,
// in the user's language; empty when nothing was set aside.
std::string RecoveryNotice(const std::string& path, const SProfileRecovery& recovery);

} // namespace vy
