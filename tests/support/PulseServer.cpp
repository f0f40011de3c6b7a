/*
 * Runs a private PulseAudio server for tests and makes it the one PULSE_SERVER names. Start makes
 * a folder, and Launch writes a startup script there. Launch then runs the server under a shell
 * that kills it when the write end of a pipe held here closes, and deletes the folder. Launch
 * returns once the socket accepts a connection. Stop closes that pipe, reaps the shell and removes
 * what is left; Restart reuses the same folder path, so the socket address stays the same.
 * CPulseTestEnvironment does this once per test program, and CNullSink adds per-test outputs
 * through pactl.
 */
#include "tests/support/PulseServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vy::test {
namespace {

// A successful connect shows the server is listening; the socket is closed at once.
bool SocketAccepts(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string Tail(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the last 600 bytes of the log go into error texts, which keeps messages short.
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

} // namespace

CPulseServer::~CPulseServer()
{
    Stop();
}

bool CPulseServer::Start(std::string& error)
{
    // Starting a running server again does nothing and succeeds.
    if (IsRunning())
        return true;
    const char* base = std::getenv("TMPDIR");
    // A short path: unix socket paths are limited to about 100 bytes.
    std::string pattern = std::string(base && *base && std::strlen(base) < 60 ? base : "/tmp") + "/vypulse-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = std::string("cannot make a folder for the sound server: ") + std::strerror(errno);
        return false;
    }
    m_dir = pattern;
    return Launch(error);
}

bool CPulseServer::Restart(std::string& error)
{
    // Copied before Stop, which clears m_dir.
    const std::string dir = m_dir;
    Stop();
    if (dir.empty())
        return Start(error);
    // The same folder and socket, as a user's server comes back.
    if (::mkdir(dir.c_str(), 0700) != 0) {
        error = "cannot make " + dir + " again: " + std::strerror(errno);
        return false;
    }
    m_dir = dir;
    return Launch(error);
}

bool CPulseServer::Launch(std::string& error)
{
    // The socket lies in the server's own folder, at that folder plus "/native".
    m_socket = m_dir + "/native";
    const std::string script = m_dir + "/server.pa";
    const std::string log = m_dir + "/server.log";
    {
        std::ofstream out(script);
        out << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << m_socket << "\n"
            << "load-module module-null-sink sink_name=" << kSinkName
            << " sink_properties=device.description=" << kSinkDescription
            << "\n"
            // Keeps the null output rendering in short blocks from the start,
            // as a real card does (see scripts/test-services).
            << "suspend-sink " << kSinkName << " 1\n"
            << "load-module module-null-sink sink_name=vy_drain sink_properties=device.description=Test-drain\n"
            << "load-module module-loopback source=" << kSinkName << ".monitor sink=vy_drain latency_msec=20\n"
            << "suspend-sink " << kSinkName << " 0\n"
            << "load-module module-always-sink\n"
            << "set-default-sink " << kSinkName << "\n"
            << "set-default-source " << kSinkName << ".monitor\n";
    }

    std::vector<std::string> environment;
    // The server's home, runtime and config folders all become its own folder, and every PULSE_
    // variable of the test is dropped, so none of the user's session settings reach it.
    for (char** entry = environ; *entry; ++entry) {
        std::string item = *entry;
        if (item.rfind("HOME=", 0) == 0 || item.rfind("XDG_RUNTIME_DIR=", 0) == 0
            || item.rfind("XDG_CONFIG_HOME=", 0) == 0 || item.rfind("PULSE_", 0) == 0)
            continue;
        environment.push_back(item);
    }
    environment.push_back("HOME=" + m_dir);
    environment.push_back("XDG_RUNTIME_DIR=" + m_dir);
    environment.push_back("XDG_CONFIG_HOME=" + m_dir);
    std::vector<char*> envp;
    for (std::string& item : environment)
        envp.push_back(item.data());
    envp.push_back(nullptr);

    // Without shared memory, as scripts/test-services starts it: a server
    // under load can abort on its accounting of imported memory blocks.
    // The server runs under a small shell that ends it when our end of a
    // pipe closes: at Stop, or when this process dies without one, so no
    // server outlives its tests. The shell then removes the folder and ends.
    const std::string wrapper
        = "pulseaudio --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no --disable-shm=yes -n -F \"$1\" "
          "</dev/null >\"$2\" 2>&1 3<&- & pid=$!; (read -r _ <&3; kill $pid 2>/dev/null) & wait $pid; "
          "rm -rf \"$3\"";
    // "vy-pulse" becomes $0 of the script, so the script, log and folder are $1, $2 and $3.
    std::vector<std::string> args = { "sh", "-c", wrapper, "vy-pulse", script, log, m_dir };
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int lifeline[2];
    // Close-on-exec keeps the write end out of programs started later, which would otherwise hold
    // the pipe open. The spawn action below duplicates the read end onto descriptor 3 in the
    // shell, where dup2 clears that flag; the wrapper closes it again for pulseaudio itself.
    if (::pipe2(lifeline, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        Stop();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, lifeline[0], 3);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(lifeline[0]);
    if (spawned != 0) {
        ::close(lifeline[1]);
        error = std::string("cannot run the sound server: ") + std::strerror(spawned);
        Stop();
        return false;
    }
    m_pid = pid;
    m_lifeline = lifeline[1];

    // Polls every 5 ms for up to 10 s. An early end of the shell means the server failed, and an
    // accepting socket means it is ready.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // Already reaped, so Stop must not wait for it again.
            m_pid = -1;
            error = "pulseaudio ended at start (is it installed?): " + Tail(log);
            Stop();
            return false;
        }
        if (SocketAccepts(m_socket))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    error = "pulseaudio did not open its socket within 10 s: " + Tail(log);
    Stop();
    return false;
}

void CPulseServer::Stop()
{
    // Closing the only write end gives the shell's read an end of file, after which it kills the
    // server.
    if (m_lifeline >= 0) {
        ::close(m_lifeline); // the shell ends the server
        m_lifeline = -1;
    }
    if (m_pid > 0) {
        bool ended = false;
        // Up to 500 polls of 10 ms, about 5 s, for the shell to end by itself before it is killed.
        for (int i = 0; i < 500 && !ended; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                ended = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    if (!m_dir.empty()) {
        std::error_code ignored;
        // Errors are ignored because the shell may already have removed the folder.
        std::filesystem::remove_all(m_dir, ignored);
        m_dir.clear();
    }
}

void CPulseTestEnvironment::SetUp()
{
    // A server named from outside is used as it is, and no private one starts.
    const char* server = std::getenv("PULSE_SERVER");
    if (server && *server)
        return;
    std::string error;
    if (!m_server.Start(error)) {
        // Only the tests that need a server fail then, each saying why; and
        // none of them plays on the user's own sound server instead.
        std::fprintf(stderr, "no sound server for the tests: %s\n", error.c_str());
        m_env.emplace("PULSE_SERVER", "unix:/nonexistent/vy-test-no-server");
        return;
    }
    m_env.emplace("PULSE_SERVER", m_server.ServerString());
}

void CPulseTestEnvironment::TearDown()
{
    // The variable is restored before the server goes away.
    m_env.reset();
    m_server.Stop();
}

CNullSink::CNullSink(const std::string& tag)
{
    // Counts within this process; together with the process id, it keeps names apart across test
    // programs that share one server.
    static int counter = 0;
    const std::string unique = std::to_string(::getpid()) + "-" + std::to_string(++counter);
    m_name = "vytest_" + tag + "_" + unique;
    // Dashes are replaced in the name only. For example, tag "rec" in process 4242, first sink,
    // gives name "vytest_rec_4242_1" and description "PX40-rec-4242-1".
    std::replace(m_name.begin(), m_name.end(), '-', '_');
    m_description = "PX40-" + tag + "-" + unique;
    const std::string command = "pactl load-module module-null-sink sink_name=" + m_name
        + " sink_properties=device.description=" + m_description + " 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[64] = {};
        // pactl prints the new module's index; a failed run or a nonzero exit leaves m_module at
        // -1, which IsLoaded reports.
        if (std::fgets(line, sizeof line, pipe))
            m_module = std::atoi(line);
        if (::pclose(pipe) != 0)
            m_module = -1;
    }
}

CNullSink::~CNullSink()
{
    // Only a loaded module is unloaded, with pactl's errors sent to /dev/null.
    if (m_module >= 0)
        RunCommand("pactl unload-module " + std::to_string(m_module) + " 2>/dev/null");
}

int RunCommand(const std::string& command)
{
    int status = std::system(command.c_str());
    // The exit code when the shell exited normally, otherwise -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vy::test
