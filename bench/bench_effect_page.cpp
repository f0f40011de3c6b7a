// The effect page inside the program, against an emulated card over the real
// socket, offscreen:
//   BM_SliderToWrite: a slider event on the page until the card receives the
//     0x94 packet and logged it (the first change after a quiet period is
//     written at once).
//   BM_EqDragToRepaint: an equaliser band drag event until the graph has been
//     repainted (goal: 4 ms a frame).
// Counters: p50_us, p99_us and max_us over every iteration.
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "bench/QtBenchmarkMain.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/support/app/AppHarness.h"
#include "ui/controls/ControlEvents.h"
#include "ui/controls/VyEQ.h"
#include "ui/toolkit/SliderBar.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Report(benchmark::State& state, std::vector<double>& samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["max_us"] = samples.back();
}

// One running program for both benchmarks.
struct SProgram {
    vy::test::CAppHarness app;
    vy::emu::CEmuServer* card = nullptr;
    size_t Packets()
    {
        return card->WithState([](const vy::emu::SEmuState& s) { return s.paramPackets.size(); });
    }
    bool ok = false;
    SProgram()
    {
        card = &app.StartEmulator();
        ok = app.Start() == 0
            && vy::test::CAppHarness::WaitFor([this] { return app.Client()->GetWorkSpace()->IsDeviceReady(); });
        vy::test::CAppHarness::Pump(300);
    }
};

SProgram& Program()
{
    static auto* program = new SProgram();
    return *program;
}

void BM_SliderToWrite(benchmark::State& state)
{
    SProgram& p = Program();
    auto* slider = dynamic_cast<vy::SSliderBar*>(p.app.FindById(8001));
    if (!p.ok || !slider) {
        state.SkipWithError("the program did not start connected");
        return;
    }
    std::vector<double> samples;
    int value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vy::test::CAppHarness::Pump(260); // a quiet period past the 200 ms throttle
        value = value == 40 ? 41 : 40;
        const size_t before = p.Packets();
        state.ResumeTiming();
        const int64_t start = Clock::now().time_since_epoch().count();
        slider->SetValue(value);
        vy::EventSliderPos event(slider, value);
        slider->FireEvent(event);
        // The card has stored the packet once the series is logged.
        while (p.Packets() == before)
            QCoreApplication::processEvents();
        samples.push_back(static_cast<double>(Clock::now().time_since_epoch().count() - start) / 1000.0);
    }
    Report(state, samples);
}
BENCHMARK(BM_SliderToWrite)->Iterations(60)->Unit(benchmark::kMicrosecond);

void BM_EqDragToRepaint(benchmark::State& state)
{
    SProgram& p = Program();
    auto* eq = dynamic_cast<vy::VyEQ*>(p.app.Find("eq_curve"));
    if (!p.ok || !eq) {
        state.SkipWithError("the program did not start connected");
        return;
    }
    std::vector<double> samples;
    double gain = 0;
    for (auto _ : state) {
        gain = gain >= 6 ? -6 : gain + 1;
        const auto start = Clock::now();
        vy::EventEqValueChanged drag(eq, 4, vy::EventEqValueChanged::kGainChanged, gain, 500);
        eq->FireEvent(drag);
        eq->SetBandGain(4, gain);
        eq->Refresh();
        eq->repaint();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    Report(state, samples);
}
BENCHMARK(BM_EqDragToRepaint)->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return vy::bench::RunQtBenchmarks(argc, argv);
}
