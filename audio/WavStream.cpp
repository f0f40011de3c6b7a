/*
 * Parses the RIFF/WAVE header once in Open and then decodes frames on demand from the byte source,
 * at the position m_frame that Read advances and Seek sets. Each frame becomes interleaved 16-bit
 * samples of at most its first two channels, so callers get one sample format whatever the file
 * holds. Read goes by the parsed sizes until the source returns too few bytes, then shortens
 * m_totalFrames.
 */
#include "audio/WavStream.h"

#include "audio/AudioEngine.h"
#include "audio/WaveHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vy {
namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr size_t kReadFrames = 4096;

uint16_t U16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Example: 0.5 gives 16,384; 1.0 would be 32,768 and is clamped to 32,767; -1.0 gives -32,768; NaN
// gives silence.
int16_t FromFloat(double value)
{
    if (std::isnan(value))
        return 0;
    double scaled = std::round(value * 32768.0);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

} // namespace

std::unique_ptr<CWavStream> CWavStream::Open(std::unique_ptr<IByteSource> bytes, std::string& error)
{
    // The constructor is private, so each stream comes from here already parsed; a refused header
    // destroys it and returns null.
    std::unique_ptr<CWavStream> stream(new CWavStream(std::move(bytes)));
    if (!stream->Parse(error))
        return nullptr;
    return stream;
}

bool CWavStream::Parse(std::string& error)
{
    CWaveHeader header;
    switch (header.Parse(*m_bytes, CWaveHeader::Bounds::Truncated)) {
    case CWaveHeader::Status::Ok:
        break;
    case CWaveHeader::Status::NoRiff:
    case CWaveHeader::Status::NotWave:
        error = "not a WAV file (no RIFF/WAVE header)";
        return false;
    case CWaveHeader::Status::NoFmt:
        error = "WAV file has no format chunk";
        return false;
    case CWaveHeader::Status::NoData:
        error = "WAV file has no data chunk";
        return false;
    case CWaveHeader::Status::FmtTooShort:
        error = "WAV format chunk is too short";
        return false;
    }

    uint16_t tag = header.FormatTag();
    if (tag == CWaveHeader::kTagExtensible) {
        if (!header.HasExtensibleFields()) {
            error = "WAV extensible format chunk is too short";
            return false;
        }
        // An extensible chunk carries the real encoding in its sub-format.
        tag = header.SubFormatTag();
    }
    const uint32_t bits = header.BitsPerSample();
    m_fileChannels = header.Channels();
    m_sampleRate = header.SamplesPerSec();
    if (tag != kTagPcm && tag != kTagFloat) {
        error = "WAV encoding " + std::to_string(tag) + " is not PCM";
        return false;
    }
    if (tag == kTagPcm && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        error = "WAV PCM of " + std::to_string(bits) + " bits is not supported";
        return false;
    }
    if (tag == kTagFloat && bits != 32 && bits != 64) {
        error = "WAV float of " + std::to_string(bits) + " bits is not supported";
        return false;
    }
    if (m_fileChannels == 0 || m_sampleRate == 0 || m_sampleRate > 768000) {
        error = "WAV format has " + std::to_string(m_fileChannels) + " channels at " + std::to_string(m_sampleRate)
            + " Hz";
        return false;
    }
    m_encoding = tag == kTagFloat ? Encoding::Float : Encoding::Integer;
    m_bytesPerSample = bits / 8;
    // Never below bytes per sample times channels, so a header understating it cannot make frames
    // overlap: 16-bit stereo stated as 2 is read as 4. Both factors are at least 1, so the
    // divisions below never see zero.
    m_blockAlign = std::max<uint32_t>(header.BlockAlign(), m_bytesPerSample * m_fileChannels);
    m_outChannels = std::min<uint32_t>(m_fileChannels, 2);
    m_dataOffset = header.DataOffset();
    // Any partial frame at the end of the data is not counted.
    m_totalFrames = header.DataSize() / m_blockAlign;
    return true;
}

uint32_t CWavStream::BitrateKbps() const
{
    // Example: 44,100 Hz with 4-byte frames gives 44,100 x 4 x 8 / 1,000 = 1,411.
    return static_cast<uint32_t>(uint64_t(m_sampleRate) * m_blockAlign * 8 / 1000);
}

int CWavStream::FormatCode() const
{
    return kAudioFormatWave;
}

int16_t CWavStream::Sample(const unsigned char* p) const
{
    if (m_encoding == Encoding::Float) {
        if (m_bytesPerSample == 4) {
            float value;
            std::memcpy(&value, p, 4);
            return FromFloat(value);
        }
        double value;
        std::memcpy(&value, p, 8);
        return FromFloat(value);
    }
    switch (m_bytesPerSample) {
    case 1:
        // Unsigned 8-bit: 0 becomes -32,768, 128 becomes 0, 255 becomes 32,512.
        return static_cast<int16_t>((p[0] - 128) << 8);
    case 2:
        return static_cast<int16_t>(U16(p));
    // Little-endian, so the top two bytes are the last two: offset 1 for 24-bit, offset 2 for
    // 32-bit.
    case 3:
    case 4:
        // The top 16 bits; the lower bits are below what is played.
        return static_cast<int16_t>(U16(p + m_bytesPerSample - 2));
    default:
        return 0;
    }
}

// `out` must hold frames x Channels() samples. Reads in passes of at most kReadFrames; fewer than
// `frames` come back only at the end of the sound.
size_t CWavStream::Read(int16_t* out, size_t frames)
{
    size_t done = 0;
    while (done < frames && m_frame < m_totalFrames) {
        size_t count = static_cast<size_t>(std::min<uint64_t>({ frames - done, kReadFrames, m_totalFrames - m_frame }));
        m_raw.resize(count * m_blockAlign);
        size_t got = m_bytes->ReadAt(m_dataOffset + m_frame * m_blockAlign, m_raw.data(), m_raw.size());
        // Bytes of a partial frame are dropped; m_frame advances only by whole frames, so they are
        // read again on the next pass.
        count = got / m_blockAlign;
        if (count == 0) {
            m_totalFrames = m_frame; // the file shrank
            break;
        }
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* frame = m_raw.data() + i * m_blockAlign;
            for (uint32_t c = 0; c < m_outChannels; ++c)
                out[(done + i) * m_outChannels + c] = Sample(frame + c * m_bytesPerSample);
        }
        done += count;
        m_frame += count;
    }
    return done;
}

void CWavStream::Seek(uint64_t frame)
{
    m_frame = std::min(frame, m_totalFrames);
}

} // namespace vy
