/*
 * Exercises the holder of one player engine and one recorder engine against a running sound
 * server. It covers opening by device name from a file or a memory image, the playback-end message
 * that reaches the UI thread, loading on a worker thread, keeping one server connection across
 * plays, and recording into an MP3 file. The fixture adopts the test thread as a fake UI loop,
 * writes a short stereo tone WAV into a temporary folder and keeps every playback message it is
 * sent. Tests then serve the loop with RunUntil until a predicate holds or a time in milliseconds
 * passes. Opening by the test card's name is expected to succeed on the server the environment
 * reaches.
 */
#include "EngineTestSupport.h"

#include "audio/AudioEngines.h"
#include "audio/EventPlaybackMsg.h"
#include "tests/support/FakeUiLoop.h"
#include "tests/support/PulseServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

namespace vy::test {
namespace {

// The sound server's clients other than pactl itself (their indexes); a new
// connection gets a new index.
std::set<std::string> ServerClients()
{
    std::set<std::string> clients;
    // If pactl cannot be started, the set stays empty. Its error output is discarded.
    if (FILE* pipe = popen("pactl list short clients 2>/dev/null", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            const std::string text = line;
            // The pactl process running this query is itself a client, so its line is skipped. The
            // index is the text before the first tab, and the set counts a repeated index once.
            if (text.find("pactl") == std::string::npos)
                clients.insert(text.substr(0, text.find('\t')));
        }
        pclose(pipe);
    }
    return clients;
}

// Each test gets a fresh loop, notification center, temporary folder and tone file. m_received
// holds the messages in the order they arrived.
class AudioEnginesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop takes this thread before the subscription and any engine exist, so that what
        // they post is delivered when the test serves the loop.
        m_loop.AdoptCurrentThread();
        m_wav = m_dir.File("tone.wav");
        // This is 0.3 s of 440 Hz at 22050 Hz stereo: llround(0.3 * 22050) = 6615 frames, 13230
        // samples and a 26460-byte data chunk. That is short enough for an end to arrive within
        // the three-second waits.
        WriteFileBytes(m_wav, WavBytes(Tone(440, 0.3, 22050, 2), 22050, 2));
        // The handler keeps the engines pointer, the code and the event name, so that a test can
        // check which holder a message names. The static_cast relies on the subscription being to
        // kPlaybackMsg alone.
        m_subscription = CEventSubscription(m_center, events::kPlaybackMsg, [this](const CEventBase& event) {
            const auto& message = static_cast<const EventPlaybackMsg&>(event);
            m_received.push_back({ message.Engines(), message.Code(), event.Name() });
        });
    }

    // One playback message as copied by the subscription handler.
    struct Received {
        CAudioEngines* engines;
        uint32_t code;
        std::string name;
    };

    CFakeUiLoop m_loop;
    // This is declared after m_loop, which it is built from, so the loop already exists when the
    // center is made.
    SNotifyCenter m_center { m_loop };
    CEventSubscription m_subscription;
    std::vector<Received> m_received;
    CTempDir m_dir;
    std::string m_wav;
};

// The end of a playback reaches the UI thread as one EventPlaybackMsg that
// names the holder.
TEST_F(AudioEnginesTest, PostsThePlaybackEndOnce)
{
    CAudioEngines engines(&m_center);
    ASSERT_TRUE(engines.OpenPlayer("PX40", m_wav)) << engines.LastErrorText();
    ASSERT_NE(engines.Player(), nullptr);
    EXPECT_EQ(engines.DeviceName(), "PX40");
    EXPECT_EQ(engines.Source(), m_wav);
    ASSERT_TRUE(engines.Player()->Start()) << engines.Player()->GetErrorText();
    // The test waits up to three seconds for the first message.
    ASSERT_TRUE(m_loop.RunUntil([this] { return !m_received.empty(); }, 3000));
    // The loop is served 400 ms more with a predicate that never holds, so that a late duplicate
    // message would be received before the count is checked.
    m_loop.RunUntil([] { return false; }, 400);
    ASSERT_EQ(m_received.size(), 1u);
    // The message carries the address of the holder whose player finished.
    EXPECT_EQ(m_received[0].engines, &engines);
    EXPECT_EQ(m_received[0].code, kAudioNotifyPlaybackEnd);
    EXPECT_EQ(m_received[0].name, "on_event_playback_msg");
}

