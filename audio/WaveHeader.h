#pragma once

#include "audio/ByteSource.h"

#include <cstdint>

namespace vy {

// Where a RIFF/WAVE file keeps its "fmt " and "data" chunks, and what the
// format chunk says. The chunks may come in any order, with other chunks
// between them; odd-sized chunks carry a pad byte. The first "fmt " and the
// first "data" chunk count.
class CWaveHeader {
public:
    enum class Status { Ok, NoRiff, NotWave, NoFmt, NoData, FmtTooShort };

    enum class Bounds {
        // The RIFF chunk fits the file and every chunk fits the RIFF chunk; a
        // chunk that does not fit ends the walk.
        Whole,
        // A file cut short while being written: its sizes may claim more than
        // it holds. The walk runs to the end of the file and the data chunk
        // is cut to what the file holds.
        Truncated,
    };

    static constexpr uint16_t kTagExtensible = 0xFFFE;

    Status Parse(const IByteSource& bytes, Bounds bounds);

    uint64_t RiffOffset() const { return m_riffOffset; }
    uint64_t FmtOffset() const { return m_fmtOffset; }
    uint32_t FmtSize() const { return m_fmtSize; }
    uint64_t DataOffset() const { return m_dataOffset; }
    // The sample bytes the file holds: the declared size, or for Truncated
    // what is left of the file when less (or when the size is 0xFFFFFFFF).
    uint64_t DataSize() const { return m_dataSize; }

    // The fields of the format chunk, as the file states them.
    uint16_t FormatTag() const { return U16(0); }
    uint16_t Channels() const { return U16(2); }
    uint32_t SamplesPerSec() const { return U32(4); }
    uint32_t AvgBytesPerSec() const { return U32(8); }
    uint16_t BlockAlign() const { return U16(12); }
    uint16_t BitsPerSample() const { return U16(14); }
    // Whether the format chunk holds an extensible format's fields, and the
    // plain tag at the head of its sub-format GUID.
    bool HasExtensibleFields() const { return m_fmtRead >= kExtensibleSize; }
    uint16_t SubFormatTag() const { return U16(24); }

private:
    static constexpr uint32_t kExtensibleSize = 40;

    struct Chunk {
        bool found = false;
        uint64_t payload = 0;
        uint32_t size = 0;
    };

    // Walks the chunks in [start, end) for `id`; stops at the first chunk
    // that runs past `end` unless `clip` lets it.
    bool Find(const IByteSource& bytes, const char id[4], uint64_t start, uint64_t end, bool clip, Chunk& chunk) const;
    uint16_t U16(size_t at) const;
    uint32_t U32(size_t at) const;

    uint64_t m_riffOffset = 0;
    uint64_t m_fmtOffset = 0;
    uint32_t m_fmtSize = 0;
    uint32_t m_fmtRead = 0;
    uint64_t m_dataOffset = 0;
    uint64_t m_dataSize = 0;
    unsigned char m_fmt[kExtensibleSize] = {};
};

} // namespace vy
