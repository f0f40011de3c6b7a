#pragma once

#include <string>

namespace vy {

// Opens a file or folder with the desktop's default application (never
// through a shell). False when it does not exist or nothing can open it.
bool OpenDocument(const std::string& path);

} // namespace vy
