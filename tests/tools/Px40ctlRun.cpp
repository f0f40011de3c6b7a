/*
 * Helpers that run the built px40ctl as a child process and locate the product definitions folder
 * inside the source tree.
 */
#include "Px40ctlRun.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace vy::test {

SProgramRun Px40ctl(std::vector<std::string> arguments, const std::vector<std::string>& environment)
{
    // The program path goes first, so the caller's arguments follow it as argv[1] onward.
    arguments.insert(arguments.begin(), BuiltProgram("tools/px40ctl/px40ctl"));
    return RunProgram(arguments, environment);
}

std::string DefinitionsFolder()
{
    return SourceDir() + "/data/archive/DATA";
}

} // namespace vy::test
