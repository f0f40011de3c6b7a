// vy-soak: the device link under injected faults. A workspace talks to
// px40-emu (a child process, over its socket) dropping and corrupting a share
// of its replies, for a given time: parameter writes through the workspace at
// the send throttle's pace, 64 KiB sound transfers, effect-file sends and the
// heartbeat, all at once. Then the card's values are compared with the
// program's. Last, the emulator is killed in the middle of a sound transfer
// and started again: the loss must be reported within the heartbeat's time
// and the reconnect must leave the card with the program's values.
//
// Prints the figures; exits non-zero on a lost value, a hang, a loss not
// reported in time or values not restored.
#include "audio/WaveFile.h"
#include "base/FairLock.h"
#include "base/Log.h"
#include "base/MessageTarget.h"
#include "base/NotifyCenter.h"
#include "base/QueuedUiLoop.h"
#include "device/DeviceManager.h"
#include "device/hid/DeviceIds.h"
#include "device/hid/DevicePath.h"
#include "device/hid/SocketTransport.h"
#include "model/FolderResourceProvider.h"
#include "model/RuleSet.h"
#include "protocol/CommandSet.h"
#include "protocol/SettingsFile.h"
#include "protocol/SoundTransferThread.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/soak/SoakFigures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vy::soak {
namespace {

SSoakFigures g_figures;
FILE* g_log = nullptr;

void CountingLogSink(const std::string& line, void*)
{
    if (line.find("WaitTimeout") != std::string::npos)
        ++g_figures.retries;
    if (g_log) {
        std::fputs(line.c_str(), g_log);
        std::fputc('\n', g_log);
    }
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Scheduling on a loaded machine: what a call may take beyond its attempts,
// time-outs and drain before it counts as hung.
constexpr int64_t kSchedulingSlackMs = 500;

// The most one SendAndReceive may hold the link: every attempt's time-out,
// and one more for the drain after an exchange that needed several.
int64_t ExchangeBoundMs(int attempts, int timeoutMs)
{
    return static_cast<int64_t>(attempts) * timeoutMs + (attempts > 1 ? timeoutMs : 0) + kSchedulingSlackMs;
}

// A sound transfer that goes this long without progress hangs: longer than
// its longest exchange (the header's) may take.
const int64_t kTransferStallBoundMs
    = ExchangeBoundMs(cmd::kSoundHeaderRetry.attempts, cmd::kSoundHeaderRetry.timeoutMs);

// The real device manager, with every call on the link counted and timed.
// The calls are serialised here in arrival order, as the manager's send lock
// does, so that the time a call waits for another thread's exchange is told
// apart from the time it holds the link.
class CCountingManager : public CDeviceManager {
public:
    bool SendAndReceive(uint8_t* request, uint8_t* reply, int attempts, int timeoutMs) override
    {
        const uint8_t code = request ? request[kPacketCode] : 0;
        const int64_t queued = SteadyMs();
        const uint64_t grantsBefore = g_figures.linkGrants.load();
        std::lock_guard<CFairLock> guard(m_linkMutex);
        const uint64_t overtakes = g_figures.linkGrants++ - grantsBefore;
        const int64_t start = SteadyMs();
        if (code == cmd::kWriteParams || code == cmd::kWriteCustomParams)
            g_figures.NoteParamWriteWait(start - queued, overtakes);
        const bool ok = CDeviceManager::SendAndReceive(request, reply, attempts, timeoutMs);
        char what[64];
        std::snprintf(what, sizeof what, "cmd=0x%02x (%d x %d ms)", code, attempts, timeoutMs);
        g_figures.NoteCall(SteadyMs() - start, ExchangeBoundMs(attempts, timeoutMs), ok, what);
        return ok;
    }
    int DrainReplies(uint8_t replyCode, int maxCount, int timeoutMs) override
    {
        std::lock_guard<CFairLock> guard(m_linkMutex);
        const int64_t start = SteadyMs();
        const int drained = CDeviceManager::DrainReplies(replyCode, maxCount, timeoutMs);
        char what[64];
        std::snprintf(what, sizeof what, "draining replies 0x%02x (%d x %d ms)", replyCode, maxCount, timeoutMs);
        g_figures.NoteHeld(SteadyMs() - start, static_cast<int64_t>(maxCount) * timeoutMs + kSchedulingSlackMs, what);
        return drained;
    }

private:
    CFairLock m_linkMutex;
};

// The main window as the workspace and the transfers see it.
class CSoakWindow : public CMessageTarget {
public:
    CSoakWindow(IUiLoop& loop, CVYAudioProtocol& workspace)
        : CMessageTarget(loop)
        , m_workspace(workspace)
    {
    }
    bool lost = false;
    int64_t lostAtMs = 0;
    bool soundProgress = false;
    int64_t progressAtMs = 0; // the transfer's last sign of progress
    int soundResult = -1;

protected:
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t) override
    {
        if (msg == WM_TIMER && wParam == kSendThrottleTimerId) {
            const int64_t before = SteadyMs();
            m_workspace.OnSendThrottleTimer();
            g_figures.worstUiBlockMs = std::max(g_figures.worstUiBlockMs, SteadyMs() - before);
        } else if (msg == WMU_APP_NOTIFY && wParam == 2) {
            lost = true;
            lostAtMs = SteadyMs();
        } else if (msg == kMsgSoundProgress || msg == kMsgSoundAccepted) {
            soundProgress = true;
            progressAtMs = SteadyMs();
        } else if (msg == kMsgSoundFinished) {
            soundResult = static_cast<int>(wParam);
        }
        return 0;
    }

private:
    CVYAudioProtocol& m_workspace;
};

struct SOptions {
    double minutes = 2;
    double drop = 0.05;
    double corrupt = 0.01;
    unsigned seed = 1;
    bool adopt = false;
};

// px40-emu on a socket in `folder`, with the product's definitions.
class CEmulatorProcess {
public:
    CEmulatorProcess(const std::string& folder, const SOptions& options)
        : m_socket(folder + "/card.sock")
        , m_folder(folder)
        , m_options(options)
    {
    }
    bool Start(bool faults)
    {
        std::error_code ignored;
        std::filesystem::remove(m_socket, ignored);
        std::vector<std::string> argv { test::BuiltProgram("tools/px40-emu/px40-emu"), "--socket", m_socket, "--data",
            VY_SOURCE_DIR "/data/archive/DATA", "--seed", std::to_string(m_options.seed + m_starts) };
        if (faults) {
            argv.insert(argv.end(),
                { "--drop", std::to_string(m_options.drop), "--corrupt", std::to_string(m_options.corrupt) });
        }
        m_process = std::make_unique<test::CChildProcess>(argv, m_folder + "/emu-" + std::to_string(m_starts) + ".log");
        ++m_starts;
        for (int waited = 0; waited < 10000; waited += 20) {
            if (std::filesystem::exists(m_socket))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Kill()
    {
        if (m_process)
            m_process->Stop(9);
    }
    std::string DevicePath() const { return EmuDevicePath(m_socket, kPx40VendorId, kPx40ProductId); }

private:
    std::string m_socket;
    std::string m_folder;
    SOptions m_options;
    int m_starts = 0;
    std::unique_ptr<test::CChildProcess> m_process;
};

// The real-time loop, driven by the soak in steps.
class CSoakLoop : public CRunLoop {
public:
    using CQueuedUiLoop::WaitForWork;
};

// Runs the UI loop's tasks and timers for `ms`, or until `done` answers true.
template <class Done> bool Pump(CSoakLoop& loop, int64_t ms, Done done)
{
    const int64_t end = loop.NowMs() + ms;
    for (;;) {
        loop.RunPosted();
        const int64_t now = loop.NowMs();
        while (loop.RunOneDueTimer(now)) { }
        if (done())
            return true;
        if (now >= end)
            return false;
        const int64_t next = loop.NextDueMs();
        loop.WaitForWork(std::min(next >= 0 ? next : end, std::min(end, now + 20)));
    }
}

// Parameters the soak writes: sent to the card under their own number.
std::vector<int32_t> WritableParams(const CVYAudioProtocol& ws)
{
    std::vector<bool> carriesMerge(ws.ParamDefs().size(), false);
    for (const ParamDef& def : ws.ParamDefs())
        if (def.bitMerge != 0 && def.mergeNo >= 0 && static_cast<size_t>(def.mergeNo) < carriesMerge.size())
            carriesMerge[static_cast<size_t>(def.mergeNo)] = true;
    std::vector<int32_t> params;
    for (const ParamDef& def : ws.ParamDefs()) {
        if (def.sendDevice != 0 && def.bitMerge == 0 && !carriesMerge[static_cast<size_t>(def.paramNo)]
            && def.paramNo != ws.EffectNumberParam() && def.maxVal > def.minVal)
            params.push_back(def.paramNo);
    }
    return params;
}

// Parameters whose value on the card differs from the program's; -1 when the
// card's values could not be read.
int CountDifferences(CVYAudioProtocol& ws, const std::vector<int32_t>& params, std::string& detail)
{
    std::map<int32_t, int32_t> card;
    bool read = false;
    for (int attempt = 0; attempt < 5 && !read; ++attempt)
        read = ws.ReadDeviceParams(card);
    if (!read)
        return -1;
    int differences = 0;
    for (int32_t p : params) {
        auto it = card.find(p);
        const int32_t mine = ws.Current().values[static_cast<size_t>(p)];
        if (it == card.end() || it->second != mine) {
            ++differences;
            detail += " p" + std::to_string(p) + ": program " + std::to_string(mine) + ", card "
                + (it == card.end() ? std::string("none") : std::to_string(it->second)) + ";";
        }
    }
    return differences;
}

std::vector<uint8_t> SoundImage()
{
    std::vector<uint8_t> image(64 * 1024);
    const uint32_t dataBytes = static_cast<uint32_t>(image.size()) - kCanonicalWaveHeaderSize;
    WriteCanonicalWaveHeader(image.data(), 1, 44100, 16, dataBytes);
    for (uint32_t i = 0; i < dataBytes / 2; ++i) {
        const auto sample = static_cast<int16_t>(std::lrint(8000 * std::sin(i * 0.0627)));
        image[kCanonicalWaveHeaderSize + 2 * i] = static_cast<uint8_t>(sample);
        image[kCanonicalWaveHeaderSize + 2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
    }
    return image;
}

int Run(const SOptions& options)
{
    test::CTempDir dir;
    g_log = std::fopen((dir.Path() + "/soak.log").c_str(), "w");
    SetLogSink(CountingLogSink, nullptr);

    CEmulatorProcess emulator(dir.Path(), options);
    if (!emulator.Start(true)) {
        std::printf("soak: px40-emu did not start\n");
        return 2;
    }

    CSoakLoop loop;
    loop.AdoptCurrentThread();
    SNotifyCenter center(loop);
    CFolderResourceProvider resources(VY_SOURCE_DIR "/data/archive");
    RuleSet rules;
    std::string ruleText;
    resources.Find("DATA", "rule", ruleText);
    const std::string syncKey = "\"SupportSyncDeviceEffectParam\" value=\"";
    const size_t at = ruleText.find(syncKey);
    if (at != std::string::npos)
        ruleText[at + syncKey.size()] = options.adopt ? '1' : '0';
    rules.LoadText(ruleText);
    rules.ApplyModelOverride("PX40");
    CSettingsFile settings;
    settings.Open(dir.File("data.db"));

    CVYAudioProtocol ws;
    SWorkspaceConfig config;
    config.resources = &resources;
    config.resourceFolder = VY_SOURCE_DIR "/data/res";
    ws.SetWorkspaceConfig(config);
    CCountingManager manager;
    SProtocolLinks links;
    links.settings = &settings;
    links.rules = &rules;
    links.loop = &loop;
    links.notifyCenter = &center;
    links.deviceManager = &manager;
    if (!ws.SetLinks(links) || !ws.Start()) {
        std::printf("soak: the workspace did not start\n");
        return 2;
    }
    CSoakWindow window(loop, ws);
    ws.SetMainWindow(&window);
    ws.SetupSendThrottle(&window);
    if (!manager.Open(new CSocketTransport(emulator.DevicePath()), &ws)) {
        std::printf("soak: cannot open the emulator's socket\n");
        return 2;
    }
    for (int attempt = 0; attempt < 5 && !ws.IsConnected(); ++attempt)
        ws.Connect();
    if (!ws.IsConnected()) {
        std::printf("soak: no session with the emulator\n");
        return 2;
    }

    const std::vector<int32_t> params = WritableParams(ws);
    std::mt19937 random(options.seed);
    const std::vector<uint8_t> sound = SoundImage();
    CSoundTransferThread soundThread(ws);
    const std::string effectFile = VY_SOURCE_DIR "/data/res/effects/vintage_radio.eff";

    // Effect-file sends on their own thread, one every 2 s.
    std::atomic<bool> stopEffects { false };
    std::mutex effectMutex;
    std::condition_variable effectWake;
    std::thread effects([&] {
        while (!stopEffects) {
            std::atomic<int> progress { 0 };
            if (ws.SendEffectFile(effectFile, 1, &progress))
                ++g_figures.effectSent;
            else
                ++g_figures.effectFailed;
            std::unique_lock<std::mutex> lock(effectMutex);
            effectWake.wait_for(lock, std::chrono::seconds(2), [&] { return stopEffects.load(); });
        }
    });

    // Phase 1: everything at once under faults.
    const int64_t phaseEnd = SteadyMs() + static_cast<int64_t>(options.minutes * 60000);
    int64_t soundStart = 0;
    bool hang = false;
    bool soundRunning = false;
    // A running transfer that has not finished: counted when it ends, a hang
    // when it goes longer than its longest exchange without progress.
    auto watchTransfer = [&] {
        if (!soundRunning)
            return;
        const int64_t now = SteadyMs();
        if (window.soundResult >= 0) {
            soundRunning = false;
            g_figures.transferRunning = false;
            g_figures.longestTransferMs = std::max(g_figures.longestTransferMs, now - soundStart);
            (window.soundResult == kSoundTransferDone             ? g_figures.soundDone
                    : window.soundResult == kSoundTransferRefused ? g_figures.soundRefused
                                                                  : g_figures.soundFailed)
                += 1;
            return;
        }
        const int64_t stalled = now - std::max(soundStart, window.progressAtMs);
        g_figures.longestTransferStallMs = std::max(g_figures.longestTransferStallMs, stalled);
        if (stalled > kTransferStallBoundMs)
            hang = true;
    };
    while (SteadyMs() < phaseEnd && !hang) {
        if (!params.empty()) {
            const int32_t p = params[random() % params.size()];
            const ParamDef& def = ws.ParamDefs()[static_cast<size_t>(p)];
            const int32_t value
                = def.minVal + static_cast<int32_t>(random() % static_cast<uint32_t>(def.maxVal - def.minVal + 1));
            if (value != ws.Current().values[static_cast<size_t>(p)]) {
                const int64_t before = SteadyMs();
                ws.SetParam(p, value);
                g_figures.worstUiBlockMs = std::max(g_figures.worstUiBlockMs, SteadyMs() - before);
                ++g_figures.paramChanges;
            }
        }
        if (!soundRunning) {
            window.soundResult = -1;
            g_figures.transferRunning = true;
            soundStart = SteadyMs();
            soundRunning = soundThread.Start({ 3, sound.data(), static_cast<uint32_t>(sound.size()), &window });
            g_figures.transferRunning = soundRunning;
        }
        Pump(loop, kSendThrottleIntervalMs, [] { return false; });
        watchTransfer();
        if (window.lost) {
            ++g_figures.heartbeatLosses;
            window.lost = false;
            ws.Connect();
        }
    }
    // Let the running transfer end, as long as it makes progress.
    while (soundRunning && !hang) {
        Pump(loop, kSendThrottleIntervalMs, [&] { return window.soundResult >= 0; });
        watchTransfer();
    }
    stopEffects = true;
    effectWake.notify_all();
    effects.join();

    // Writes still pending go out with the throttle's next flush.
    Pump(loop, 2 * kSendThrottleIntervalMs, [] { return false; });
    while (!ws.PendingWrites().empty() && g_figures.flushRetries < 50) {
        ++g_figures.flushRetries;
        ws.OnSendThrottleTimer();
    }
    std::string lostDetail;
    const int lostValues = CountDifferences(ws, params, lostDetail);
    const size_t pendingLeft = ws.PendingWrites().size();

    // Phase 2: the card goes away in the middle of a sound transfer.
    window.soundResult = -1;
    window.soundProgress = false;
    window.lost = false;
    soundThread.Start({ 4, sound.data(), static_cast<uint32_t>(sound.size()), &window });
    Pump(loop, 30000, [&] { return window.soundProgress || window.soundResult >= 0; });
    const int64_t killedAt = SteadyMs();
    emulator.Kill();
    const SHeartbeatTiming timing = ws.HeartbeatTiming();
    const int64_t lossBound = timing.periodMs + static_cast<int64_t>(timing.attempts) * timing.timeoutMs + 1000;
    const bool lossReported = Pump(loop, lossBound, [&] { return window.lost; });
    const int64_t lossMs = lossReported ? window.lostAtMs - killedAt : -1;
    const bool killedTransferEnded = Pump(loop, 60000, [&] { return window.soundResult >= 0; });
    const int killedTransferResult = window.soundResult;
    ws.Disconnect();
    soundThread.Stop(5000);

    // The card comes back (fresh, no faults): the program's values go to it.
    std::string restoreDetail;
    int notRestored = -1;
    if (emulator.Start(false) && manager.Open(new CSocketTransport(emulator.DevicePath()), &ws) && ws.Connect())
        notRestored = CountDifferences(ws, params, restoreDetail);
    ws.Disconnect();
    emulator.Kill();
    SetLogSink(nullptr, nullptr);
    if (g_log)
        std::fclose(g_log);

    const SSoakFigures& f = g_figures;
    std::printf("soak: %.1f min, drop %.0f %%, corrupt %.0f %%, seed %u, card state %s at connection\n",
        options.minutes, options.drop * 100, options.corrupt * 100, options.seed,
        options.adopt ? "adopted" : "written");
    std::printf("  exchanges %llu, retries %llu, exchanges failed after all attempts %llu, longest exchange %lld ms\n",
        static_cast<unsigned long long>(f.exchanges.load()), static_cast<unsigned long long>(f.retries.load()),
        static_cast<unsigned long long>(f.failedExchanges.load()), static_cast<long long>(f.longestExchangeMs.load()));
    std::printf("  exchanges beyond attempts x time-out + one drain (+%lld ms slack): %llu%s%s\n",
        static_cast<long long>(kSchedulingSlackMs), static_cast<unsigned long long>(f.hungExchanges.load()),
        f.firstHang.empty() ? "" : "; first: ", f.firstHang.c_str());
    std::printf("  worst stall (a parameter write waiting for the link behind a running transfer) %lld ms, "
                "overtaken by %llu calls of other threads; %llu such writes\n",
        static_cast<long long>(f.worstStallMs.load()), static_cast<unsigned long long>(f.worstStallOvertakes.load()),
        static_cast<unsigned long long>(f.writesBehindTransfer.load()));
    std::printf("  longest the UI thread was blocked (a parameter write or flush) %lld ms\n",
        static_cast<long long>(f.worstUiBlockMs));
    std::printf("  parameter changes %llu, extra flushes at the end %llu, words still pending %zu\n",
        static_cast<unsigned long long>(f.paramChanges), static_cast<unsigned long long>(f.flushRetries), pendingLeft);
    std::printf("  sound transfers (64 KiB): %llu done, %llu failed, %llu refused; longest %lld ms, longest without "
                "progress %lld ms (bound %lld ms)%s\n",
        static_cast<unsigned long long>(f.soundDone), static_cast<unsigned long long>(f.soundFailed),
        static_cast<unsigned long long>(f.soundRefused), static_cast<long long>(f.longestTransferMs),
        static_cast<long long>(f.longestTransferStallMs), static_cast<long long>(kTransferStallBoundMs),
        hang ? "; HANG" : "");
    std::printf("  effect-file sends: %llu done, %llu failed; heartbeat losses under faults %llu\n",
        static_cast<unsigned long long>(f.effectSent.load()), static_cast<unsigned long long>(f.effectFailed.load()),
        static_cast<unsigned long long>(f.heartbeatLosses));
    std::printf("  lost parameter values: %d%s\n", lostValues, lostDetail.c_str());
    std::printf(
        "  emulator killed mid-transfer: loss reported after %lld ms (bound %lld ms); transfer %s (result %d)\n",
        static_cast<long long>(lossMs), static_cast<long long>(lossBound), killedTransferEnded ? "ended" : "HUNG",
        killedTransferResult);
    std::printf("  after restart and reconnect: values differing %d%s\n", notRestored, restoreDetail.c_str());

    const bool ok = !hang && f.hungExchanges.load() == 0 && lostValues == 0 && lossReported && killedTransferEnded
        && killedTransferResult == kSoundTransferFailed && notRestored == 0;
    std::printf("soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}

} // namespace
} // namespace vy::soak

int main(int argc, char** argv)
{
    CLI::App app("Fault soak of the device link against px40-emu");
    vy::soak::SOptions options;
    app.add_option("--minutes", options.minutes, "Length of the faulted phase")->capture_default_str();
    app.add_option("--drop", options.drop, "Share of replies dropped")->capture_default_str();
    app.add_option("--corrupt", options.corrupt, "Share of replies corrupted")->capture_default_str();
    app.add_option("--seed", options.seed, "Seed of the faults and the writes")->capture_default_str();
    app.add_flag("--adopt", options.adopt, "Adopt the card's values at connection instead of writing the program's");
    CLI11_PARSE(app, argc, argv);
    return vy::soak::Run(options);
}
