/*
 * Tests the audio engine against a real sound server: listing devices, playing WAV or MP3 bytes
 * into a named output, recording a null output's monitor into an MP3, end reports, positions and
 * seeks, levels, stream info and error texts. A global test environment registered before the
 * tests supplies the server. Each test builds engines through MakeEngine, and for playback through
 * Player, which finds the output by a part of its name, selects it and opens the bytes with format
 * detection. EndCounter is passed to SetNotify as the user pointer and is updated from the
 * engine's thread, so tests wait on its event before reading its counts. The last tests cover a
 * missing or vanishing server and the pure helpers for device-name matching and the level meter.
 */
#include "EngineTestSupport.h"

#include "audio/AudioEngine.h"
#include "audio/AudioEngines.h"
#include "audio/ByteSource.h"
#include "audio/LevelMeter.h"
#include "audio/Mp3Stream.h"
#include "audio/SystemVolume.h"
#include "base/SyncEvent.h"
#include "tests/support/PulseServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vy::test {

// Every test program of this folder gets a sound server.
static ::testing::Environment* const g_pulse = ::testing::AddGlobalTestEnvironment(new CPulseTestEnvironment);

namespace {

using namespace std::chrono_literals;

// Counts end reports; remembers who reported and on which thread.
struct EndCounter {
    // Number of end reports so far; atomic because the callback writes it on the engine's thread
    // while the test thread reads it.
    std::atomic<int> count { 0 };
    std::atomic<uint32_t> code { 0 };
    std::atomic<IAudioEngine*> engine { nullptr };
    std::atomic<bool> onCallerThread { false };
    // Taken when the counter is constructed as a fixture member, so it holds the test's own
    // thread; the callback compares against it.
    std::thread::id caller = std::this_thread::get_id();
    // Set by every report; tests wait on it with a timeout instead of sleeping a fixed time.
    CSyncEvent arrived { false, false };

