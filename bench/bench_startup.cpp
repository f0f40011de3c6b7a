// vyaudio's start-up, the real executable on the offscreen platform with a
// discoverable emulated card: from the process start to the main window shown
// (connected), the resident memory then, and the processor time the idle
// connected program takes (heartbeat only).
#include "emu/EmuServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppHarness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A fresh profile laid out, an emulator in its emulator folder, and the
// environment the program is started with.
class StartupScene {
public:
    // Lays out the profile and environment before any child is started, so every run of both
    // benchmarks sees the same temporary profile.
    StartupScene()
    {
        const std::string root = m_dir.Path();
        std::filesystem::create_directories(root + "/emu");
        std::filesystem::create_directories(root + "/run");
        // Owner-only access, as the XDG base directory rules require of XDG_RUNTIME_DIR.
        std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
        // setenv changes this process's environment, which child processes inherit unless they are
        // given another one.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        setenv("PX40_EMU_DIR", (root + "/emu").c_str(), 1);
        // The emulator lives under the folder that PX40_EMU_DIR names.
        m_emulator.Start(root + "/emu/card0");
    }
    // Each run gets its own log, so WaitForLine cannot match a line left by an earlier run; run 2
    // writes run2.log.
    std::string Log(int run) const { return m_dir.File("run" + std::to_string(run) + ".log"); }

private:
    vy::test::CTempDir m_dir;
    vy::emu::CEmuServer m_emulator;
};

// Polls by rereading the whole file every 1 ms until `text` appears, returning false once
// timeoutMs has passed. A file the child has not created yet reads as empty, so waiting can start
// at once.
bool WaitForLine(const std::string& file, const std::string& text, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        std::ifstream in(file);
        std::stringstream content;
        content << in.rdbuf();
        if (content.str().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Reads the VmRSS value, in kB, from /proc/<pid>/status; strtol skips the spaces after the
// 6-character label. Returns 0 when the process or the line is gone.
long ResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// utime + stime in clock ticks.
long long CpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in field 2 sits in parentheses and may hold spaces or ')', so the fields
    // are split after the last ')'. The +2 skips it and the space after it, which leaves field 3
    // first; that is why i starts at 3.
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Fields 14 and 15 are utime and stime in proc(5) numbering, and the loop stops after stime.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        if (i == 15) {
            stime = std::atoll(field.c_str());
            break;
        }
    }
    return utime + stime;
}

// The log line the program writes once it is connected; both benchmarks wait for it.
const char* const kShown = "main window shown (device connected)";

void BM_StartToMainWindowShown(benchmark::State& state)
{
    StartupScene scene;
    const std::string program = vy::test::BuiltProgram("app/vyaudio");
    int run = 0;
    long rssKb = 0;
    for (auto _ : state) {
        const std::string log = scene.Log(run++);
        // The clock starts before the spawn, so process creation counts toward the time.
        const auto start = Clock::now();
        vy::test::CChildProcess child({ program }, log);
        if (!WaitForLine(log, kShown, 30000)) {
            state.SkipWithError("the main window was not shown connected");
            break;
        }
        // With manual time only spawn-to-line counts, not stopping the child; rss_MB reports the
        // last run's sample.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        rssKb = ResidentKb(child.Pid());
        child.Stop(SIGTERM);
    }
    state.counters["rss_MB"] = static_cast<double>(rssKb) / 1024.0;
}
BENCHMARK(BM_StartToMainWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Processor time of the connected, idle program over 30 s, in percent of one core.
void BM_IdleCpuConnected(benchmark::State& state)
{
    StartupScene scene;
    const std::string program = vy::test::BuiltProgram("app/vyaudio");
    double percent = 0;
    for (auto _ : state) {
        // A single iteration, so reusing run0.log meets no earlier run's line.
        vy::test::CChildProcess child({ program }, scene.Log(0));
        if (!WaitForLine(scene.Log(0), kShown, 30000)) {
            state.SkipWithError("the main window was not shown connected");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2)); // start-up settles
        const long long before = CpuTicks(child.Pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        const long long used = CpuTicks(child.Pid()) - before;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Ticks divided by the clock rate give CPU seconds; divided by the wall seconds and times
        // 100, percent of one core. For example, 30 ticks at 100 ticks/s over 30 s gives 1%.
        percent = 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
        child.Stop(SIGTERM);
    }
    state.counters["idle_cpu_percent"] = percent;
}
BENCHMARK(BM_IdleCpuConnected)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
