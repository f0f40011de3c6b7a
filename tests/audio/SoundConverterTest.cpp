/*
 * Tests CSoundConverter end to end: choosing the per-slot time limit, decoding an MP3 to a WAV
 * through StartDecode, and converting that WAV to raw PCM, a WAV image or the device format (ADPCM
 * or WAV) under a SoundRule or a RuleSet. The fixture subscribes to the decode-finished event on a
 * notify center driven by a fake UI loop, and keeps the reported status and WAV path. Decode
 * resets the status and pumps the loop until the event arrives. Each conversion replaces Output(),
 * so checks read Output() right after the call they test.
 */
#include "audio/SoundConverter.h"
#include "base/NotifyCenter.h"
#include "model/DeviceModel.h"
#include "model/FolderResourceProvider.h"
#include "model/RuleSet.h"
#include "tests/audio/SoundTestSupport.h"
#include "tests/support/FakeUiLoop.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vy;
using namespace vy::test;
using namespace vy::test::sound;

namespace {

// Members are initialised in declaration order, so m_loop must come before m_center and m_tmpDir
// before m_tmp, since each is built from the one before it.
class ConverterTest : public ::testing::Test {
protected:
    ConverterTest()
        : m_center(m_loop)
        , m_tmp(m_tmpDir.Path())
    {
        // The fake loop takes the test's own thread, so RunUntil below is what delivers the
        // decoder's event and runs the subscription callback.
        m_loop.AdoptCurrentThread();
        m_subscription = CEventSubscription(m_center, events::kDecoderFinsh, [this](const CEventBase& event) {
            // The cast relies on the center delivering only EventDecoderFinsh objects for the
            // kDecoderFinsh id.
            const auto& finished = static_cast<const EventDecoderFinsh&>(event);
            m_status = finished.Status();
            m_wavPath = finished.WavPath();
        });
    }

    // The send flow up to the decoded WAV: StartDecode, then the event.
    bool Decode(CSoundConverter& converter, int slot, const std::string& mp3, const SoundRule& rule, float volume = 100)
    {
        // Reset first: a status left over from an earlier decode would end RunUntil at once with
        // the old result.
        m_status = -1;
        if (!converter.StartDecode(slot, this, mp3, volume, false, rule))
            return false;
        // Fails if no finish event arrives before RunUntil's 20000 limit.
        if (!m_loop.RunUntil([this] { return m_status >= 0; }, 20000))
            return false;
        // Any delivered status other than 1 counts as a failed decode.
        return m_status == 1;
    }

    CFakeUiLoop m_loop;
    SNotifyCenter m_center;
    CTempDir m_tmpDir;
    CScopedTmpDir m_tmp;
    CEventSubscription m_subscription;
    int m_status = -1;
    std::string m_wavPath;
};

// Only these four fields are set; every other SoundRule field, such as the limit list, keeps its
// default.
SoundRule Rule(int adpcm, int rate, int channels, int bits = 16)
{
    SoundRule rule;
    rule.adpcm = adpcm;
    rule.soundSampleRate = rate;
    rule.channelNum = channels;
    rule.bitPerSample = bits;
    return rule;
}

} // namespace

