#include "CloudServiceProcess.h"

#include "cloud/LibCurlHelper.h"
#include "tests/support/TempDir.h"

#include <json/reader.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passes the test's own environment to the child unchanged.
extern char** environ;

namespace vy::test {
namespace {

// Reads the first line the child prints, waiting at most `timeoutMs`.
std::string ReadFirstLine(int fd, int timeoutMs)
{
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Reads until a newline has arrived; the result may hold more than the first line, or only
    // part of it if the deadline, an error or the end of output comes first.
    while (line.find('\n') == std::string::npos) {
        // The remaining time is worked out again on each pass, so several partial reads share one
        // timeout.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[256];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<size_t>(got));
    }
    return line;
}

} // namespace

CCloudServiceProcess::CCloudServiceProcess(const std::string& content, const std::vector<std::string>& faults)
{
    std::vector<std::string> args { VY_CLOUD_SERVICE, "--port", "0", "--content", content, "--exit-with-parent" };
    args.insert(args.end(), faults.begin(), faults.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Both pipe ends are close-on-exec, and the dup2 below gives the child a standard output
    // without that flag, so only the write end reaches the service; if the pipe cannot be made,
    // pid and port stay -1 and Running is false.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    // The parent closes its write end right after spawning, so when the child exits, reading sees
    // the end of output rather than waiting out the 10 s timeout.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return;
    }
    // The pid is recorded before reading, so Kill still ends a child that never prints its port.
    m_pid = pid;
    std::string line = ReadFirstLine(pipeFds[0], 10000);
    ::close(pipeFds[0]);
    size_t at = line.find("127.0.0.1:");
    if (at != std::string::npos)
        m_port = std::atoi(line.c_str() + at + 10);
}

CCloudServiceProcess::~CCloudServiceProcess()
{
    Kill();
}

void CCloudServiceProcess::Kill()
{
    // m_pid is reset after reaping, so a later Kill or the destructor does nothing more.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Waits for the child to exit, retrying when a signal interrupts waitpid, so the ended
        // child is always reaped.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
    }
}

Json::Value CCloudServiceProcess::RequestLog() const
{
    CTempDir dir;
    std::string file = dir.File("log.json");
    Json::Value log(Json::arrayValue);
    // Returns an empty array when the log cannot be fetched; a failure to parse is not reported to
    // the caller.
    if (!CLibCurlHelper::HttpGetFile(file, CLibCurlHelper::NewHandle(), ServerUrl() + "/_log"))
        return log;
    std::string text = ReadFileBytes(file);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &log, nullptr);
    return log;
}

int CCloudServiceProcess::RequestsMentioning(const std::string& what) const
{
    int count = 0;
    // Each entry is searched as styled JSON text, so field names can match as well as values.
    for (const Json::Value& entry : RequestLog())
        if (entry.toStyledString().find(what) != std::string::npos)
            ++count;
    return count;
}

void WriteContentFile(const std::string& contentFolder, const std::string& relativePath, const std::string& text)
{
    std::filesystem::path path = std::filesystem::path(contentFolder) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path.string(), text);
}

void WriteHugeCatalogue(const std::string& contentFolder, int categories, int sounds)
{
    std::string list = "[";
    // Category c + 1 goes into sound-categories.json and its sounds into sounds/<c + 1>.json; with
    // c = 2 and n = 5, the sound has id 20005 in sounds/3.json.
    for (int c = 0; c < categories; ++c) {
        list += (c > 0 ? "," : "") + std::string("{\"id\": ") + std::to_string(c + 1) + ", \"categoryName\": \"类别"
            + std::to_string(c + 1) + "\"}";
        std::string items = "[";
        for (int n = 1; n <= sounds; ++n)
            items += (n > 1 ? "," : "") + std::string("{\"id\": ") + std::to_string(c * 10000 + n) + ", \"name\": \"音"
                + std::to_string(n) + "\", \"url\": \"{server}/files/sounds/x.mp3\"}";
        WriteContentFile(contentFolder, "sounds/" + std::to_string(c + 1) + ".json", items + "]");
    }
    WriteContentFile(contentFolder, "sound-categories.json", list + "]");
}

std::string SampleContent()
{
    return SourceDir() + "/data/cloud-sample";
}

} // namespace vy::test