    // Has the shape SetNotify expects; the two trailing values are not used here.
    static void Callback(IAudioEngine* engine, void* user, uint32_t code, uintptr_t, uintptr_t)
    {
        // user is the pointer that was given to SetNotify, here the fixture's m_ends.
        auto* self = static_cast<EndCounter*>(user);
        self->code = code;
        self->engine = engine;
        // Only ever set to true and never cleared, so a single report on the test's thread is
        // enough to fail the check.
        if (std::this_thread::get_id() == self->caller)
            self->onCallerThread = true;
        // The engine may be asked about itself from here.
        AudioStatus status;
        // If calling back into the engine from its own report blocked, arrived would never be set
        // and the test's Wait would time out.
        engine->GetStatus(status);
        // The count is raised before the event is set, so a test woken by the event reads the new
        // count.
        ++self->count;
        self->arrived.Set();
    }
};

// Returns the index of the first output or input whose name matches part under
// AudioDeviceNameMatches, or -1. A count of -1, as without a server, skips the loop, and devices
// whose info cannot be read are passed over.
int FindDevice(IAudioEngine& engine, bool output, const std::string& part)
{
    int count = output ? engine.GetOutputDeviceCount() : engine.GetInputDeviceCount();
    for (int i = 0; i < count; ++i) {
        AudioDeviceInfo info;
        if ((output ? engine.GetOutputDeviceInfo(i, info) : engine.GetInputDeviceInfo(i, info))
            && AudioDeviceNameMatches(info.name, part))
            return i;
    }
    return -1;
}

// A fresh null output has rendered its first two seconds ahead before a
// monitor stream asks for short blocks, so the monitor stays silent (no data
// at all) that long. Waits until the recording receives sound; its
// recorded position then.
uint32_t WaitUntilRecording(IAudioEngine& recorder)
{
    AudioPosition position;
    // Polls 400 times at 10 ms, so it gives up after about four seconds.
    for (int i = 0; i < 400; ++i) {
        if (recorder.GetPosition(position) && position.position > 0)
            return position.position;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A non-fatal failure, so the caller goes on with a position of 0.
    ADD_FAILURE() << "the recording receives nothing";
    return 0;
}

// Uses EXPECT rather than ASSERT because a fatal assertion cannot return a value; a test that must
// not continue with a null engine asserts on the result itself.
AudioEnginePtr MakeEngine()
{
    AudioEnginePtr engine(CreateAudioEngine());
    EXPECT_TRUE(engine);
    return engine;
}

class PulseAudioEngineTest : public ::testing::Test {
protected:
    // By default plays into the test server's "PX40-Test" output. Failures are recorded as
    // expectations and the engine is returned regardless; kAudioFormatDetect lets the engine tell
    // WAV from MP3 by the bytes.
    AudioEnginePtr Player(const std::string& wavOrMp3, const std::string& outputPart = "PX40-Test")
    {
        AudioEnginePtr player = MakeEngine();
        int index = FindDevice(*player, true, outputPart);
        EXPECT_GE(index, 0) << player->GetErrorText();
        EXPECT_TRUE(player->SelectOutputDevice(index)) << player->GetErrorText();
        EXPECT_TRUE(player->OpenMemory(wavOrMp3.data(), wavOrMp3.size(), kAudioFormatDetect)) << player->GetErrorText();
        return player;
    }
    CTempDir m_dir;
    // Outlives the engines of a test, whose threads report to it.
    EndCounter m_ends;
};

TEST_F(PulseAudioEngineTest, ListsTheServersDevices)
{
    AudioEnginePtr engine = MakeEngine();
    const int outputs = engine->GetOutputDeviceCount();
    ASSERT_GE(outputs, 1) << engine->GetErrorText();
    // Lowercase still finds the device because the match ignores case.
    const int output = FindDevice(*engine, true, "px40-test"); // any case
    ASSERT_GE(output, 0);
    AudioDeviceInfo info;
    ASSERT_TRUE(engine->GetOutputDeviceInfo(output, info));
    EXPECT_EQ(info.name, "PX40-Test");
    EXPECT_EQ(info.id, "px40");
    EXPECT_FALSE(info.monitor);

    // An input found under the output's name is its monitor, with ".monitor" added to the output's
    // id.
    const int input = FindDevice(*engine, false, "PX40-Test");
    ASSERT_GE(input, 0) << engine->GetErrorText();
    ASSERT_TRUE(engine->GetInputDeviceInfo(input, info));
    EXPECT_EQ(info.id, "px40.monitor");
    EXPECT_TRUE(info.monitor);

    // An index equal to the count is one past the last device; it is refused and the text names
    // the reason.
    EXPECT_FALSE(engine->GetOutputDeviceInfo(outputs, info));
    EXPECT_NE(engine->GetErrorText().find("no output device"), std::string::npos);
}

// A tone played into a null output and recorded from its monitor comes back
// as an MP3 of the recorded length that carries the tone for as long as it
// played, tail included.
TEST_F(PulseAudioEngineTest, RecordsWhatIsPlayedIntoAnMp3)
{
    // A null output of its own, so the recording hears nothing but this test's player.
    CNullSink sink("rec");
    ASSERT_TRUE(sink.IsLoaded());
    const std::string mp3 = m_dir.File("take.mp3");
    AudioEnginePtr recorder = MakeEngine();
    ASSERT_TRUE(recorder->SetOption(kAudioOptionInputVolume, 100));
    const int input = FindDevice(*recorder, false, sink.Description());
    ASSERT_GE(input, 0) << recorder->GetErrorText();
    ASSERT_TRUE(recorder->SelectInputDevice(input));
    // 1000 units per second, so recorder positions are read as milliseconds.
    ASSERT_TRUE(recorder->Open(kAudioLineInSource, 1000)) << recorder->GetErrorText();
    ASSERT_TRUE(recorder->OpenOutput(mp3, kAudioOutputMp3, 0)) << recorder->GetErrorText();

    const double toneSeconds = 1.5;
    // A half-scale 1 kHz tone, 1.5 s long, played into the same null output the recorder listens
    // to.
    AudioEnginePtr player = Player(WavBytes(Tone(1000, toneSeconds, 44100, 2, 0.5), 44100, 2), sink.Description());
    player->SetNotify(&EndCounter::Callback, kAudioNotifyPlaybackEnd, &m_ends);

    ASSERT_TRUE(recorder->Start()) << recorder->GetErrorText();
    // Waits out the null output's silent start; flowingAtMs is the recorded position and flowing
    // the wall time at that moment, so both clocks are compared from the same start.
    const uint32_t flowingAtMs = WaitUntilRecording(*recorder);
    const auto flowing = std::chrono::steady_clock::now();
    // 200 ms of recorded silence before the tone, which is why firstTone must be at least 15
    // blocks of 10 ms.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(player->Start()) << player->GetErrorText();
    int loudest = 0;
    // Samples the levels every 25 ms, at most 40 times (one second), or until the end is reported.
    for (int i = 0; i < 40 && !m_ends.arrived.IsSet(); ++i) {
        std::this_thread::sleep_for(25ms);
        int left = -1, right = -1;
        ASSERT_TRUE(recorder->GetLevels(left, right));
        EXPECT_TRUE(left >= 0 && left <= 100 && right >= 0 && right <= 100) << left << " " << right;
        loudest = std::max(loudest, std::max(left, right));
    }
    ASSERT_TRUE(m_ends.arrived.Wait(3000));
    // Keeps recording 300 ms after the end so the tail of the tone is in the file.
    std::this_thread::sleep_for(300ms);
    AudioPosition position;
    ASSERT_TRUE(recorder->GetPosition(position));
    const auto wallMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - flowing).count();
    EXPECT_EQ(position.live, 1u);
    ASSERT_TRUE(recorder->Stop()) << recorder->GetErrorText();
    AudioStatus status;
    ASSERT_TRUE(recorder->GetStatus(status));
    EXPECT_EQ(status.running, 0u);
    EXPECT_EQ(status.recorder, 1u);
    // Taken from the position read before Stop, which is what the file length is compared with.
    const uint32_t recordedMs = position.position;
    // Released before the MP3 is opened, so the file is read only after the engine is done with
    // it.
    recorder.reset();
    // By the level table a half-scale peak of 16384 gives 90; 80 leaves room for a quieter
    // recording.
    EXPECT_GE(loudest, 80); // a half-scale tone is 6 dB below full scale

    std::string error;
    auto stream = CMp3Stream::Open(OpenFileBytes(mp3, error), error);
    ASSERT_TRUE(stream) << error;
    EXPECT_EQ(stream->SampleRate(), 44100u);
    // Frames converted to milliseconds: for example 88200 frames at 44100 Hz give 2000 ms.
    const double fileMs = stream->TotalFrames() * 1000.0 / 44100;
    EXPECT_GE(fileMs, recordedMs);
    // The file may run up to 300 ms past the last position read, the time between that read and
    // Stop plus whole frames.
    EXPECT_LE(fileMs, recordedMs + 300.0);
    // Captured in real time from the moment sound arrived: nothing lost (the
    // bound allows for a loaded machine, not for a lost second).
    EXPECT_NEAR(double(recordedMs - flowingAtMs), double(wallMs), 400.0);

    const std::vector<int16_t> samples = DecodeAll(*stream);
    // 10 ms blocks that carry the tone.
    size_t toneBlocks = 0;
    size_t firstTone = SIZE_MAX;
    // Blocks of 441 frames, 10 ms at 44100 Hz; samples.size() / 2 is the number of stereo frames,
    // and channel 0 is the left one.
    for (size_t block = 0; block * 441 < samples.size() / 2; ++block) {
        if (TonePower(samples, 2, 0, 44100, 1000, block * 441, 441) > 0.02) {
            ++toneBlocks;
            firstTone = std::min(firstTone, block);
        }
    }
    // A 1.5 s tone covers 150 blocks of 10 ms; twelve blocks either way are allowed.
    EXPECT_NEAR(double(toneBlocks), toneSeconds * 100, 12);
    EXPECT_GE(firstTone, 15u); // the recording started before the tone
    // The right channel carries the same clean tone. A loaded machine may
    // starve the player for a moment, so the clearest 100 ms of the tone is
    // judged, not a fixed one.
    size_t clearest = firstTone * 441;
    double clearestPower = 0;
    // 100 ms windows (4410 frames) stepped by 50 ms across the 150 blocks expected to carry the
    // tone.
    for (size_t first = firstTone * 441; first + 4410 <= (firstTone + size_t(toneSeconds * 100)) * 441; first += 2205) {
        const double power = TonePower(samples, 2, 1, 44100, 1000, first, 4410);
        if (power > clearestPower) {
            clearestPower = power;
            clearest = first;
        }
    }
    EXPECT_GT(clearestPower, 0.05);
    // A clean 1 kHz tone leaves almost no power at 3 kHz, three times the tone's frequency, so
    // clipping or other distortion would show there.
    EXPECT_LT(TonePower(samples, 2, 1, 44100, 3000, clearest, 4410), 0.001);
}

// The end of a playback is reported once, with its code, on the engine's
// own thread; each playback reports its own end.
TEST_F(PulseAudioEngineTest, ReportsTheEndOncePerPlayback)
{
    // A mono tone of 0.4 s, so the end comes soon after the start.
    AudioEnginePtr player = Player(WavBytes(Tone(500, 0.4, 22050, 1), 22050, 1));
    ASSERT_TRUE(player->SetNotify(&EndCounter::Callback, kAudioNotifyPlaybackEnd, &m_ends));
    ASSERT_TRUE(player->Start()) << player->GetErrorText();
    ASSERT_TRUE(m_ends.arrived.Wait(3000));
    // Waits 400 ms past the first report so that a duplicate report would already be counted.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(m_ends.count.load(), 1);
    EXPECT_EQ(m_ends.code.load(), kAudioNotifyPlaybackEnd);
    EXPECT_EQ(m_ends.engine.load(), player.get());
    EXPECT_FALSE(m_ends.onCallerThread.load());

    AudioStatus status;
    ASSERT_TRUE(player->GetStatus(status));
    EXPECT_EQ(status.running, 0u);
    EXPECT_EQ(status.sourceLoaded, 1u);
    EXPECT_EQ(status.ended, 1u);
    AudioPosition position;
    ASSERT_TRUE(player->GetPosition(position));
    // After a natural end the progress position reads 0 while the position stays at the full
    // length, 400 ms.
    EXPECT_EQ(position.progressPosition, 0u);
    EXPECT_EQ(position.position, 400u);

    // Starting again after the end plays the sound once more and must give a second report.
    ASSERT_TRUE(player->Start());
    ASSERT_TRUE(m_ends.arrived.Wait(3000));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_ends.count.load(), 2);