// Rows fix SelectLimit's rule. With an empty list, slots 0 and 1 give 35, and other slots keep the
// current value (slot 3 gives 20 or 35). With a list, the slot indexes it: slot 2 of {10,20,30}
// gives 30, slot 0 gives 10, slot 4 of {5..9} gives 9. A slot past the end (5) or negative (-1)
// keeps the current value.
TEST(SoundConverter, LimitPerSlot)
{
    struct Case {
        int slot;
        std::vector<int> list;
        int current;
        int limit;
    };
    const Case cases[] = {
        { 0, {}, 20, 35 },
        { 1, {}, 20, 35 },
        { 2, {}, 20, 20 },
        { 3, {}, 20, 20 },
        { 3, {}, 35, 35 },
        { 5, { 10, 20, 30 }, 20, 20 },
        { 2, { 10, 20, 30 }, 20, 30 },
        { 0, { 10, 20, 30 }, 20, 10 },
        { 4, { 5, 6, 7, 8, 9 }, 35, 9 },
        { -1, { 10 }, 20, 20 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(CSoundConverter::SelectLimit(c.slot, c.list, c.current), c.limit);
    }
}

// 176400 bytes per second is 44100 Hz × 2 channels × 2 bytes, the decoded stereo format.
TEST_F(ConverterTest, SixtySecondsToSlotTwoTakesExactlyTwentySeconds)
{
    std::string longMp3 = LongMp3();
    ASSERT_FALSE(longMp3.empty());
    CSoundConverter converter(nullptr, &m_center);
    ASSERT_TRUE(Decode(converter, 2, longMp3, SoundRule {}));
    EXPECT_EQ(converter.Limit(), 20);

    // The decode stops on whole frames, past 20 seconds.
    CWaveFile decoded;
    ASSERT_TRUE(decoded.OpenReadOnly(m_wavPath, nullptr));
    // Strictly greater: the decode overruns the 20-second limit by part of a frame.
    EXPECT_GT(decoded.GetDataLength(), 20u * 176400);
    decoded.Close();

    // In the source's own format the converted bytes are the source bytes.
    ASSERT_TRUE(converter.ConvertToPcm(m_wavPath, Rule(1, 44100, 2)));
    // A rule with adpcm 1 still gives raw PCM here, and the trim to exactly 20 seconds happens in
    // the conversion, not the decode.
    EXPECT_EQ(converter.Output().size(), 20u * 176400);

    // The card's default format: mono, 44100 Hz, 16 bits, as a WAV image.
    ASSERT_TRUE(converter.ConvertForDevice(m_wavPath, SoundRule {}));
    const auto& image = converter.Output();
    // Mono 16-bit at 44100 Hz is 88200 bytes per second, so 20 seconds is 1764000 data bytes plus
    // the 44-byte header.
    ASSERT_EQ(image.size(), 20u * 88200 + 44);
    std::string header(image.begin(), image.begin() + 44);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    // The RIFF size counts everything after its own field: 36 more header bytes plus the data.
    EXPECT_EQ(ReadLe32(header, 4), 20u * 88200 + 36);
    // Offsets 20 to 34 hold, in order, format tag 1, channel count, sample rate, byte rate, block
    // align and bits per sample; offset 40 holds the data size.
    EXPECT_EQ(ReadLe16(header, 20), 1);
    EXPECT_EQ(ReadLe16(header, 22), 1);
    EXPECT_EQ(ReadLe32(header, 24), 44100u);
    EXPECT_EQ(ReadLe32(header, 28), 88200u);
    EXPECT_EQ(ReadLe16(header, 32), 2);
    EXPECT_EQ(ReadLe16(header, 34), 16);
    EXPECT_EQ(ReadLe32(header, 40), 20u * 88200);
    // The right channel's steady 440 Hz survives the mix to mono.
    std::vector<int16_t> mono = Samples16(image.data() + 44, image.size() - 44);
    EXPECT_GT(ToneLevel(mono, 1, 0, 44100, 440.0), 0.2);
    std::filesystem::remove(m_wavPath);
}

// A mono decode converted to 1 channel keeps its byte count; converted to 2 channels it doubles,
// each mono sample copied into both halves of a frame.
TEST_F(ConverterTest, ChannelCountFollowsTheRule)
{
    CSoundConverter converter(nullptr, &m_center);
    ASSERT_TRUE(Decode(converter, 2, Fixture("tone-mono-44100.mp3"), SoundRule {}));
    CWaveFile decoded;
    WaveFormatEx format {};
    ASSERT_TRUE(decoded.OpenReadOnly(m_wavPath, &format));
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.blockAlign, 2);
    uint32_t decodedBytes = decoded.GetDataLength();
    decoded.Close();

    struct Case {
        int channels;
        size_t length;
    };
    // Expected image sizes: header plus the decoded data, or header plus twice the data for
    // stereo.
    const Case cases[] = { { 1, 44 + decodedBytes }, { 2, 44 + 2 * size_t { decodedBytes } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        ASSERT_TRUE(converter.ConvertToWaveImage(m_wavPath, Rule(0, 44100, c.channels)));
        const auto& image = converter.Output();
        ASSERT_EQ(image.size(), c.length);
        std::string header(image.begin(), image.begin() + 44);
        EXPECT_EQ(ReadLe16(header, 22), c.channels);
        EXPECT_EQ(ReadLe16(header, 32), 2 * c.channels);
        std::vector<int16_t> samples = Samples16(image.data() + 44, image.size() - 44);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_GT(
                ToneLevel(samples, static_cast<unsigned>(c.channels), static_cast<unsigned>(ch), 44100, 440.0), 0.5);
        if (c.channels == 2) {
            // Every stereo frame must carry equal left and right samples.
            for (size_t i = 0; i + 1 < samples.size(); i += 2)
                ASSERT_EQ(samples[i], samples[i + 1]) << "frame " << i / 2;
        }
    }
    std::filesystem::remove(m_wavPath);
}

TEST_F(ConverterTest, ResampledTo48000HasTheExpectedLengthAndTheTone)
{
    CSoundConverter converter(nullptr, &m_center);
    ASSERT_TRUE(Decode(converter, 3, Fixture("tone-stereo-44100.mp3"), SoundRule {}));
    CWaveFile decoded;
    ASSERT_TRUE(decoded.OpenReadOnly(m_wavPath, nullptr));
    // 4 bytes per frame: the stereo fixture decodes to 16-bit stereo.
    uint64_t frames = decoded.GetDataLength() / 4;
    decoded.Close();

    ASSERT_TRUE(converter.ConvertForDevice(m_wavPath, Rule(0, 48000, 1)));
    const auto& image = converter.Output();
    // Frames scale by 48000/44100, rounded to nearest; one second of 44100 frames becomes exactly
    // 48000.
    uint64_t expectedFrames = (frames * 48000 + 22050) / 44100; // rounded
    EXPECT_EQ(image.size(), 44 + expectedFrames * 2);
    std::string header(image.begin(), image.begin() + 44);
    EXPECT_EQ(ReadLe32(header, 24), 48000u);
    // Mono 16-bit at 48000 Hz: byte rate 96000.
    EXPECT_EQ(ReadLe32(header, 28), 96000u);
    EXPECT_EQ(ReadLe32(header, 40), image.size() - 44);
    std::vector<int16_t> samples = Samples16(image.data() + 44, image.size() - 44);
    // Left 440 Hz and right 660 Hz, each at half level once mixed.
    EXPECT_GT(ToneLevel(samples, 1, 0, 48000, 440.0), 0.25);
    EXPECT_GT(ToneLevel(samples, 1, 0, 48000, 660.0), 0.25);
    // A tone absent from the source must stay near zero, so the resampling adds no strong spurious
    // tone.
    EXPECT_LT(ToneLevel(samples, 1, 0, 48000, 1000.0), 0.01);
    std::filesystem::remove(m_wavPath);
}

TEST_F(ConverterTest, AdpcmRuleSendsAQuarterOfTheConvertedBytes)
{
    // 1001 mono samples, a single 1000 spike followed by silence.
    std::vector<int16_t> samples(1001, 0);
    samples[0] = 1000;
    WriteFileBytes(m_tmpDir.File("short.wav"), CanonicalWav(1, 48000, samples));
    CSoundConverter converter(nullptr, &m_center);
    ASSERT_TRUE(converter.ConvertToPcm(m_tmpDir.File("short.wav"), Rule(1, 48000, 1)));
    // Raw PCM ignores the adpcm flag: 1001 × 2 = 2002 bytes.
    EXPECT_EQ(converter.Output().size(), 2002u);

    ASSERT_TRUE(converter.ConvertForDevice(m_tmpDir.File("short.wav"), Rule(1, 48000, 1)));
    // ADPCM output is a quarter of the PCM bytes with the remainder dropped: 2002 / 4 = 500.5
    // becomes 500, with no WAV header.
    ASSERT_EQ(converter.Output().size(), 500u);
    EXPECT_EQ(converter.Output()[0] & 0x0F, 7) << "sample 1000 from the reset state";
    // Each conversion starts from the reset state: the same bytes again.
    std::vector<uint8_t> first = converter.Output();
    ASSERT_TRUE(converter.ConvertForDevice(m_tmpDir.File("short.wav"), Rule(1, 48000, 1)));
    EXPECT_EQ(converter.Output(), first);
}

// Each case first runs a successful conversion so Output() is non-empty, then checks that the
// failing call leaves it empty rather than holding the previous result.
TEST_F(ConverterTest, NoResultForARefusedFileOrAnImpossibleRule)
{
    WriteFileBytes(m_tmpDir.File("ok.wav"), CanonicalWav(1, 44100, Sine(44100, 4410, { 440 }, 0.5)));
    std::string wav24 = CanonicalWav(1, 44100, { 0, 0, 0 });
    // Byte 34 of the canonical header is the bits-per-sample field, so this file claims 24-bit
    // samples.
    wav24[34] = 24;
    WriteFileBytes(m_tmpDir.File("24bit.wav"), wav24);
    struct Case {
        const char* name;
        std::string path;
        SoundRule rule;
    };
    const Case cases[] = {
        { "24-bit WAV", m_tmpDir.File("24bit.wav"), SoundRule {} },
        { "missing WAV", m_tmpDir.File("absent.wav"), SoundRule {} },
        { "3 channels", m_tmpDir.File("ok.wav"), Rule(0, 44100, 3) },
        { "0 channels", m_tmpDir.File("ok.wav"), Rule(0, 44100, 0) },
        { "rate 0", m_tmpDir.File("ok.wav"), Rule(0, 0, 1) },
        { "24 bits", m_tmpDir.File("ok.wav"), Rule(0, 44100, 1, 24) },
        { "65537 channels", m_tmpDir.File("ok.wav"), Rule(1, 44100, 65537) },
    };
    CSoundConverter converter(nullptr, &m_center);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(converter.ConvertForDevice(m_tmpDir.File("ok.wav"), SoundRule {}));
        EXPECT_FALSE(converter.ConvertToWaveImage(c.path, c.rule));
        EXPECT_TRUE(converter.Output().empty());
        ASSERT_TRUE(converter.ConvertForDevice(m_tmpDir.File("ok.wav"), SoundRule {}));
        EXPECT_FALSE(converter.ConvertToPcm(c.path, c.rule));
        EXPECT_TRUE(converter.Output().empty());
    }
    EXPECT_EQ(ReadFileBytes(m_tmpDir.File("24bit.wav")), wav24) << "a refused file is left as it was";
    EXPECT_FALSE(std::filesystem::exists(m_tmpDir.File("absent.wav"))) << "nothing is created";
}

