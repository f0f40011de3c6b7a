// From a pad press to its sound: the program runs in process on a private
// Xvfb (the xcb platform) against an emulated card and a sound server whose
// "PX40-Test" output is the card's; the input goes through the X server
// (XTEST) as a keyboard or mouse makes it, and the time ends when the first
// loud sample on that output's monitor reaches a recorder here (libpulse,
// 2 ms blocks).
//   BM_Paplay:      paplay of the same clip started as a process (the reference)
//   BM_HotkeyToSound: a favorite's hotkey (Ctrl+Shift+P) pressed
//   BM_ClickToSound:  a click on the clip's local pad
// Counters: p50_ms, p99_ms and max_ms over every press, and the machine's
// load average (load1) as the figures were taken. The closing lines compare
// the pads with paplay's p50 (goal: p50 at most half of it, p99 at most it).
//
// The sound server is the one PULSE_SERVER names (scripts/test-services), or
// else a private one.
#include "app/shell/CommonApp.h"
#include "app/sound/EventHandlerSound.h"
#include "audio/PulseConnection.h"
#include "base/HotkeyRegistrar.h"
#include "protocol/VYAudioProtocol.h"
#include "store/SoundItem.h"
#include "store/SoundPadStore.h"
#include "tests/audio/EngineTestSupport.h"
#include "tests/platform/XvfbServer.h"
#include "tests/support/PulseServer.h"
#include "tests/support/app/AppHarness.h"
#include "ui/toolkit/TabCtrl.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kRate = 44100;
constexpr int kPresses = 60;
constexpr int kLoud = 1000; // the clip peaks near 16000; the idle output is 0
constexpr int kQuietMs = 120; // silence before each press
constexpr int kDeadlineMs = 3000;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double LoadAverage()
{
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

// Records the monitor of the card's output (in blocks of 2 ms) and notes
// when the block with the first loud sample after Arm() arrived here.
class CMonitorClock {
public:
    bool Start(std::string& error)
    {
        if (!m_connection.Start(error))
            return false;
        vy::CPulseLock lock(m_connection);
        if (!m_connection.Connect(5000, error))
            return false;
        pa_sample_spec format { PA_SAMPLE_S16LE, kRate, 1 };
        m_stream = pa_stream_new(m_connection.Context(), "pad latency monitor", &format, nullptr);
        if (!m_stream) {
            error = m_connection.ErrorText("cannot make the monitor stream");
            return false;
        }
        pa_stream_set_read_callback(m_stream, &CMonitorClock::OnRead, this);
        pa_stream_set_state_callback(
            m_stream, [](pa_stream*, void* self) { static_cast<CMonitorClock*>(self)->m_connection.Signal(); }, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(2 * PA_USEC_PER_MSEC, &format));
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        if (pa_stream_connect_record(m_stream, "px40.monitor", &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
            error = m_connection.ErrorText("cannot record px40.monitor");
            return false;
        }
        if (!m_connection.Wait([this] { return pa_stream_get_state(m_stream) != PA_STREAM_CREATING; }, 5000)
            || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            error = m_connection.ErrorText("the monitor stream did not start");
            return false;
        }
        return true;
    }
    ~CMonitorClock()
    {
        vy::CPulseLock lock(m_connection);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
    }

    // The next loud sample ends the wait of `loop`.
    void Arm(QEventLoop* loop)
    {
        vy::CPulseLock lock(m_connection);
        m_loop = loop;
        m_heardNs = 0;
        m_armed = true;
    }
    int64_t HeardNs()
    {
        vy::CPulseLock lock(m_connection);
        m_armed = false;
        m_loop = nullptr;
        return m_heardNs;
    }
    // Time since the last loud sample arrived.
    int64_t QuietNs() const { return NowNs() - m_lastLoudNs.load(); }

private:
    static void OnRead(pa_stream* stream, size_t, void* self)
    {
        auto* clock = static_cast<CMonitorClock*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            const int64_t now = NowNs();
            const auto* samples = static_cast<const int16_t*>(data);
            if (data && std::any_of(samples, samples + bytes / sizeof(int16_t), [](int16_t s) {
                    return std::abs(s) >= kLoud;
                })) {
                clock->m_lastLoudNs = now;
                if (clock->m_armed && clock->m_heardNs == 0) {
                    clock->m_heardNs = now;
                    if (clock->m_loop)
                        QMetaObject::invokeMethod(clock->m_loop, "quit", Qt::QueuedConnection);
                }
            }
            pa_stream_drop(stream);
        }
    }

    vy::CPulseConnection m_connection;
    pa_stream* m_stream = nullptr;
    bool m_armed = false;
    int64_t m_heardNs = 0;
    QEventLoop* m_loop = nullptr;
    std::atomic<int64_t> m_lastLoudNs { 0 };
};

// Keys and clicks through the X server, as a keyboard and a mouse make them.
class CXInput {
public:
    explicit CXInput(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr))
    {
        m_symbols = xcb_key_symbols_alloc(m_connection);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~CXInput()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    bool Ok() const { return !xcb_connection_has_error(m_connection); }
    xcb_keycode_t Keycode(xcb_keysym_t keysym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    void Key(xcb_keycode_t code, bool down) { Fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, 0, 0); }
    void MoveTo(int x, int y) { Fake(XCB_MOTION_NOTIFY, 0, x, y); }
    void Button(bool down) { Fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, 0, 0); }
    void Flush() { xcb_flush(m_connection); }
    // Waits until the server has handled every request sent.
    void Sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    void Fake(uint8_t type, uint8_t detail, int x, int y)
    {
        xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? m_root : XCB_NONE,
            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    }
    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols = nullptr;
    xcb_window_t m_root = 0;
};