// Device names that match nothing fail, with the engine gone and a text
// that says which name was looked for.
TEST_F(AudioEnginesTest, NoMatchingDeviceFailsWithText)
{
    CAudioEngines engines(&m_center);
    EXPECT_FALSE(engines.OpenPlayer("NoSuchCard", m_wav));
    EXPECT_EQ(engines.Player(), nullptr);
    EXPECT_NE(engines.LastErrorText().find("no output device whose name contains \"NoSuchCard\""), std::string::npos)
        << engines.LastErrorText();
    EXPECT_FALSE(engines.OpenRecorder("NoSuchCard", m_dir.File("take.mp3")));
    EXPECT_EQ(engines.Recorder(), nullptr);
    EXPECT_NE(engines.LastErrorText().find("no input device whose name contains \"NoSuchCard\""), std::string::npos)
        << engines.LastErrorText();
    // A failed recorder open must not have created the output file.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("take.mp3")));

    // A failed open leaves the engine's own text.
    EXPECT_FALSE(engines.OpenPlayer("PX40", m_dir.File("missing.mp3")));
    EXPECT_NE(engines.LastErrorText().find("missing.mp3"), std::string::npos) << engines.LastErrorText();
    // And a later success clears it.
    EXPECT_TRUE(engines.OpenPlayer("PX40", m_wav));
    EXPECT_EQ(engines.LastErrorText(), "");
}

TEST_F(AudioEnginesTest, OpensMemoryImagesByFormat)
{
    // This is 0.2 s of 8000 Hz mono, 1600 frames. The MP3 is written with the project's encoder
    // and read back as bytes.
    const std::string wav = WavBytes(Tone(440, 0.2, 8000, 1), 8000, 1);
    const std::string mp3 = ReadFileBytes(WriteMp3(m_dir.File("a.mp3"), Tone(440, 0.5, 44100, 1), 44100, 1));
    struct Case {
        const char* name;
        const std::string* bytes;
        int format;
        bool opens;
    };
    // Each case uses a fresh holder, and success, a non-null player and an empty error text must
    // all agree with opens. In the last two cases the stated format contradicts the bytes, so the
    // open must fail.
    for (const Case& c : { Case { "mp3", &mp3, kAudioFormatMp3, true }, Case { "wave", &wav, kAudioFormatWave, true },
             Case { "wave found by content", &wav, kAudioFormatDetect, true },
             Case { "mp3 found by content", &mp3, kAudioFormatDetect, true },
             Case { "wave said to be mp3", &wav, kAudioFormatMp3, false },
             Case { "mp3 said to be wave", &mp3, kAudioFormatWave, false } }) {
        CAudioEngines engines(&m_center);
        EXPECT_EQ(engines.OpenPlayerMemory("PX40", c.bytes->data(), c.bytes->size(), c.format), c.opens) << c.name;
        EXPECT_EQ(engines.Player() != nullptr, c.opens) << c.name;
        EXPECT_EQ(engines.LastErrorText().empty(), c.opens) << c.name << ": " << engines.LastErrorText();
    }
}

TEST_F(AudioEnginesTest, LoadsOnTheWorkerThread)
{
    CAudioEngines engines(&m_center);
    ASSERT_TRUE(engines.OpenPlayer("PX40", m_wav));
    ASSERT_TRUE(engines.Player()->Start());
    std::atomic<int> calls { 0 };
    std::atomic<bool> result { false };
    std::atomic<bool> onCaller { false };
    const auto caller = std::this_thread::get_id();
    // The callback records its outcome and whether it ran on the test thread. The values are
    // atomics because the callback is expected to run on the worker.
    auto done = [&](bool ok) {
        result = ok;
        onCaller = std::this_thread::get_id() == caller;
        ++calls;
    };
    // calls counts the callbacks, so the second request below can wait for a count of 2.
    ASSERT_TRUE(engines.OpenPlayerAsync("PX40", m_wav, done));
    // The old playback stopped at once; the worker may have opened the new
    // sound (in the same engine) already, but not started it.
    if (IAudioEngine* now = engines.Player()) {
        AudioStatus status;
        ASSERT_TRUE(now->GetStatus(status));
        EXPECT_EQ(status.running, 0u);
    }
    // The loop is served until the callback has run once. It must have reported success off this
    // thread, and loading must be over.
    ASSERT_TRUE(m_loop.RunUntil([&] { return calls.load() == 1; }, 3000));
    EXPECT_TRUE(result.load());
    EXPECT_FALSE(onCaller.load());
    EXPECT_FALSE(engines.IsLoading());
    ASSERT_NE(engines.Player(), nullptr);
    AudioStatus status;
    ASSERT_TRUE(engines.Player()->GetStatus(status));
    // A source that is loaded but not started shows in sourceLoaded.
    EXPECT_EQ(status.sourceLoaded, 1u);

    // An asynchronous open that finds no device still calls back, with false. It leaves no player
    // and an error text that names the device.
    ASSERT_TRUE(engines.OpenPlayerAsync("NoSuchCard", m_wav, done));
    ASSERT_TRUE(m_loop.RunUntil([&] { return calls.load() == 2; }, 3000));
    EXPECT_FALSE(result.load());
    EXPECT_EQ(engines.Player(), nullptr);
    EXPECT_NE(engines.LastErrorText().find("NoSuchCard"), std::string::npos);
}

