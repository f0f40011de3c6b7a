/*
 * Runs a program to its end with standard input from /dev/null. Its output and error go to files
 * in a temporary folder, which are read back into the result before the folder is removed. The
 * child gets the test's environment, with the caller's entries replacing same-named ones.
 */
#include "tests/support/ProgramRun.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vy::test {

SProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    SProgramRun run;
    // An empty argv leaves the default result: exit code -1 and no output.
    if (argv.empty())
        return run;
    CTempDir dir;
    const std::string outPath = dir.File("out");
    const std::string errPath = dir.File("err");

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    for (const std::string& e : environment) {
        // The name keeps its '=', so "LANG=C" removes only entries beginning with "LANG=", not
        // "LANGUAGE=...".
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(envText, [&](const std::string& have) { return have.rfind(name, 0) == 0; });
        envText.push_back(e);
    }
    std::vector<char*> env;
    for (const std::string& e : envText)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // argv[0] is used as a path; posix_spawn does not search PATH.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    // The wait is retried whenever a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

} // namespace vy::test