// Degenerate decoded WAVs (kept in the fuzz corpus): no result, and no huge
// output from a rate no sound is recorded at.
TEST_F(ConverterTest, NoResultForADegenerateSource)
{
    // 7999 Hz is just below the 8000 Hz that the next test converts successfully.
    WriteFileBytes(m_tmpDir.File("7999.wav"), CanonicalWav(1, 7999, Sine(7999, 800, { 440 }, 0.5)));
    const std::string corpus = SourceDir() + "/fuzz/corpus/sound_convert/";
    const std::string cases[] = {
        corpus + "zero-rate.wav", // 44100 Hz, no byte rate
        corpus + "short-data.wav", // stereo, one byte of data
        corpus + "rate-1hz.wav", // 300 bytes at 1 Hz
        corpus + "rate-1hz-5000.wav", // 5000 bytes at 1 Hz
        m_tmpDir.File("7999.wav"),
    };
    CSoundConverter converter(nullptr, &m_center);
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        // Both output paths, WAV image and ADPCM, must refuse each source.
        for (int adpcm : { 0, 1 }) {
            EXPECT_FALSE(converter.ConvertForDevice(path, Rule(adpcm, 48000, 2)));
            EXPECT_TRUE(converter.Output().empty());
        }
    }
}

TEST_F(ConverterTest, LowestRateIsConvertedUpToTheLimitOnly)
{
    // 25 seconds at 8000 Hz; a fresh converter limits to 20 seconds.
    WriteFileBytes(m_tmpDir.File("8000.wav"), CanonicalWav(1, 8000, Sine(8000, 25 * 8000, { 440 }, 0.5)));
    CSoundConverter converter(nullptr, &m_center);
    ASSERT_EQ(converter.Limit(), 20);
    ASSERT_TRUE(converter.ConvertToPcm(m_tmpDir.File("8000.wav"), Rule(0, 48000, 2)));
    // 20 seconds at 48000 Hz, stereo, 2 bytes per sample: 3840000 bytes, the 25-second source cut
    // at the limit.
    EXPECT_EQ(converter.Output().size(), 20u * 48000 * 4);
    std::vector<int16_t> stereo = Samples16(converter.Output().data(), converter.Output().size());
    // The mono tone reaches the right channel near its source level of 0.5.
    EXPECT_GT(ToneLevel(stereo, 2, 1, 48000, 440.0), 0.4);
}