    // Stopped by the caller: no report.
    ASSERT_TRUE(player->Start());
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(player->Stop());
    // 500 ms is longer than the 300 ms left of the tone, so a report, had one been sent, would
    // already be counted.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(m_ends.count.load(), 2);

    // Reports switched off.
    ASSERT_TRUE(player->SetOption(kAudioOptionNotifyEnd, 0));
    ASSERT_TRUE(player->Start());
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(m_ends.count.load(), 2);
}

TEST_F(PulseAudioEngineTest, PositionFollowsPlaybackAndSeek)
{
    AudioEnginePtr player = Player(WavBytes(Tone(440, 6.0, 44100, 2), 44100, 2));
    AudioPosition position;
    ASSERT_TRUE(player->GetPosition(position));
    EXPECT_EQ(position.live, 0u);
    EXPECT_EQ(position.progressPosition, 0u);

    ASSERT_TRUE(player->Start());
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(player->GetPosition(position));
    EXPECT_EQ(position.live, 1u);
    // 400 ms of a 6 s sound, however late the sleep ends on a loaded machine.
    EXPECT_GE(position.position, 150u);
    EXPECT_LE(position.position, 4000u);
    // Progress is whole seconds plus one: for example 1500 ms reads as 2.
    EXPECT_EQ(position.progressPosition, position.position / 1000 + 1);

    struct SeekCase {
        int mode;
        uint32_t value;
        uint32_t expectedMs;
    };
    // In progress mode the value is seconds (4 gives 4000 ms); in position mode it is
    // milliseconds. The last case returns to the start.
    for (const SeekCase& c : { SeekCase { kAudioSeekProgress, 4, 4000 }, SeekCase { kAudioSeekPosition, 1500, 1500 },
             SeekCase { kAudioSeekProgress, 0, 0 } }) {
        ASSERT_TRUE(player->Seek(c.mode, c.value)) << player->GetErrorText();
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(player->GetPosition(position));
        EXPECT_EQ(position.live, 1u);
        EXPECT_GE(position.position, c.expectedMs) << c.value;
        // Up to two seconds later than the target is allowed for the 300 ms sleep on a loaded
        // machine.
        EXPECT_LE(position.position, c.expectedMs + 2000) << c.value;
        EXPECT_EQ(position.progressPosition, position.position / 1000 + 1);
        EXPECT_EQ(position.seconds, position.position / 1000);
    }

    // Stopped: a seek sets where the next start begins.
    ASSERT_TRUE(player->Stop());
    // While stopped the position reads the seek target exactly, 5000 ms, and is not live.
    ASSERT_TRUE(player->Seek(kAudioSeekProgress, 5));
    ASSERT_TRUE(player->GetPosition(position));
    EXPECT_EQ(position.live, 0u);
    EXPECT_EQ(position.position, 5000u);
    player->SetNotify(&EndCounter::Callback, kAudioNotifyPlaybackEnd, &m_ends);
    ASSERT_TRUE(player->Start());
    // From 5 s of the 6 s tone one second remains, so two seconds are enough for the end report.
    EXPECT_TRUE(m_ends.arrived.Wait(2000)); // one second was left

    // Past the end: clamped, and the end comes at once.
    ASSERT_TRUE(player->Start());
    // Progress 100 is far past the 6 s sound; the position is clamped to 6000 ms and the end
    // follows at once.
    ASSERT_TRUE(player->Seek(kAudioSeekProgress, 100));
    EXPECT_TRUE(m_ends.arrived.Wait(1000));
    ASSERT_TRUE(player->GetPosition(position));
    EXPECT_EQ(position.position, 6000u);
}

