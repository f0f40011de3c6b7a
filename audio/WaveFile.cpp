/*
 * Reads an existing WAV file, or writes a new one, through a shared memory mapping of the file.
 * OpenMapped opens and maps the file, then either parses its header with ParseHeader or, for an
 * empty writable file given a format, writes a canonical header with WriteHeader. Write appends
 * samples inside the mapping and keeps the data size field current; Close completes the RIFF size,
 * unmaps, and cuts a writable file to header plus data. m_open marks a parsed or written header,
 * and only then does Close change the file.
 */
#include "audio/WaveFile.h"

#include "audio/WaveHeader.h"
#include "base/Bytes.h"
#include "base/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vy {
namespace {

constexpr uint32_t kSizeOffset = 4;
constexpr uint32_t kDataSizeOffset = 40;

} // namespace

// Example: 44,100 Hz, 16 bits, 2 channels gives 1,411,200 >> 3 = 176,400 bytes per second.
uint32_t CanonicalAvgBytesPerSec(uint16_t channels, uint32_t rate, uint16_t bits)
{
    return (rate * bits * channels) >> 3;
}

// 16-bit stereo gives 4; a sample size below 8 bits gives 0.
uint16_t CanonicalBlockAlign(uint16_t channels, uint16_t bits)
{
    return static_cast<uint16_t>(channels * (bits / 8));
}

// Writes bytes 0 to 43 of `out`: a RIFF chunk whose size is the data plus the 36 header bytes
// after the size field, a 16-byte PCM fmt chunk, and the data chunk's header.
void WriteCanonicalWaveHeader(uint8_t* out, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes)
{
    std::memcpy(out, "RIFF", 4);
    bytes::PutLe32(out + 4, dataBytes + 36);
    std::memcpy(out + 8, "WAVE", 4);
    std::memcpy(out + 12, "fmt ", 4);
    bytes::PutLe32(out + 16, 16);
    bytes::PutLe16(out + 20, kWaveFormatPcm);
    bytes::PutLe16(out + 22, channels);
    bytes::PutLe32(out + 24, rate);
    bytes::PutLe32(out + 28, CanonicalAvgBytesPerSec(channels, rate, bits));
    bytes::PutLe16(out + 32, CanonicalBlockAlign(channels, bits));
    bytes::PutLe16(out + 34, bits);
    std::memcpy(out + 36, "data", 4);
    bytes::PutLe32(out + 40, dataBytes);
}

CWaveFile::CWaveFile() = default;

CWaveFile::~CWaveFile()
{
    Close();
}

const char* CWaveFile::ErrorText(Error error)
{
    switch (error) {
    case Error::None:
        return "no error";
    case Error::NoPath:
        return "no path given";
    case Error::CannotOpen:
        return "the file cannot be opened";
    case Error::TooLarge:
        return "the file is larger than 4 GiB";
    case Error::CannotMap:
        return "the file cannot be mapped";
    case Error::EmptyWithoutFormat:
        return "the file is empty";
    case Error::NoRiff:
        return "no complete RIFF chunk";
    case Error::NotWave:
        return "the RIFF form is not WAVE";
    case Error::NoFmt:
        return "no complete \"fmt \" chunk";
    case Error::NoData:
        return "no complete \"data\" chunk";
    case Error::FmtTooShort:
        return "the \"fmt \" chunk is shorter than 16 bytes";
    case Error::UnsupportedTag:
        return "not PCM (only format tag 1 is accepted)";
    case Error::UnsupportedChannels:
        return "unsupported channel count (only 1 or 2)";
    case Error::UnsupportedBits:
        return "unsupported sample size (only 8, 16 or 32 bits)";
    }
    return "unknown error";
}

bool CWaveFile::Open(const std::string& path, WaveFormatEx* format)
{
    return OpenMapped(path, format, false);
}

bool CWaveFile::OpenReadOnly(const std::string& path, WaveFormatEx* format)
{
    return OpenMapped(path, format, true);
}

// Close here releases the mapping and descriptor, but because m_open is not yet set, the refused
// file is neither rewritten nor cut.
bool CWaveFile::Fail(Error error, uint32_t value)
{
    Close();
    m_lastError = error;
    m_lastErrorValue = value;
    return false;
}

std::string CWaveFile::LastErrorText() const
{
    std::string text = ErrorText(m_lastError);
    switch (m_lastError) {
    case Error::CannotOpen:
        // A value of 0, from a path that is neither a regular file nor a directory, gives the
        // plain text.
        return m_lastErrorValue ? text + ": " + std::strerror(static_cast<int>(m_lastErrorValue)) : text;
    case Error::UnsupportedTag:
        return text + ", the file has tag " + std::to_string(m_lastErrorValue);
    case Error::UnsupportedChannels:
        return text + ", the file has " + std::to_string(m_lastErrorValue);
    case Error::UnsupportedBits:
        return text + ", the file has " + std::to_string(m_lastErrorValue) + " bits";
    default:
        return text;
    }
}

