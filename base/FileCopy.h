#pragma once

#include <string>

namespace vy {

// Copies `from` to `to`, replacing `to` only once the whole copy is on disk:
// the bytes go to a temporary file beside the target, which is then renamed
// over it. A failed copy leaves an existing target as it was. A new target
// gets the usual mode for the user's umask; a replaced one keeps its mode.
// `error` (when given) says why it failed.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string* error = nullptr);

} // namespace vy