TEST_F(PulseAudioEngineTest, LevelsShowWhatIsHeard)
{
    AudioEnginePtr tone = Player(WavBytes(Tone(440, 3.0, 44100, 2, 0.5), 44100, 2));
    // Two players on the same output at the same time, one silent, so each engine's levels must
    // come from its own sound.
    AudioEnginePtr silence = Player(WavBytes(std::vector<int16_t>(44100 * 2 * 3, 0), 44100, 2));
    int left = -1, right = -1;
    ASSERT_TRUE(tone->GetLevels(left, right));
    EXPECT_EQ(left + right, 0); // not playing
    ASSERT_TRUE(tone->Start());
    ASSERT_TRUE(silence->Start());
    std::this_thread::sleep_for(300ms);
    // The expected level is the meter's own mapping of the half-scale peak, about 90.
    const int expected = CLevelMeter::LevelFromPeak(0.5 * 32767);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(tone->GetLevels(left, right));
        EXPECT_NEAR(left, expected, 2);
        EXPECT_NEAR(right, expected, 2);
        ASSERT_TRUE(silence->GetLevels(left, right));
        EXPECT_EQ(left + right, 0);
        std::this_thread::sleep_for(20ms);
    }
    // The volume is part of what is heard: one channel off.
    ASSERT_TRUE(tone->SetVolume(0, 100));
    ASSERT_TRUE(tone->GetLevels(left, right));
    EXPECT_EQ(left, 0);
    EXPECT_NEAR(right, expected, 2);
    AudioStatus status;
    ASSERT_TRUE(tone->GetStatus(status));
    EXPECT_EQ(status.volumeLeft, 0u);
    EXPECT_EQ(status.volumeRight, 100u);
}