bool CWaveFile::OpenMapped(const std::string& path, WaveFormatEx* format, bool readOnly)
{
    // An object that is already open returns true at once, leaving `format` unfilled and the last
    // error untouched.
    if (m_view)
        return true;
    m_lastError = Error::None;
    m_lastErrorValue = 0;
    if (path.empty()) {
        m_lastError = Error::NoPath;
        return false;
    }

    // Only write mode creates a missing file.
    int flags = readOnly ? O_RDONLY : O_RDWR | O_CREAT;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        int error = errno;
        VY_LOG("cannot open %s: %s", path.c_str(), std::strerror(error));
        m_lastError = Error::CannotOpen;
        m_lastErrorValue = static_cast<uint32_t>(error);
        return false;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        m_lastError = Error::CannotOpen;
        // A directory reports EISDIR; a failed fstat leaves `info` zeroed and reports 0.
        m_lastErrorValue = S_ISDIR(info.st_mode) ? EISDIR : 0;
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Sizes in the header are 32-bit: a larger file cannot be described.
    if (static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
        ::close(fd);
        m_lastError = Error::TooLarge;
        return false;
    }
    uint32_t fileSize = static_cast<uint32_t>(info.st_size);
    // An empty file has no header to read, and writing a header needs a format.
    if (fileSize == 0 && (readOnly || !format)) {
        // Leaves the (possibly just created) file empty, as Close would.
        ::close(fd);
        m_lastError = Error::EmptyWithoutFormat;
        return false;
    }

    // A new file is mapped at kNewFileMapSize, which bounds the data Write can add to it.
    uint32_t mapSize = fileSize ? fileSize : kNewFileMapSize;
    // A mapping cannot reach past the end of the file: grow the new file to
    // the mapped size; Close cuts it back to header + data.
    if (fileSize == 0 && ::ftruncate(fd, mapSize) != 0) {
        // On failure the new file is cut back to empty.
        VY_LOG("cannot size %s: %s", path.c_str(), std::strerror(errno));
        ::ftruncate(fd, 0);
        ::close(fd);
        m_lastError = Error::CannotMap;
        return false;
    }
    int protection = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    // MAP_SHARED makes writes to the view land in the file itself.
    void* view = ::mmap(nullptr, mapSize, protection, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        VY_LOG("cannot map %s: %s", path.c_str(), std::strerror(errno));
        if (fileSize == 0)
            ::ftruncate(fd, 0);
        ::close(fd);
        m_lastError = Error::CannotMap;
        return false;
    }
    m_fd = fd;
    m_view = static_cast<uint8_t*>(view);
    m_mappedSize = mapSize;
    m_readOnly = readOnly;

    if (fileSize != 0)
        return ParseHeader(fileSize, format);

    // `format` cannot be null here: an empty file without one was refused above.
    m_format = *format;
    WriteHeader();
    return true;
}

bool CWaveFile::ParseHeader(uint32_t fileSize, WaveFormatEx* format)
{
    CWaveHeader header;
    switch (header.Parse(*ViewMemoryBytes(m_view, fileSize), CWaveHeader::Bounds::Whole)) {
    case CWaveHeader::Status::Ok:
        break;
    case CWaveHeader::Status::NoRiff:
        return Fail(Error::NoRiff);
    case CWaveHeader::Status::NotWave:
        return Fail(Error::NotWave);
    case CWaveHeader::Status::NoFmt:
        return Fail(Error::NoFmt);
    case CWaveHeader::Status::NoData:
        return Fail(Error::NoData);
    case CWaveHeader::Status::FmtTooShort:
        return Fail(Error::FmtTooShort);
    }

    uint16_t tag = header.FormatTag();
    uint16_t channels = header.Channels();
    uint16_t bits = header.BitsPerSample();
    if (tag != kWaveFormatPcm)
        return Fail(Error::UnsupportedTag, tag);
    if (channels != 1 && channels != 2)
        return Fail(Error::UnsupportedChannels, channels);
    if (bits != 8 && bits != 16 && bits != 32)
        return Fail(Error::UnsupportedBits, bits);

    // Kept exactly as the file states them, not recomputed.
    m_format.formatTag = kWaveFormatPcm;
    m_format.channels = channels;
    m_format.samplesPerSec = header.SamplesPerSec();
    m_format.avgBytesPerSec = header.AvgBytesPerSec();
    m_format.blockAlign = header.BlockAlign();
    m_format.bitsPerSample = bits;
    m_format.cbSize = 0;
    if (format)
        *format = m_format;

    // The whole header fits the file, which is below 4 GiB.
    m_data = m_view + header.DataOffset();
    m_dataLength = static_cast<uint32_t>(header.DataSize());
    m_headerLength = static_cast<uint32_t>(header.DataOffset());
    m_riffOffset = static_cast<uint32_t>(header.RiffOffset());
    // When the fmt chunk comes after the data, appending would overwrite it; the file's length is
    // then kept, Write refuses, and Close neither cuts nor resizes the file.
    m_keptLength = header.FmtOffset() > header.DataOffset() ? fileSize : 0;
    m_open = 1;
    m_headerDirty = false;
    return true;
}

