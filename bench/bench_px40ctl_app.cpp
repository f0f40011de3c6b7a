// Time from the start of a px40ctl command to the card's taking the value it
// sets: `px40ctl app set` through the running program on a private session
// bus, beside `px40ctl device set --direct` with the program stopped. The
// program runs in this process (its event loop turns while the command
// runs); the card is an emulator over its real socket. Each set follows a
// quiet 250 ms, so the send throttle (200 ms window) writes it at once.
// Counters: p50_ms, p99_ms, max_ms, and load1, the machine's load average
// (/proc/loadavg) when the run ended: the command's start dominates, and it
// slows with the load.
#include "app/shell/CommonApp.h"
#include "bench/QtBenchmarkMain.h"
#include "emu/EmuServer.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/platform/PrivateBus.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/app/AppHarness.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReverbLevel = 5; // not covered by the effect 唱歌
constexpr int kIterations = 500;

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

// Turns the event loop for `ms` milliseconds.
void Pump(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Runs `argv` and turns the event loop until the card holds `value` in the
// reverb level and the command has ended: the milliseconds from the start to
// the card's value, or a negative number when it failed.
double TimeToCard(vy::emu::CEmuServer& card, const std::vector<std::string>& argv, int value)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    double elapsed = -1;
    int status = 0;
    bool ended = false;
    const auto deadline = start + std::chrono::seconds(20);
    while (Clock::now() < deadline && (elapsed < 0 || !ended)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (elapsed < 0
            && card.WithState([](const vy::emu::SEmuState& s) { return s.params[kReverbLevel].Value(); }) == value)
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!ended)
            ended = waitpid(pid, &status, WNOHANG) == pid;
        if (elapsed < 0 || !ended)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

void Report(benchmark::State& state, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    auto percentile
        = [&](double p) { return samples[static_cast<size_t>(p * static_cast<double>(samples.size() - 1))]; };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = samples.back();
    state.counters["load1"] = LoadAverage();
}

// Sets the reverb level `kIterations` times with the command `Make(value)`
// makes; false after reporting a failed run.
template <class Make> bool Measure(benchmark::State& state, vy::emu::CEmuServer& card, Make make)
{
    std::vector<double> samples;
    int value = 40;
    for (auto _ : state) {
        value = value == 40 ? 41 : 40;
        Pump(250);
        const double ms = TimeToCard(card, make(value), value);
        if (ms < 0) {
            state.SkipWithError("the command failed or the card never took the value");
            return false;
        }
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    Report(state, samples);
    return true;
}

void BM_AppSet(benchmark::State& state)
{
    vy::test::CPrivateBus bus;
    vy::test::CScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    vy::test::CAppHarness app;
    vy::emu::CEmuServer& card = app.StartEmulator();
    if (bus.Address().empty() || app.Start() != 0
        || !vy::test::CAppHarness::WaitFor([&] { return app.Client()->GetWorkSpace()->IsDeviceReady(); })) {
        state.SkipWithError("the program did not start");
        return;
    }
    const std::string px40ctl = vy::test::BuiltProgram("tools/px40ctl/px40ctl");
    Pump(500);
    if (TimeToCard(card, { px40ctl, "app", "effect", "唱歌" },
            card.WithState([](const vy::emu::SEmuState& s) { return s.params[kReverbLevel].Value(); }))
        < 0) {
        state.SkipWithError("px40ctl app effect failed");
        return;
    }
    Measure(state, card, [&](int value) {
        return std::vector<std::string> { px40ctl, "app", "set", "混响音量", std::to_string(value) };
    });
}
BENCHMARK(BM_AppSet)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DeviceSetDirect(benchmark::State& state)
{
    vy::test::CPrivateBus bus; // the program is not on it
    vy::test::CScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    vy::test::CAppHarness app;
    vy::emu::CEmuServer& card = app.StartEmulator();
    const std::string archive = app.UserDataFolder() + "/data/res/layout";
    if (!std::filesystem::exists(archive)) {
        state.SkipWithError("no UI archive laid out");
        return;
    }
    const std::string px40ctl = vy::test::BuiltProgram("tools/px40ctl/px40ctl");
    const std::string device = "emu:" + card.SocketPath();
    Measure(state, card, [&](int value) {
        return std::vector<std::string> { px40ctl, "device", "set", "--direct", "--device", device, "--archive",
            archive, std::to_string(kReverbLevel) + "=" + std::to_string(value) };
    });
}
BENCHMARK(BM_DeviceSetDirect)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vy::bench::RunQtBenchmarks(argc, argv);
}