// totalSeconds is the length with its fraction dropped and range the length rounded up: 2.5 s
// gives 2 and 3, 0.25 s gives 0 and 1, 3.0 s gives 3 and 3.
struct InfoCase {
    const char* name;
    uint32_t rate;
    uint32_t channels;
    double seconds;
    bool mp3;
    uint32_t totalSeconds;
    uint32_t range;
};

TEST_F(PulseAudioEngineTest, StreamInfoDescribesTheSound)
{
    const std::vector<InfoCase> cases = {
        { "wav stereo", 44100, 2, 2.5, false, 2, 3 },
        { "wav mono short", 8000, 1, 0.25, false, 0, 1 },
        { "mp3 mono", 22050, 1, 1.2, true, 1, 2 },
        { "mp3 stereo exact seconds", 48000, 2, 3.0, true, 3, 3 },
        { "wav over an hour", 8000, 1, 3725.0, false, 3725, 3725 },
    };
    // The hour case, 3725 s, splits into 1 h 2 min 5 s, which checks the hour and minute fields.
    for (const InfoCase& c : cases) {
        // Silence is as long as a tone, and quicker to make for an hour.
        const std::vector<int16_t> samples = c.seconds > 60
            ? std::vector<int16_t>(size_t(c.seconds * c.rate) * c.channels, 0)
            : Tone(440, c.seconds, c.rate, c.channels);
        const std::string path = m_dir.File(std::string(c.name) + (c.mp3 ? ".mp3" : ".wav"));
        if (c.mp3)
            WriteMp3(path, samples, c.rate, c.channels);
        else
            WriteFileBytes(path, WavBytes(samples, c.rate, c.channels));
        AudioEnginePtr engine = MakeEngine();
        ASSERT_TRUE(engine->Open(path, 1000)) << c.name << ": " << engine->GetErrorText();
        AudioStreamInfo info;
        ASSERT_TRUE(engine->GetStreamInfo(info)) << c.name;
        EXPECT_EQ(info.unitsPerSecond, 1000u) << c.name;
        // The length in milliseconds with the fraction dropped, for example 0.25 s gives 250.
        EXPECT_EQ(info.totalMs, uint32_t(c.seconds * 1000)) << c.name;
        EXPECT_EQ(info.totalSeconds, c.totalSeconds) << c.name;
        EXPECT_EQ(info.progressRange, c.range) << c.name;
        EXPECT_EQ(info.positionPollable, 1u) << c.name;
        EXPECT_EQ(info.totalHours * 3600 + info.totalMinutes * 60 + info.totalSecondsOfMinute, c.totalSeconds)
            << c.name;
        EXPECT_LT(info.totalMinutes, 60u);
        EXPECT_EQ(info.sampleRate, c.rate) << c.name;
        EXPECT_EQ(info.channels, c.channels) << c.name;
        EXPECT_EQ(info.format, uint32_t(c.mp3 ? kAudioFormatMp3 : kAudioFormatWave)) << c.name;
    }
}