struct SRun {
    std::unique_ptr<vy::test::CPulseServer> pulse;
    std::unique_ptr<vy::test::CXvfbServer> xvfb;
    std::unique_ptr<QApplication> qt;
    std::unique_ptr<vy::test::CAppHarness> app;
    std::unique_ptr<CXInput> input;
    CMonitorClock monitor;
    std::string clip;
    std::string error;
    std::vector<double> paplayMs, hotkeyMs, clickMs;
};

SRun* g_run = nullptr;

// One press: waits for silence, arms the monitor, `press` sends the input
// (the time starts there), and the event loop runs until the sound is heard.
bool Measure(SRun& run, const std::function<void()>& press, double& ms)
{
    const auto quietBy = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (run.monitor.QuietNs() < int64_t(kQuietMs) * 1000000) {
        if (Clock::now() > quietBy)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    run.monitor.Arm(&loop);
    const int64_t start = NowNs();
    press();
    deadline.start(kDeadlineMs);
    loop.exec();
    const int64_t heard = run.monitor.HeardNs();
    if (heard == 0)
        return false;
    ms = double(std::max<int64_t>(heard - start, 0)) / 1e6;
    return true;
}

void Report(benchmark::State& state, std::vector<double> samples, double load)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["max_ms"] = samples.back();
    state.counters["load1"] = load;
}

// Every iteration one press; `after` runs once the sound was heard (or not).
void Presses(benchmark::State& state, const std::function<void()>& press, const char* what, std::vector<double>& kept,
    const std::function<void()>& after = {})
{
    std::vector<double> samples;
    for (auto _ : state) {
        double ms = 0;
        const bool heard = Measure(*g_run, press, ms);
        if (after)
            after();
        if (!heard) {
            state.SkipWithError(what);
            return;
        }
        samples.push_back(ms);
    }
    kept = samples;
    Report(state, samples, LoadAverage());
}

bool Ready(benchmark::State& state)
{
    if (g_run->error.empty())
        return true;
    state.SkipWithError(g_run->error.c_str());
    return false;
}

void BM_Paplay(benchmark::State& state)
{
    if (!Ready(state))
        return;
    std::vector<std::string> args = { "paplay", "--device=px40", g_run->clip };
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    Presses(
        state, [&] { posix_spawnp(&pid, "paplay", nullptr, nullptr, argv.data(), environ); }, "paplay was not heard",
        g_run->paplayMs,
        [&] {
            if (pid > 0)
                waitpid(pid, nullptr, 0);
            pid = -1;
        });
}
BENCHMARK(BM_Paplay)->Iterations(kPresses)->Unit(benchmark::kMillisecond);

void BM_HotkeyToSound(benchmark::State& state)
{
    if (!Ready(state))
        return;
    CXInput& input = *g_run->input;
    const xcb_keycode_t control = input.Keycode(XK_Control_L);
    const xcb_keycode_t shift = input.Keycode(XK_Shift_L);
    const xcb_keycode_t p = input.Keycode(XK_p);
    Presses(
        state,
        [&] {
            input.Key(control, true);
            input.Key(shift, true);
            input.Key(p, true);
            input.Key(p, false);
            input.Key(shift, false);
            input.Key(control, false);
            input.Flush();
        },
        "the hotkey's pad was not heard", g_run->hotkeyMs);
}
BENCHMARK(BM_HotkeyToSound)->Iterations(kPresses)->Unit(benchmark::kMillisecond);

