// Request/reply exchanges per second through the device manager, against an
// emulated card with no reply latency, over the real socket transport.
//
// "switches_per_exchange" counts the voluntary context switches of every
// thread of the process (the sender, the receive thread and the in-process
// emulator) per exchange: each is a thread that went to sleep waiting for the
// next step of the exchange, so it shows where the time goes.
#include "device/Packet.h"
#include "tests/support/EmulatorHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Voluntary context switches of every thread of this process so far.
int64_t VoluntarySwitches()
{
    int64_t total = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    ::closedir(tasks);
    return total;
}

void BM_SendAndReceive(benchmark::State& state)
{
    vy::test::CEmulatorHarness harness;
    if (!harness.Connect()) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    vy::PacketBuffer request {}, reply {};
    int64_t failures = 0;
    const int64_t switchesBefore = VoluntarySwitches();
    for (auto _ : state) {
        request.fill(0);
        request[0] = 0x94;
        if (!harness.Manager().SendAndReceive(request.data(), reply.data(), 1, 1000))
            ++failures;
        benchmark::DoNotOptimize(reply);
    }
    const int64_t switches = VoluntarySwitches() - switchesBefore;
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["switches_per_exchange"]
        = static_cast<double>(switches) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_SendAndReceive)->UseRealTime()->MinTime(2.0);

// Several sender threads share the one link, as the UI, heartbeat and
// transfer threads do; the send lock serialises them.
void BM_SendAndReceiveThreads(benchmark::State& state)
{
    static vy::test::CEmulatorHarness* harness = nullptr;
    if (state.thread_index() == 0) {
        harness = new vy::test::CEmulatorHarness();
        if (!harness->Connect())
            state.SkipWithError("cannot connect to the emulator");
    }
    vy::PacketBuffer request {}, reply {};
    for (auto _ : state) {
        request.fill(0);
        request[0] = 0x92;
        harness->Manager().SendAndReceive(request.data(), reply.data(), 1, 1000);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete harness;
        harness = nullptr;
    }
}
BENCHMARK(BM_SendAndReceiveThreads)->Threads(3)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