// Every failure leaves a text that says what went wrong.
TEST_F(PulseAudioEngineTest, FailuresSayWhy)
{
    const std::string garbage = m_dir.File("garbage.mp3");
    WriteFileBytes(garbage, std::string(3000, 'x'));
    const std::string wav = WavBytes(Tone(440, 0.2, 8000, 1), 8000, 1);
    struct FailCase {
        const char* name;
        std::function<bool(IAudioEngine&)> call;
        const char* expected; // part of the text
    };
    // Each call gets a fresh engine, so no earlier failure or state leaks into the next case's
    // text.
    const std::vector<FailCase> cases = {
        { "missing file", [](IAudioEngine& e) { return e.Open("/nonexistent/a.mp3", 1000); }, "No such file" },
        { "folder", [this](IAudioEngine& e) { return e.Open(m_dir.Path(), 1000); }, "not a regular file" },
        { "not a sound", [&](IAudioEngine& e) { return e.Open(garbage, 1000); }, "not an MP3 or WAV" },
        { "empty source", [](IAudioEngine& e) { return e.Open("", 1000); }, "empty" },
        { "other scheme", [](IAudioEngine& e) { return e.Open("http://example/a.mp3", 1000); }, "unsupported" },
        { "bad record volume", [](IAudioEngine& e) { return e.Open("wavein://src=line;volume=loud;", 1000); },
            "volume" },
        { "no memory", [](IAudioEngine& e) { return e.OpenMemory(nullptr, 0, kAudioFormatMp3); }, "empty" },
        { "wav said to be mp3", [&](IAudioEngine& e) { return e.OpenMemory(wav.data(), wav.size(), kAudioFormatMp3); },
            "not an MP3" },
        { "start with nothing", [](IAudioEngine& e) { return e.Start(); }, "nothing is open" },
        { "seek with nothing", [](IAudioEngine& e) { return e.Seek(kAudioSeekProgress, 1); }, "no sound" },
        { "info with nothing",
            [](IAudioEngine& e) {
                AudioStreamInfo info;
                return e.GetStreamInfo(info);
            },
            "nothing is open" },
        { "output without input", [this](IAudioEngine& e) { return e.OpenOutput(m_dir.File("x.mp3"), 1, 0); },
            "open the input" },
        { "bad output device", [](IAudioEngine& e) { return e.SelectOutputDevice(999); }, "no output device 999" },
        { "bad input device", [](IAudioEngine& e) { return e.SelectInputDevice(-7); }, "no input device -7" },
        { "unknown option", [](IAudioEngine& e) { return e.SetOption(99, 1); }, "unknown engine option" },
        { "bad bitrate", [](IAudioEngine& e) { return e.SetOption(kAudioOptionMp3Bitrate, 100); }, "bitrate" },
        { "bad volume", [](IAudioEngine& e) { return e.SetVolume(101, 0); }, "outside 0 to 100" },
    };
    for (const FailCase& c : cases) {
        AudioEnginePtr engine = MakeEngine();
        EXPECT_FALSE(c.call(*engine)) << c.name;
        EXPECT_NE(engine->GetErrorText().find(c.expected), std::string::npos)
            << c.name << ": \"" << engine->GetErrorText() << "\"";
    }

    // A recorder's file that cannot be created, and a recorder with no file.
    AudioEnginePtr recorder = MakeEngine();
    // No input device is selected here, and the line-in source still opens.
    ASSERT_TRUE(recorder->Open(kAudioLineInSource, 1000)) << recorder->GetErrorText();
    EXPECT_FALSE(recorder->OpenOutput("/nonexistent/take.mp3", kAudioOutputMp3, 0));
    EXPECT_NE(recorder->GetErrorText().find("cannot create /nonexistent/take.mp3"), std::string::npos);
    // Output type 2 is refused because only MP3 output is offered.
    EXPECT_FALSE(recorder->OpenOutput(m_dir.File("take.wav"), 2, 0));
    EXPECT_NE(recorder->GetErrorText().find("MP3 only"), std::string::npos);
    // After both outputs were refused the recorder has no file, so Start fails and says so.
    EXPECT_FALSE(recorder->Start());
    EXPECT_NE(recorder->GetErrorText().find("no recording file"), std::string::npos);
}