// The limit persists across decodes on one converter.
TEST_F(ConverterTest, StartDecodeKeepsTheLimitForSlotsWithoutOne)
{
    SoundRule withList;
    withList.maxInterceptDurations = { 10, 20, 30 };
    CSoundConverter converter(nullptr, &m_center);
    // Slot 5 is past the end of {10,20,30}, so the default 20 stays.
    ASSERT_TRUE(Decode(converter, 5, Fixture("tone-mono-44100.mp3"), withList));
    EXPECT_EQ(converter.Limit(), 20);
    std::filesystem::remove(m_wavPath);
    ASSERT_TRUE(Decode(converter, 1, Fixture("tone-mono-44100.mp3"), SoundRule {}));
    // Slot 1 with no list gives 35.
    EXPECT_EQ(converter.Limit(), 35);
    std::filesystem::remove(m_wavPath);
    ASSERT_TRUE(Decode(converter, 5, Fixture("tone-mono-44100.mp3"), SoundRule {}));
    // Slot 5 with no list keeps the 35 from the previous decode rather than going back to 20.
    EXPECT_EQ(converter.Limit(), 35);
    std::filesystem::remove(m_wavPath);
}

namespace {

// Builds a rule document with ADPCM 1, 22050 Hz, 16 bits, the given channel count and the given
// comma-separated limit list.
std::string SoundRuleDocument(int channels, const std::string& limits)
{
    return "<?xml version=\"1.0\"?><VyAudio><Rule><Section Name=\"SoundDownloadRule\">"
           "<Item name=\"ADPCM\" value=\"1\"/><Item name=\"SoundSampleRate\" value=\"22050\"/>"
           "<Item name=\"SoundFormat\" ChannelNum=\""
        + std::to_string(channels) + "\" BitPerSample=\"16\" MaxInterceptDuration=\"" + limits
        + "\"/></Section></Rule></VyAudio>";
}

} // namespace

