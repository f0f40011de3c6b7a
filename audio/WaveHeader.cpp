/*
 * Parses a RIFF/WAVE file through an IByteSource. Parse resets the object, looks for the RIFF
 * chunk from offset 0 and checks its "WAVE" form. It then walks the RIFF payload twice with Find,
 * once for "fmt " and once for "data", so the two chunks may come in either order. Up to 40 bytes
 * of the format chunk are copied into m_fmt, which U16 and U32 read little-endian for the field
 * accessors. With Truncated bounds the walk runs to the file's end, and the data size is cut to
 * the bytes present.
 */
#include "audio/WaveHeader.h"

#include "base/Bytes.h"

#include <algorithm>
#include <cstring>

namespace vy {
namespace {

constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kFmtMinimum = 16;

} // namespace

uint16_t CWaveHeader::U16(size_t at) const
{
    // Bytes past what Parse managed to read stay 0, because Parse starts from a fresh object.
    return static_cast<uint16_t>(m_fmt[at] | m_fmt[at + 1] << 8);
}

uint32_t CWaveHeader::U32(size_t at) const
{
    return bytes::GetLe32(m_fmt + at);
}

bool CWaveHeader::Find(
    const IByteSource& bytes, const char id[4], uint64_t start, uint64_t end, bool clip, Chunk& chunk) const
{
    uint64_t p = start;
    // A partial chunk header at the end of the range ends the walk. Example: a "LIST" chunk of
    // size 5 at p = 12 gives next = 25, and the pad byte moves p to 26.
    while (p + kChunkHeader <= end) {
        unsigned char head[kChunkHeader];
        if (bytes.ReadAt(p, head, kChunkHeader) != kChunkHeader)
            return false;
        const uint32_t size = bytes::GetLe32(head + 4);
        const uint64_t next = p + kChunkHeader + size;
        // With clip, a chunk that runs past `end` can still match; its declared size is kept, and
        // Parse cuts the data chunk afterwards.
        if (next > end && !clip)
            return false;
        if (std::memcmp(head, id, 4) == 0) {
            chunk = { true, p + kChunkHeader, size };
            return true;
        }
        p = next + (size & 1); // chunks are padded to an even length
    }
    return false;
}

CWaveHeader::Status CWaveHeader::Parse(const IByteSource& bytes, Bounds bounds)
{
    *this = CWaveHeader();
    const bool truncated = bounds == Bounds::Truncated;
    const uint64_t fileSize = bytes.Size();

    Chunk riff;
    if (!Find(bytes, "RIFF", 0, fileSize, truncated, riff))
        return Status::NoRiff;
    // A writer that never came back to the header leaves its RIFF size at
    // 0: a truncated file is read to its end whatever the size says.
    const uint64_t riffEnd = truncated ? fileSize : riff.payload + riff.size;
    // The RIFF payload must hold at least its 4-byte form type.
    if (riffEnd < riff.payload + 4)
        return Status::NoRiff;
    unsigned char form[4];
    if (bytes.ReadAt(riff.payload, form, 4) != 4)
        return Status::NoRiff;
    if (std::memcmp(form, "WAVE", 4) != 0)
        return Status::NotWave;
    m_riffOffset = riff.payload - kChunkHeader;

    Chunk fmt, data;
    if (!Find(bytes, "fmt ", riff.payload + 4, riffEnd, truncated, fmt))
        return Status::NoFmt;
    if (!Find(bytes, "data", riff.payload + 4, riffEnd, truncated, data))
        return Status::NoData;
    m_fmtOffset = fmt.payload;
    m_fmtSize = fmt.size;
    // m_fmtRead can be less than fmt.size when the file ends inside the chunk, so both sizes are
    // checked against 16.
    m_fmtRead = static_cast<uint32_t>(bytes.ReadAt(fmt.payload, m_fmt, std::min<uint32_t>(fmt.size, kExtensibleSize)));
    if (fmt.size < kFmtMinimum || m_fmtRead < kFmtMinimum)
        return Status::FmtTooShort;

    m_dataOffset = data.payload;
    m_dataSize = data.size;
    if (truncated) {
        // Find needs the chunk header to fit before the file's end, so data.payload never exceeds
        // fileSize. Example: a 1044-byte file with its payload at 44 and a declared 4000 bytes
        // gives 1000.
        const uint64_t available = fileSize - data.payload;
        m_dataSize = data.size == UINT32_MAX ? available : std::min<uint64_t>(data.size, available);
    }
    return Status::Ok;
}

} // namespace vy
