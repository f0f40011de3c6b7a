#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vy {

// Removes from `folder` what this program's own replacing writes leave
// behind when they are stopped half-way (a kill, a power cut):
//   "<name>.XXXXXX"        a settings file's rewrite,
//   ".<name>.XXXXXX"       a copy replacing a file,
//   ".<name>.part-XXXXXX"  a download,
// where XXXXXX are six letters or digits and <name> is one of `names` or a
// file present beside it. Only regular files of this user, unchanged for at
// least `minAge` (another of our processes may be writing one right now).
// Returns how many were removed.
size_t RemoveStaleTempFiles(
    const std::string& folder, const std::vector<std::string>& names, std::chrono::seconds minAge);

} // namespace vy
