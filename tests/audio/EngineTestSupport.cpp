/*
 * Builds test signals and measures them. The helpers make a sine tone as interleaved 16-bit
 * samples, a canonical WAV image of such samples and an MP3 file from the project encoder. They
 * also gather the whole output of a PCM source, the Goertzel power of one frequency in one channel
 * and the peak sample value. Tones feed WavBytes and WriteMp3, and decoded samples go back through
 * TonePower and Peak, so a test can check that a frequency survived a round trip.
 */
#include "EngineTestSupport.h"

#include "audio/Mp3Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace vy::test {

std::vector<int16_t> Tone(double frequency, double seconds, uint32_t sampleRate, uint32_t channels, double amplitude)
{
    // The frame count rounds seconds * rate; for example, 0.3 s at 22050 Hz gives 6615 frames.
    // Every channel of a frame gets the same value.
    const size_t frames = static_cast<size_t>(std::llround(seconds * sampleRate));
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        // The value is scaled by amplitude times 32767, so an amplitude of 1 spans the 16-bit
        // range.
        double value = amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * double(i) / sampleRate);
        for (uint32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<int16_t>(std::lround(value));
    }
    return samples;
}

std::string WavBytes(const std::vector<int16_t>& samples, uint32_t sampleRate, uint32_t channels)
{
    auto put32 = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    };
    auto put16 = [](std::string& out, uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size counts everything after its own field: 4 for WAVE, 8 + 16 for the fmt chunk
    // and 8 for the data header, 36 in all, plus the data. For example, 13230 samples give 26460 +
    // 36 = 26496.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    // The fmt chunk is 16 bytes long, with format tag 1 for integer PCM.
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<uint16_t>(channels));
    put32(out, sampleRate);
    // Byte rate and block align for 16-bit samples: 22050 Hz stereo gives 88200 and 4.
    put32(out, sampleRate * channels * 2);
    put16(out, static_cast<uint16_t>(channels * 2));
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    const size_t header = out.size();
    out.resize(header + dataBytes);
    // Each sample is stored low byte first.
    for (size_t i = 0; i < samples.size(); ++i) {
        out[header + 2 * i] = static_cast<char>(samples[i] & 0xFF);
        out[header + 2 * i + 1] = static_cast<char>((samples[i] >> 8) & 0xFF);
    }
    return out;
}

std::string WriteMp3(
    const std::string& path, const std::vector<int16_t>& samples, uint32_t sampleRate, uint32_t channels, uint32_t kbps)
{
    CMp3Encoder encoder;
    std::string error;
    if (!encoder.Open(path, sampleRate, channels, kbps, error)
        || !encoder.Encode(samples.data(), samples.size() / channels, error) || !encoder.Close(error))
        throw std::runtime_error("cannot make " + path + ": " + error);
    return path;
}

std::vector<int16_t> DecodeAll(IPcmSource& source)
{
    std::vector<int16_t> all;
    std::vector<int16_t> block(4096 * source.Channels());
    for (;;) {
        // Read takes and returns frames, so only got * channels samples of the block are used; 0
        // ends the loop.
        size_t got = source.Read(block.data(), 4096);
        if (got == 0)
            break;
        all.insert(all.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(got * source.Channels()));
    }
    return all;
}

double TonePower(const std::vector<int16_t>& samples, uint32_t channels, uint32_t channel, uint32_t sampleRate,
    double frequency, size_t first, size_t count)
{
    const size_t frames = samples.size() / channels;
    // A start past the last frame, or nothing left to measure, gives 0.
    if (first >= frames)
        return 0;
    count = std::min(count, frames - first);
    if (count == 0)
        return 0;
    // This runs the Goertzel recurrence on one channel, with samples scaled into [-1, 1).
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / sampleRate);
    double s1 = 0, s2 = 0;
    for (size_t i = first; i < first + count; ++i) {
        double s0 = samples[i * channels + channel] / 32768.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // For a sine of amplitude A over N samples the squared magnitude is about (A * N / 2)^2, and
    // times 2 / N^2 it becomes A^2 / 2. Amplitude 0.5 thus gives about 0.125.
    return 2.0 * power / (double(count) * double(count));
}

int Peak(const std::vector<int16_t>& samples, size_t first, size_t count)
{
    int peak = 0;
    // count is cut to the samples from first onward, and a first past the end leaves count 0 and a
    // peak of 0. Taking abs of an int keeps -32768 as 32768.
    count = std::min(count, samples.size() > first ? samples.size() - first : 0);
    for (size_t i = first; i < first + count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

} // namespace vy::test