void BM_ClickToSound(benchmark::State& state)
{
    if (!Ready(state))
        return;
    vy::SWindow* pad = g_run->app->FindById(vy::soundpad::kLocalBase);
    if (!pad || !pad->isVisible()) {
        state.SkipWithError("the clip's pad is not shown");
        return;
    }
    CXInput& input = *g_run->input;
    const QPoint centre = pad->mapToGlobal(pad->rect().center());
    input.MoveTo(centre.x(), centre.y());
    input.Sync();
    Presses(
        state,
        [&] {
            input.Button(true);
            input.Button(false);
            input.Flush();
        },
        "the clicked pad was not heard", g_run->clickMs);
}
BENCHMARK(BM_ClickToSound)->Iterations(kPresses)->Unit(benchmark::kMillisecond);

double Percentile(std::vector<double> samples, int percent)
{
    if (samples.empty())
        return -1;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * size_t(percent) / 100)];
}

// The sound server, the X server, the program with the clip as a local pad
// and a favorite on Ctrl+Shift+P, the hotkeys on and the local pads shown.
void SetUp(SRun& run, int& argc, char** argv)
{
    const char* server = std::getenv("PULSE_SERVER");
    if (!server || !*server) {
        run.pulse = std::make_unique<vy::test::CPulseServer>();
        if (!run.pulse->Start(run.error))
            return;
        setenv("PULSE_SERVER", run.pulse->ServerString().c_str(), 1);
    }
    run.xvfb = std::make_unique<vy::test::CXvfbServer>("1280x1024x24");
    if (run.xvfb->Display().empty()) {
        run.error = "Xvfb did not start";
        return;
    }
    setenv("DISPLAY", run.xvfb->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    run.qt = std::make_unique<QApplication>(argc, argv);
    run.input = std::make_unique<CXInput>(run.xvfb->Display());
    if (!run.input->Ok()) {
        run.error = "no connection to Xvfb";
        return;
    }
    if (!run.monitor.Start(run.error))
        return;

    run.app = std::make_unique<vy::test::CAppHarness>();
    run.clip = run.app->Root() + "/clip.wav";
    {
        // A tenth of a second of tone, loud from its first samples.
        std::ofstream(run.clip, std::ios::binary)
            << vy::test::WavBytes(vy::test::Tone(1000.0, 0.1, kRate, 2), kRate, 2);
        vy::CSoundPadStore store;
        vy::SoundItem item;
        if (!store.OpenStore(run.app->UserDataFolder() + "/data/mood.db")
            || !vy::MakeSoundItem(vy::kSoundKindFile, "clip", run.clip, 0, item) || !store.AddLocal(item)
            || !store.AddFavorite(item)
            || !store.SetFavoriteHotkey(
                store.GetFavorites().size() - 1, vy::MakeHotkey(vy::kHotkeyCtrl | vy::kHotkeyShift, 'P'))) {
            run.error = "cannot add the clip to mood.db";
            return;
        }
    }
    run.app->UseXDisplay(run.xvfb->Display());
    run.app->StartEmulator();
    if (run.app->Start() != 0
        || !vy::test::CAppHarness::WaitFor([&] { return run.app->Client()->GetWorkSpace()->IsDeviceReady(); })) {
        run.error = "the program did not start connected";
        return;
    }
    vy::SWindow* hotkeySwitch = run.app->Find("chk_hotkey_switch");
    if (hotkeySwitch && !hotkeySwitch->IsChecked())
        run.app->ClickWidget(hotkeySwitch);
    auto* mainTab = dynamic_cast<vy::STabCtrl*>(run.app->Find("tab_main"));
    auto* soundTab = dynamic_cast<vy::STabCtrl*>(run.app->Find("tab_sound"));
    if (!mainTab || !soundTab || !run.app->Client()->IsHotkeySwitchOn()) {
        run.error = "the sound pad page or the hotkey switch is missing";
        return;
    }
    mainTab->SetCurSel(1);
    soundTab->SetCurSel(1);
    vy::test::CAppHarness::Pump(500);
}

} // namespace

int main(int argc, char** argv)
{
    g_run = new SRun();
    SetUp(*g_run, argc, argv);
    if (!g_run->error.empty())
        std::fprintf(stderr, "bench_pad_latency: %s\n", g_run->error.c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double paplay = Percentile(g_run->paplayMs, 50);
    for (const auto& [what, samples] : { std::pair { "hotkey", &g_run->hotkeyMs }, { "click", &g_run->clickMs } }) {
        if (samples->empty() || paplay <= 0)
            continue;
        const double p50 = Percentile(*samples, 50);
        const double p99 = Percentile(*samples, 99);
        std::printf("%s: p50 %.1f ms = %.2f x paplay's p50 %.1f ms (goal <= 0.5); p99 %.1f ms (goal <= %.1f): %s\n",
            what, p50, p50 / paplay, paplay, p99, paplay, p50 <= 0.5 * paplay && p99 <= paplay ? "met" : "NOT met");
    }
    std::printf("load average now: %.2f\n", LoadAverage());
    std::fflush(stdout);
    std::_Exit(0); // the program's objects go with the process
}
