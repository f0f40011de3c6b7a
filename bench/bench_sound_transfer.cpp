// Sound transfer rate (0xB0 header, then one 0xB2 packet per 32 bytes) into an
// emulated card over the real socket transport.
//
// BM_SoundTransfer: with no reply latency, and with every packet answered
// after 1 ms. "ideal_ratio" is the measured rate over 1000 packets a second.
//
// BM_SoundImageUsbFrames: a 20-second sound image (a WAV of mono 16-bit PCM at
// 44100 Hz, as the PX40 takes it) to a card with USB-like timing: every reply
// leaves on the next 1 ms frame boundary of the monotonic clock, so the link's
// best is one exchange a frame. Reported:
//   frames_per_exchange  frames elapsed over exchanges (1.0: the host never
//                        missed the frame after a reply)
//   turnaround_p50_us, turnaround_p99_us
//                        from a reply leaving the card to the next request
//                        reaching it: the host's turnaround plus both socket
//                        hops, so an upper bound of the host's own.
#include "protocol/SoundTransferThread.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/support/EmulatorHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<uint8_t> SoundBytes(uint32_t bytes)
{
    std::vector<uint8_t> sound(bytes);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<uint8_t>(i * 31);
    return sound;
}

void BM_SoundTransfer(benchmark::State& state)
{
    const auto latencyMs = static_cast<int>(state.range(0));
    const auto bytes = static_cast<uint32_t>(state.range(1));
    vy::emu::SEmuConfig config;
    config.faults.latencyMs = latencyMs;
    vy::CVYAudioProtocol protocol;
    vy::test::CEmulatorHarness harness(config);
    if (!harness.Connect(&protocol)) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    const std::vector<uint8_t> sound = SoundBytes(bytes);
    const uint32_t chunk = static_cast<uint32_t>(protocol.GetPacketLength() - 8);
    const uint32_t packets = (bytes + chunk - 1) / chunk;
    int64_t failures = 0;
    for (auto _ : state) {
        const vy::SSoundTransferJob job { 1, sound.data(), bytes, nullptr };
        if (vy::CSoundTransferThread::Transfer(protocol, job) != vy::kSoundTransferDone)
            ++failures;
    }
    const double sent = static_cast<double>(state.iterations()) * (packets + 1);
    state.counters["packets_per_s"] = benchmark::Counter(sent, benchmark::Counter::kIsRate);
    state.counters["ideal_ratio"] = benchmark::Counter(sent / 1000.0, benchmark::Counter::kIsRate);
    state.counters["failures"] = static_cast<double>(failures);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
// 64 KiB: 2048 data packets a transfer.
BENCHMARK(BM_SoundTransfer)->Args({ 0, 65536 })->Args({ 1, 65536 })->UseRealTime()->Unit(benchmark::kMillisecond);

double Percentile(std::vector<int64_t> values, double fraction)
{
    if (values.empty())
        return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return static_cast<double>(values[at]);
}

void BM_SoundImageUsbFrames(benchmark::State& state)
{
    constexpr int kFrameUs = 1000;
    constexpr uint32_t kImageBytes = 44 + 20 * 44100 * 2; // 20 s of mono 16-bit PCM after a WAV header
    vy::emu::SEmuConfig config;
    config.replyFrameUs = kFrameUs;
    vy::CVYAudioProtocol protocol;
    vy::test::CEmulatorHarness harness(config);
    if (!harness.Connect(&protocol)) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    const std::vector<uint8_t> sound = SoundBytes(kImageBytes);

    // Card-side times, on the emulator's thread under its lock.
    int64_t replySentUs = -1;
    std::vector<int64_t> turnarounds;
    turnarounds.reserve(60000);
    harness.Emulator().SetTraceHook([&](char direction, const uint8_t* packet, int) {
        const int64_t now = NowUs();
        if (direction == '<' && (packet[0] == 0xB1 || packet[0] == 0xB3)) {
            replySentUs = now;
        } else if (direction == '>' && packet[0] == 0xB2 && replySentUs >= 0) {
            turnarounds.push_back(now - replySentUs);
            replySentUs = -1;
        }
    });
    int64_t failures = 0, exchanges = 0, elapsedUs = 0;
    for (auto _ : state) {
        const vy::SSoundTransferJob job { 1, sound.data(), kImageBytes, nullptr };
        const int64_t start = NowUs();
        if (vy::CSoundTransferThread::Transfer(protocol, job) != vy::kSoundTransferDone)
            ++failures;
        elapsedUs += NowUs() - start;
        const uint32_t chunk = static_cast<uint32_t>(protocol.GetPacketLength() - 8);
        exchanges += 1 + (kImageBytes + chunk - 1) / chunk;
    }
    harness.Emulator().SetTraceHook({}); // takes the emulator's lock: the samples are complete
    state.counters["exchanges"] = static_cast<double>(exchanges);
    state.counters["frames_per_exchange"]
        = static_cast<double>(elapsedUs) / kFrameUs / static_cast<double>(std::max<int64_t>(exchanges, 1));
    state.counters["turnaround_p50_us"] = Percentile(turnarounds, 0.50);
    state.counters["turnaround_p99_us"] = Percentile(turnarounds, 0.99);
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_SoundImageUsbFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