// The player's engine lives on from one open to the next: one sound server
// connection for every pad, connected again once the server came back.
TEST_F(AudioEnginesTest, KeepsOneConnectionAcrossPlaysAndReconnectsAfterTheServerRestarts)
{
    CPulseServer server;
    std::string error;
    // A private server, with PULSE_SERVER pointed at it for this scope, means the client list
    // counts this holder's connections only.
    ASSERT_TRUE(server.Start(error)) << error;
    CScopedEnv env("PULSE_SERVER", server.ServerString());
    CAudioEngines engines(&m_center);
    // Opens, starts and waits for the playback end of one sound; the engine must report no error
    // afterwards.
    auto playToTheEnd = [&](const std::string& when) {
        const size_t ends = m_received.size();
        ASSERT_TRUE(engines.OpenPlayer("PX40", m_wav)) << when << ": " << engines.LastErrorText();
        ASSERT_TRUE(engines.Player()->Start()) << when << ": " << engines.Player()->GetErrorText();
        ASSERT_TRUE(m_loop.RunUntil([&] { return m_received.size() > ends; }, 3000)) << when;
        EXPECT_EQ(engines.Player()->GetErrorText(), "") << when;
    };
    std::set<std::string> clients;
    for (int play = 1; play <= 3; ++play) {
        playToTheEnd("play " + std::to_string(play));
        // This is the union of client indexes over all plays. Since a new connection gets a new
        // index, a connection per play would leave three entries.
        clients.merge(ServerClients());
    }
    EXPECT_EQ(clients.size(), 1u) << "each play made a connection of its own";

    // After the restart the old connection is gone; both later plays must succeed and share one
    // new connection.
    ASSERT_TRUE(server.Restart(error)) << error;
    playToTheEnd("the first play after the restart");
    playToTheEnd("the second play after the restart");
    EXPECT_EQ(ServerClients().size(), 1u);
}

TEST_F(AudioEnginesTest, RecorderIsReadyToRecordIntoTheFile)
{
    CAudioEngines engines(&m_center);
    const std::string file = m_dir.File("tmp_record.mp3");
    // The file holds non-MP3 text beforehand, so the first-byte check shows that the recording
    // replaced it.
    WriteFileBytes(file, "an older recording");
    ASSERT_TRUE(engines.OpenRecorder("PX40", file)) << engines.LastErrorText();
    IAudioEngine* recorder = engines.Recorder();
    ASSERT_NE(recorder, nullptr);
    AudioStatus status;
    ASSERT_TRUE(recorder->GetStatus(status));
    // After the open the recorder's output is open, but it does not run until Start.
    EXPECT_EQ(status.recorder, 1u);
    EXPECT_EQ(status.outputOpen, 1u);
    EXPECT_EQ(status.running, 0u);
    ASSERT_TRUE(recorder->Start()) << recorder->GetErrorText();
    ASSERT_TRUE(recorder->GetStatus(status));
    EXPECT_EQ(status.running, 1u);
    // It records for about 100 ms before release; the file must then hold at least four bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Releasing ends the recording, and the file is read right after it.
    engines.ReleaseRecorder();
    EXPECT_EQ(engines.Recorder(), nullptr);
    const std::string bytes = ReadFileBytes(file);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF); // an MP3 frame, the old file replaced
}

} // namespace
} // namespace vy::test