void CWaveFile::WriteHeader()
{
    // The derived fields are computed from channels, rate and bits, replacing whatever the
    // caller's format stated.
    m_format.formatTag = kWaveFormatPcm;
    m_format.avgBytesPerSec
        = CanonicalAvgBytesPerSec(m_format.channels, m_format.samplesPerSec, m_format.bitsPerSample);
    m_format.blockAlign = CanonicalBlockAlign(m_format.channels, m_format.bitsPerSample);
    m_format.cbSize = 0;
    WriteCanonicalWaveHeader(m_view, m_format.channels, m_format.samplesPerSec, m_format.bitsPerSample, 0);
    // The RIFF size reads 0 until FlushHeader or Close sets it.
    bytes::PutLe32(m_view + kSizeOffset, 0);
    m_data = m_view + kCanonicalWaveHeaderSize;
    m_dataLength = 0;
    m_headerLength = kCanonicalWaveHeaderSize;
    m_riffOffset = 0;
    m_open = 1;
    m_headerDirty = true;
}

void CWaveFile::FlushHeader()
{
    if (m_open && m_headerDirty && !m_readOnly) {
        // Example: 1,000 data bytes give a RIFF size of 1,036.
        bytes::PutLe32(m_view + kSizeOffset, m_dataLength + 36);
        bytes::PutLe32(m_view + kDataSizeOffset, m_dataLength);
        m_headerDirty = false;
    }
}

// Copies from the start of the data on every call, up to `capacity` bytes; there is no read
// position.
uint32_t CWaveFile::Read(void* destination, uint32_t capacity)
{
    if (!m_data || !m_dataLength || !destination || !capacity)
        return 0;
    uint32_t count = m_dataLength < capacity ? m_dataLength : capacity;
    std::memcpy(destination, m_data, count);
    return count;
}

// Returns how many bytes were appended: fewer than `bytes` when the mapping is full or a size
// field would overflow, and 0 for a read-only, unopened or kept-length file.
uint32_t CWaveFile::Write(const void* source, uint32_t bytes)
{
    if (!m_open || m_readOnly || !source || !bytes || m_keptLength)
        return 0;
    uint64_t used = static_cast<uint64_t>(m_headerLength) + m_dataLength;
    uint64_t room = m_mappedSize > used ? m_mappedSize - used : 0;
    // Both size fields are 32-bit; the RIFF size adds the header to the data.
    uint64_t limit = UINT32_MAX - 36 - static_cast<uint64_t>(m_dataLength);
    // The smallest of the three bounds wins; data never exceeds UINT32_MAX - 36, so data + 36 in
    // the RIFF size still fits 32 bits.
    uint32_t count = static_cast<uint32_t>(std::min<uint64_t>({ bytes, room, limit }));
    if (!count)
        return 0;
    std::memcpy(m_data + m_dataLength, source, count);
    // RIFF places each chunk's 4-byte size just ahead of its bytes, so the size field written next
    // sits 4 bytes before m_data, for parsed and new files alike.
    m_dataLength += count;
    // The data chunk's own size field; Close makes the RIFF size follow.
    bytes::PutLe32(m_data - 4, m_dataLength);
    return count;
}

void CWaveFile::Close()
{
    if (m_open && m_headerDirty)
        FlushHeader();
    // A kept-length file keeps its size; otherwise the file ends after the last data byte, and any
    // chunks that followed the data are cut off.
    uint32_t finalLength = m_keptLength ? m_keptLength : m_headerLength + m_dataLength;
    // Cutting the file after the samples must leave a RIFF chunk that still
    // fits the file, or the file could not be opened again.
    if (m_open && !m_readOnly && m_view && !m_keptLength && finalLength >= m_riffOffset + 8) {
        // Example: a RIFF chunk at offset 0 and a final length of 1,044 give 1,036.
        uint32_t riffSize = finalLength - m_riffOffset - 8;
        if (bytes::GetLe32(m_view + m_riffOffset + kSizeOffset) != riffSize)
            bytes::PutLe32(m_view + m_riffOffset + kSizeOffset, riffSize);
    }
    m_headerDirty = false;
    m_data = nullptr;
    if (m_view) {
        ::munmap(m_view, m_mappedSize);
        m_view = nullptr;
    }
    m_mappedSize = 0;
    if (m_fd >= 0) {
        // Only a file whose header was parsed or written is cut: a refused
        // file is left exactly as it was.
        if (m_open && !m_readOnly && ::ftruncate(m_fd, finalLength) != 0)
            VY_LOG("cannot cut the file to %u bytes: %s", finalLength, std::strerror(errno));
        ::close(m_fd);
        m_fd = -1;
    }
    // Clearing every field lets the same object open another file, since OpenMapped checks m_view
    // to tell whether one is open.
    m_dataLength = 0;
    m_headerLength = 0;
    m_riffOffset = 0;
    m_keptLength = 0;
    m_open = 0;
    m_readOnly = false;
}

} // namespace vy
