#pragma once

// px40ctl run as a process by the tool tests.
#include "tests/support/ProgramRun.h"

#include <string>
#include <vector>

namespace vy::test {

// Runs the built px40ctl with `arguments`; `environment` entries are added.
SProgramRun Px40ctl(std::vector<std::string> arguments, const std::vector<std::string>& environment = {});

// The product definitions in the source tree (--data).
std::string DefinitionsFolder();

} // namespace vy::test