// The channel count comes from the document, while the model override decides rate and ADPCM. PX40
// gives 44100 Hz as a WAV image; PX50, and the name px40 which does not match PX40, give 48000 Hz
// as ADPCM. For PX50 with 2 channels, one second is 192000 PCM bytes and 48000 ADPCM bytes.
TEST_F(ConverterTest, FormatComesFromTheRuleSetWithTheModelOverride)
{
    std::vector<int16_t> samples = Sine(44100, 44100, { 440, 440 }, 0.5); // one second, stereo
    WriteFileBytes(m_tmpDir.File("tone.wav"), CanonicalWav(2, 44100, samples));
    struct Case {
        const char* model;
        int channels;
        size_t rate; // the model's rate, whatever the document says (22050)
        bool adpcm;
    };
    const Case cases[] = {
        { "PX40", 2, 44100, false }, { "PX40", 1, 44100, false }, { "PX50", 2, 48000, true },
        { "px40", 1, 48000, true }, // the model name matches exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.channels));
        RuleSet rules;
        ASSERT_TRUE(rules.LoadText(SoundRuleDocument(c.channels, "1,2,3")));
        rules.ApplyModelOverride(c.model);
        CSoundConverter converter(nullptr, &m_center, &rules);
        const size_t pcmBytes = c.rate * static_cast<size_t>(c.channels) * 2; // one second
        // No rule argument: the converter reads the RuleSet it was given.
        ASSERT_TRUE(converter.ConvertToPcm(m_tmpDir.File("tone.wav")));
        EXPECT_EQ(converter.Output().size(), pcmBytes);
        ASSERT_TRUE(converter.ConvertForDevice(m_tmpDir.File("tone.wav")));
        EXPECT_EQ(converter.Output().size(), c.adpcm ? pcmBytes / 4 : 44 + pcmBytes);
    }
}

