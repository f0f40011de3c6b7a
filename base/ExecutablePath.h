#pragma once

#include <string>

namespace vy {

// The running program's file and its folder, empty when the system does not
// say. After a package upgrade replaced the file, the system names the old one
// with " (deleted)" appended: the name without it is where the program is now.
std::string ExecutablePath();
std::string ExecutableFolder();

} // namespace vy