// With no sound server at all, everything fails with a clear text and
// nothing crashes.
TEST_F(PulseAudioEngineTest, WithoutServerFailsClearly)
{
    // Points the engines at a socket that does not exist in the temporary folder, so every
    // connection fails.
    CScopedEnv noServer("PULSE_SERVER", std::string("unix:") + m_dir.File("no-such-socket"));
    const std::string wav = m_dir.File("a.wav");
    WriteFileBytes(wav, WavBytes(Tone(440, 0.2, 8000, 1), 8000, 1));
    AudioEnginePtr engine = MakeEngine();
    ASSERT_TRUE(engine);
    // -1 marks a count that could not be taken, unlike 0 devices.
    EXPECT_EQ(engine->GetOutputDeviceCount(), -1);
    EXPECT_NE(engine->GetErrorText().find("cannot connect to the sound server"), std::string::npos)
        << engine->GetErrorText();
    EXPECT_EQ(engine->GetInputDeviceCount(), -1);
    EXPECT_FALSE(engine->Open(wav, 1000));
    EXPECT_NE(engine->GetErrorText().find("sound server"), std::string::npos);
    EXPECT_FALSE(engine->Start());
    EXPECT_FALSE(engine->Open(kAudioLineInSource, 1000));
    EXPECT_NE(engine->GetErrorText().find("sound server"), std::string::npos);

    CAudioEngines engines(nullptr);
    EXPECT_FALSE(engines.OpenPlayer("PX40", wav));
    EXPECT_NE(engines.LastErrorText().find("sound server"), std::string::npos) << engines.LastErrorText();
    // An empty device part matches any name, but the open still fails for want of a server.
    EXPECT_FALSE(engines.OpenPlayer("", wav));
    EXPECT_NE(engines.LastErrorText().find("sound server"), std::string::npos) << engines.LastErrorText();
    EXPECT_FALSE(engines.OpenRecorder("PX40", m_dir.File("take.mp3")));
    EXPECT_NE(engines.LastErrorText().find("sound server"), std::string::npos) << engines.LastErrorText();
    EXPECT_EQ(engines.Player(), nullptr);
    EXPECT_EQ(engines.Recorder(), nullptr);

    // Without a server the system volume reads as the fallback constant.
    EXPECT_EQ(GetSystemMasterVolume(), kSystemVolumeFallback);
}