TEST_F(ConverterTest, RuleSetIsReadAtTheMomentOfUse)
{
    RuleSet rules;
    ASSERT_TRUE(rules.LoadText(SoundRuleDocument(1, "1,2,3")));
    rules.ApplyModelOverride("PX40");
    CSoundConverter converter(nullptr, &m_center, &rules);
    // No rule argument: the limit list comes from the RuleSet, and slot 1 picks entry 1 of
    // {1,2,3}.
    ASSERT_TRUE(converter.StartDecode(1, this, Fixture("tone-mono-44100.mp3"), 100, false));
    ASSERT_TRUE(m_loop.RunUntil([this] { return m_status >= 0; }, 20000));
    ASSERT_EQ(m_status, 1);
    EXPECT_EQ(converter.Limit(), 2) << "slot 1 takes entry 1 of the list";

    // A reload between decode and conversion (a device change) is seen.
    ASSERT_TRUE(rules.LoadText(SoundRuleDocument(2, "")));
    rules.ApplyModelOverride("PX40");
    // The conversion sees the reloaded document's 2 channels, so the converter does not copy the
    // rule at construction or decode time.
    ASSERT_TRUE(converter.ConvertForDevice(m_wavPath));
    std::string header(converter.Output().begin(), converter.Output().begin() + 44);
    EXPECT_EQ(ReadLe16(header, 22), 2);
    std::filesystem::remove(m_wavPath);
}

// Loads the rule documents from the data folder, then checks that slot 2's limit and the device
// format both follow the PX40 rules.
TEST_F(ConverterTest, ShippedRulesGiveThePx40FormatAndLimits)
{
    std::string longMp3 = LongMp3();
    ASSERT_FALSE(longMp3.empty());
    CFolderResourceProvider documents(SourceDir() + "/data/archive");
    RuleSet rules;
    ASSERT_TRUE(rules.Load(documents));
    rules.ApplyModelOverride(kModelPX40);
    ASSERT_FALSE(rules.MaxInterceptDurations().empty());
    const int slot = 2;
    ASSERT_LT(static_cast<size_t>(slot), rules.MaxInterceptDurations().size());
    int limit = rules.MaxInterceptDurations()[slot];

    CSoundConverter converter(nullptr, &m_center, &rules);
    ASSERT_TRUE(converter.StartDecode(slot, this, longMp3, 100, false));
    ASSERT_TRUE(m_loop.RunUntil([this] { return m_status >= 0; }, 20000));
    ASSERT_EQ(m_status, 1);
    EXPECT_EQ(converter.Limit(), limit);
    ASSERT_TRUE(converter.ConvertForDevice(m_wavPath));
    const size_t bytesPerSecond
        = static_cast<size_t>(rules.SoundSampleRate()) * rules.ChannelNum() * rules.BitPerSample() / 8;
    // The device image is the header plus exactly limit seconds at the rule's rate, channels and
    // bits.
    EXPECT_EQ(converter.Output().size(), 44 + static_cast<size_t>(limit) * bytesPerSecond);
    std::filesystem::remove(m_wavPath);
}
