#pragma once

#include <string>
#include <vector>

namespace vy::test {

// What a program run to its end left: its exit code (-1 when it did not exit
// normally) and everything it wrote to standard output and standard error.
struct SProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) with the arguments and waits for its end; standard
// input is /dev/null. `environment` entries ("NAME=value") are added to the
// test's own environment.
SProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

} // namespace vy::test