// The server going away ends a playback (reported, so that no page waits
// forever) and a recording, whose file keeps what was recorded.
TEST_F(PulseAudioEngineTest, LostServerEndsPlaybackAndKeepsTheRecording)
{
    // A server of its own, so stopping it leaves the global test server untouched.
    CPulseServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // Engines made after this line connect to the private server.
    CScopedEnv env("PULSE_SERVER", server.ServerString());
    const std::string mp3 = m_dir.File("take.mp3");

    AudioEnginePtr recorder = MakeEngine();
    ASSERT_TRUE(recorder->Open(kAudioLineInSource, 1000)) << recorder->GetErrorText();
    ASSERT_TRUE(recorder->OpenOutput(mp3, kAudioOutputMp3, 0));
    ASSERT_TRUE(recorder->Start()) << recorder->GetErrorText();
    WaitUntilRecording(*recorder);
    AudioEnginePtr player = Player(WavBytes(Tone(440, 10.0, 44100, 2), 44100, 2));
    player->SetNotify(&EndCounter::Callback, kAudioNotifyPlaybackEnd, &m_ends);
    ASSERT_TRUE(player->Start());
    // Both engines run for 600 ms before the server is stopped.
    std::this_thread::sleep_for(600ms);

    server.Stop();
    // Losing the server counts as an end and is reported once, so a waiting page is not left
    // hanging.
    ASSERT_TRUE(m_ends.arrived.Wait(3000));
    EXPECT_EQ(m_ends.count.load(), 1);
    EXPECT_FALSE(player->GetErrorText().empty());
    AudioStatus status;
    ASSERT_TRUE(player->GetStatus(status));
    EXPECT_EQ(status.running, 0u);
    ASSERT_TRUE(recorder->GetStatus(status));
    EXPECT_EQ(status.running, 0u);
    EXPECT_FALSE(player->Start());
    EXPECT_FALSE(player->GetErrorText().empty());
    recorder.reset();
    player.reset();

    auto stream = CMp3Stream::Open(OpenFileBytes(mp3, error), error);
    ASSERT_TRUE(stream) << error;
    // More than 0.3 s of audio (13230 frames) must survive in the file.
    EXPECT_GT(stream->TotalFrames(), 44100u * 3 / 10);
}

// A match is the part anywhere in the name, ignoring case: "PX4" does not contain "PX40", an empty
// part matches every name, and surrounding non-ASCII text does not prevent a match.
TEST(AudioDeviceNameTest, MatchesAPartIgnoringCase)
{
    struct Case {
        const char* name;
        const char* part;
        bool matches;
    };
    for (const Case& c : { Case { "PX40 Analog Stereo", "PX40", true }, Case { "Monitor of PX40-Test", "px40", true },
             Case { "Built-in Audio", "PX40", false }, Case { "PX4", "PX40", false }, Case { "anything", "", true },
             Case { "扬声器 (PX40)", "PX40", true } })
        EXPECT_EQ(AudioDeviceNameMatches(c.name, c.part), c.matches) << c.name << " / " << c.part;
}

// Levels cover 60 dB below full scale: 32.768 is 60 dB down and gives 0, 327.68 (-40 dB) gives 33,
// 3276.8 (-20 dB) gives 67 and 16384 (about -6 dB) gives 90. Negative peaks give 0 and peaks above
// full scale give 100.
TEST(LevelMeterTest, PeaksMapOntoSixtyDecibels)
{
    struct Case {
        double peak;
        int level;
    };
    for (const Case& c : { Case { 0, 0 }, Case { -5, 0 }, Case { 1, 0 }, Case { 32.768, 0 }, Case { 327.68, 33 },
             Case { 3276.8, 67 }, Case { 16384, 90 }, Case { 32767, 100 }, Case { 40000, 100 } })
        EXPECT_EQ(CLevelMeter::LevelFromPeak(c.peak), c.level) << c.peak;
}

TEST(LevelMeterTest, ShowsTheBlocksAroundTheTimeAsked)
{
    CLevelMeter meter;
    std::vector<int16_t> loud(1000 * 2, 16384), quiet(1000 * 2, 0);
    // 1000 frames at 1000 Hz last one second, so the two blocks cover 0 to 1000 ms and 1000 to
    // 2000 ms.
    meter.Add(quiet.data(), 1000, 2, 1000, 0); // 0..1000 ms silent
    meter.Add(loud.data(), 1000, 2, 1000, 1000); // 1000..2000 ms loud
    int left, right;
    meter.Get(500, left, right);
    EXPECT_EQ(left, 0);
    meter.Get(1500, left, right);
    EXPECT_EQ(left, 90);
    // With factors of 0 and 0.5 the left level is 0, and the right peak of 8192 is about 12 dB
    // below full scale, which gives 80.
    meter.Get(1500, left, right, 0.0, 0.5);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 80);
    // At 2040 ms the window still reaches the loud block, which ended 40 ms earlier; at 2060 ms it
    // is 60 ms past and falls to 0.
    meter.Get(2040, left, right); // the window reaches back 50 ms
    EXPECT_EQ(left, 90);
    meter.Get(2060, left, right);
    EXPECT_EQ(left, 0);
}

} // namespace
} // namespace vy::test
