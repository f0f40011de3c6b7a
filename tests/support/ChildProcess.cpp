/*
 * Starts a helper program as a child with posix_spawn, sends its standard output and error to one
 * file or /dev/null, and keeps its pid. The test can then wait for the child with a timeout, or
 * signal it and reap it. The destructor calls Stop, so a running child is signalled and reaped
 * when the object goes. BuiltProgram builds a program path under the build folder.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vy::test {

CChildProcess::CChildProcess(const std::vector<std::string>& argv, const std::string& outputFile)
{
    if (argv.empty())
        return;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* output = outputFile.empty() ? "/dev/null" : outputFile.c_str();
    // Opens descriptor 1 on the file, truncating it, and duplicates it onto 2, so both streams
    // land in one file.
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path; m_pid changes only when the
    // spawn succeeds.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

CChildProcess::~CChildProcess()
{
    Stop();
}

int CChildProcess::Stop(int signal)
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, signal);
    int status = 0;
    // Retries on EINTR so the child is always reaped before m_pid is cleared.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = -1;
    return status;
}

bool CChildProcess::WaitForExit(int timeoutMs, int& status)
{
    if (m_pid <= 0)
        return false;
    // Polls every 5 ms; with timeoutMs 12 it checks at 0, 5, 10 and 15 ms, then gives up.
    for (int waited = 0;; waited += 5) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            return true;
        }
        if (done < 0 && errno != EINTR)
            return false;
        if (waited >= timeoutMs)
            return false;
        ::usleep(5000);
    }
}

std::string BuiltProgram(const std::string& relativePath)
{
    // Uses the environment variable first, then the compile-time macro when the variable is unset
    // or empty, then the current folder.
    const char* dir = std::getenv("VY_BINARY_DIR");
#ifdef VY_BINARY_DIR
    if (!dir || !*dir)
        dir = VY_BINARY_DIR;
#endif
    return std::string(dir ? dir : ".") + "/" + relativePath;
}

} // namespace vy::test
