/*
 * Tests CWaveHeader::Parse, which finds the fmt and data chunks of a RIFF/WAVE image in any order.
 * Each case runs twice: with Bounds::Whole, sizes that run past the end of the bytes make the
 * parse fail; with Bounds::Truncated, they are accepted and the data size becomes the bytes
 * actually present. Each Case gives the status for both modes and, for Ok, the data offset and
 * both sizes. Every accepted file uses the same stereo 44100 Hz 16-bit fmt and the 8 kSamples
 * bytes.
 */
#include "audio/WaveHeader.h"
#include "tests/audio/SoundTestSupport.h"

#include <gtest/gtest.h>

using namespace vy;
using namespace vy::test::sound;

namespace {

using Status = CWaveHeader::Status;
using Bounds = CWaveHeader::Bounds;

std::string Fmt()
{
    return CWavBuilder::FmtPayload(1, 2, 44100, 16);
}

// One file read both ways: whole (as the converter opens files in place) and
// truncated (as playback reads files still being written).
struct Case {
    const char* name;
    std::string file;
    Status whole;
    Status truncated;
    uint64_t dataOffset; // where the samples start when found
    uint64_t wholeSize; // the data size read whole
    uint64_t truncatedSize; // and read as truncated
};

} // namespace

TEST(WaveHeader, FindsTheChunksInAnyOrderWithinTheirBounds)
{
    const std::string oddList = "INFOISFT" + Le32(5) + "abcde"; // 17 bytes, padded to 18
    const std::string fmt = Fmt();
    // Offsets: canonical is 44. With data first it is 12 + 8 = 20. The odd LIST case gives 12 + 24
    // + 26 (8 + 17 padded to 18) + 8 = 70. The fmt that declares 16 bytes but has 6 gives NoFmt
    // whole and FmtTooShort truncated. Oversized data or RIFF sizes, including 0xFFFFFFFF and a
    // RIFF size of 0, fail whole but give 8 bytes truncated.
    const Case cases[] = {
        { "canonical", CWavBuilder().Chunk("fmt ", fmt).Chunk("data", kSamples).Build(), Status::Ok, Status::Ok, 44, 8,
            8 },
        { "fmt after the samples", CWavBuilder().Chunk("data", kSamples).Chunk("fmt ", fmt).Build(), Status::Ok,
            Status::Ok, 20, 8, 8 },
        { "odd chunk with its pad byte between fmt and data",
            CWavBuilder().Chunk("fmt ", fmt).Chunk("LIST", oddList).Chunk("data", kSamples).Build(), Status::Ok,
            Status::Ok, 12 + 24 + 26 + 8, 8, 8 },
        { "data running past the end of the file",
            CWavBuilder().Chunk("fmt ", fmt).Raw("data" + Le32(1000) + kSamples).Build(), Status::NoData, Status::Ok,
            44, 0, 8 },
        { "data of unknown length", CWavBuilder().Chunk("fmt ", fmt).Raw("data" + Le32(0xFFFFFFFF) + kSamples).Build(),
            Status::NoData, Status::Ok, 44, 0, 8 },
        { "RIFF size never written", CWavBuilder().Chunk("fmt ", fmt).Chunk("data", kSamples).Build(0), Status::NoRiff,
            Status::Ok, 44, 0, 8 },
        { "RIFF size beyond the file", CWavBuilder().Chunk("fmt ", fmt).Chunk("data", kSamples).Build(500),
            Status::NoRiff, Status::Ok, 44, 0, 8 },
        { "chunk size near 4 GiB before fmt",
            CWavBuilder().Raw("LIST" + Le32(0xFFFFFFF8)).Chunk("fmt ", fmt).Chunk("data", kSamples).Build(),
            Status::NoFmt, Status::NoFmt, 0, 0, 0 },
        { "fmt cut by the end of the file",
            CWavBuilder().Chunk("data", kSamples).Raw("fmt " + Le32(16) + fmt.substr(0, 6)).Build(), Status::NoFmt,
            Status::FmtTooShort, 0, 0, 0 },
        { "fmt shorter than 16 bytes", CWavBuilder().Chunk("fmt ", fmt.substr(0, 4)).Chunk("data", kSamples).Build(),
            Status::FmtTooShort, Status::FmtTooShort, 0, 0, 0 },
        { "no data", CWavBuilder().Chunk("fmt ", fmt).Build(), Status::NoData, Status::NoData, 0, 0, 0 },
        { "not WAVE", "RIFF" + Le32(12) + "AVI " + "JUNK" + Le32(0), Status::NotWave, Status::NotWave, 0, 0, 0 },
        { "not RIFF", "ID3\x03 some mp3 bytes", Status::NoRiff, Status::NoRiff, 0, 0, 0 },
        { "empty", "", Status::NoRiff, Status::NoRiff, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        for (Bounds bounds : { Bounds::Whole, Bounds::Truncated }) {
            const bool whole = bounds == Bounds::Whole;
            SCOPED_TRACE(std::string(c.name) + (whole ? ", whole" : ", truncated"));
            CWaveHeader header;
            // Each parse gets its own byte source copied from the case's bytes.
            const Status status = header.Parse(*CopyMemoryBytes(c.file.data(), c.file.size()), bounds);
            EXPECT_EQ(status, whole ? c.whole : c.truncated);
            // The accessors are checked only after an Ok status.
            if (status != Status::Ok)
                continue;
            EXPECT_EQ(header.DataOffset(), c.dataOffset);
            EXPECT_EQ(header.DataSize(), whole ? c.wholeSize : c.truncatedSize);
            // The offset and size must select exactly the 8 sample bytes from the file.
            EXPECT_EQ(c.file.substr(header.DataOffset(), header.DataSize()), kSamples);
            EXPECT_EQ(header.FormatTag(), 1);
            EXPECT_EQ(header.Channels(), 2);
            EXPECT_EQ(header.SamplesPerSec(), 44100u);
            // 44100 Hz × 4-byte frames = 176400.
            EXPECT_EQ(header.AvgBytesPerSec(), 176400u);
            EXPECT_EQ(header.BlockAlign(), 4);
            EXPECT_EQ(header.BitsPerSample(), 16);
            EXPECT_FALSE(header.HasExtensibleFields());
        }
    }
}
