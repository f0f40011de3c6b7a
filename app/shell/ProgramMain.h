#pragma once

#include <string>

namespace vy {

constexpr const char* kSingleInstanceName = "{1F6B3D82-C4A9-4E57-9D20-6E8B15A4C3F7}";
constexpr const char* kProgramVersion = "1.0.0";

// Makes sure the user data folder holds what the program needs, laying it
// out from the installed product data on a first start. On failure `message`
// says what is missing and where the product data was looked for.
bool PrepareUserData(const std::string& userDataFolder, std::string& message);

// The whole program: options, single instance, host, message loop. The
// process's exit code.
int ProgramMain(int argc, char** argv);

} // namespace vy
