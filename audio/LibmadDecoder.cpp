#include "audio/LibmadDecoder.h"

#include "audio/AudioEngine.h"
#include "audio/ByteSource.h"
#include "audio/PcmSource.h"
#include "base/Log.h"
#include "base/ResourceProvider.h"

#include <mad.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vy {
namespace {

// One frame of output: 1152 samples, two channels, two bytes each.
constexpr size_t kFrameSamples = 1152;
constexpr size_t kMaxFrameBytes = kFrameSamples * 2 * 2;
// The source is read in pieces of this size: only a piece is held at a time.
constexpr size_t kInputChunk = 64 * 1024;

bool WriteAll(int fd, const uint8_t* data, size_t length)
{
    while (length > 0) {
        ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// The volume factor on a 16-bit sample, truncating toward zero. The product
// is held within 16 bits so a factor above 1 clips instead of wrapping around.
inline int16_t ScaleSample16(int64_t s, float factor)
{
    float scaled = static_cast<float>(s) * factor;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(scaled);
}

// libmad's fixed point (one unit = 2^28) to 16 bits: round, clip, drop the
// fraction; then the volume factor.
inline int16_t ScaleSample(mad_fixed_t sample, float factor)
{
    int64_t s = static_cast<int64_t>(sample) + (1L << (MAD_F_FRACBITS - 16));
    if (s >= MAD_F_ONE)
        s = MAD_F_ONE - 1;
    else if (s < -MAD_F_ONE)
        s = -MAD_F_ONE;
    s >>= MAD_F_FRACBITS + 1 - 16;
    return ScaleSample16(s, factor);
}

// Length of an ID3v2 tag at the start of a source of `length` bytes whose
// first ten are `head` (header, body and footer), or 0 when there is none or
// its header is not well formed.
uint64_t Id3v2TagLength(const uint8_t* head, size_t headLength, uint64_t length)
{
    if (headLength < 10 || head[0] != 'I' || head[1] != 'D' || head[2] != '3' || head[3] == 0xFF || head[4] == 0xFF)
        return 0;
    if ((head[6] | head[7] | head[8] | head[9]) & 0x80)
        return 0;
    uint64_t body = static_cast<uint64_t>(head[6]) << 21 | static_cast<uint64_t>(head[7]) << 14
        | static_cast<uint64_t>(head[8]) << 7 | head[9];
    uint64_t total = 10 + body + ((head[5] & 0x10) ? 10 : 0);
    return total <= length ? total : 0;
}

} // namespace

struct CLibmadDecoder::Callbacks {
    // The next piece of the source behind what libmad has not used yet;
    // zero bytes behind the last piece let it decode the last frame.
    static mad_flow Input(void* data, mad_stream* stream)
    {
        auto* self = static_cast<CLibmadDecoder*>(data);
        if (self->m_inputEnded || !self->m_bytes)
            return MAD_FLOW_STOP;
        size_t kept = 0;
        if (stream->next_frame && self->m_inputLength > 0) {
            kept = static_cast<size_t>(self->m_input.data() + self->m_inputLength - stream->next_frame);
            std::memmove(self->m_input.data(), stream->next_frame, kept);
        }
        const size_t got = self->m_bytes->ReadAt(self->m_readOffset, self->m_input.data() + kept, kInputChunk - kept);
        self->m_readOffset += got;
        size_t length = kept + got;
        if (got == 0) {
            std::memset(self->m_input.data() + kept, 0, MAD_BUFFER_GUARD);
            length += MAD_BUFFER_GUARD;
            self->m_inputEnded = true;
        }
        self->m_inputLength = length;
        mad_stream_buffer(stream, self->m_input.data(), static_cast<unsigned long>(length));
        return MAD_FLOW_CONTINUE;
    }

    static mad_flow Filter(void*, const mad_stream*, mad_frame*) { return MAD_FLOW_CONTINUE; }

    // A bad frame is skipped.
    static mad_flow Error(void*, mad_stream*, mad_frame*) { return MAD_FLOW_CONTINUE; }

    static mad_flow Output(void* data, const mad_header*, mad_pcm* pcm)
    {
        auto* self = static_cast<CLibmadDecoder*>(data);
        if (self->IsStopRequested())
            return MAD_FLOW_STOP;
        const unsigned channels = pcm->channels >= 2 ? 2 : 1;
        const unsigned length = pcm->length;
        // One WAV holds one format: a stream that changes its rate or its
        // channels part way is refused rather than written as noise.
        if (self->m_totalSamples > 0
            && (pcm->samplerate != self->m_format.samplesPerSec || channels != self->m_format.channels)) {
            VY_LOG("%s changes from %u Hz, %u channels to %u Hz, %u channels part way", self->m_source.c_str(),
                self->m_format.samplesPerSec, self->m_format.channels, pcm->samplerate, channels);
            self->m_formatChanged = true;
            return MAD_FLOW_STOP;
        }
        self->m_totalSamples += length;

        uint8_t* out = self->m_pcm.data();
        const float factor = self->m_volumeFactor;
        for (unsigned i = 0; i < length; ++i) {
            for (unsigned ch = 0; ch < channels; ++ch) {
                int16_t v = ScaleSample(pcm->samples[ch][i], factor);
                *out++ = static_cast<uint8_t>(v);
                *out++ = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
            }
        }
        return self->TakeBlock(channels, pcm->samplerate, static_cast<size_t>(out - self->m_pcm.data()))
            ? MAD_FLOW_CONTINUE
            : MAD_FLOW_STOP;
    }
};

CLibmadDecoder::CLibmadDecoder(const IResourceProvider* resources, SNotifyCenter* center)
    : CThreadObject("LibmadDecoder")
    , m_resources(resources)
    , m_center(center)
{
}

CLibmadDecoder::~CLibmadDecoder()
{
    Reset();
}

int CLibmadDecoder::MakeTempFile(std::string& path)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + kTempPrefix + "XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        VY_LOG("cannot create a temporary file %s: %s", pattern.c_str(), std::strerror(errno));
        return -1;
    }
    path = pattern;
    return fd;
}

bool CLibmadDecoder::Start(
    const std::string& source, float volumePercent, bool fromResource, const void* owner, int limitSeconds)
{
    m_owner = owner;
    m_limit = limitSeconds;
    m_volumeFactor = volumePercent / 100.0f;
    Reset();
    if (limitSeconds <= 0) {
        // No second may be kept: whatever followed would be an empty sound
        // passed off as a conversion.
        VY_LOG("sound %s: a length limit of %d seconds leaves nothing to decode", source.c_str(), limitSeconds);
        return false;
    }

    m_inputLength = 0;
    m_totalSamples = 0;
    m_writeFailed = false;
    m_formatChanged = false;
    m_format = {};
    try {
        m_pcm.resize(kMaxFrameBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_rawFd = MakeTempFile(m_rawPath);
    if (m_rawFd < 0)
        return false;
    m_fromResource = fromResource;
    m_source = source;
    m_postTo = m_center ? m_center : SNotifyCenter::Current();
    if (!CThreadObject::Start()) {
        CloseRawFile(true);
        return false;
    }
    return true;
}

void CLibmadDecoder::Reset()
{
    // The worker owns the buffers while it runs: it must have ended first.
    Stop(kStopTimeoutMs);
    CloseRawFile(true);
    std::vector<uint8_t>().swap(m_input);
    std::vector<uint8_t>().swap(m_pcm);
    m_bytes.reset();
    m_inputLength = 0;
}

void CLibmadDecoder::CloseRawFile(bool remove)
{
    if (m_rawFd >= 0) {
        ::close(m_rawFd);
        m_rawFd = -1;
    }
    if (remove && !m_rawPath.empty())
        ::unlink(m_rawPath.c_str());
    m_rawPath.clear();
}

bool CLibmadDecoder::LoadInput()
{
    std::string error;
    if (m_fromResource) {
        std::string content;
        if (!m_resources || !m_resources->Find(kBuiltInMp3Type, m_source, content) || content.empty()) {
            VY_LOG("no built-in sound %s", m_source.c_str());
            return false;
        }
        m_bytes = CopyMemoryBytes(content.data(), content.size());
    } else {
        struct stat info { };
        if (::stat(m_source.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
            VY_LOG("cannot read %s: not a regular file of a usable size", m_source.c_str());
            return false;
        }
        m_bytes = OpenFileBytes(m_source, error);
        if (!m_bytes) {
            VY_LOG("%s", error.c_str());
            return false;
        }
    }
    uint8_t head[12] = {};
    const size_t headLength = m_bytes->ReadAt(0, head, sizeof head);
    m_isWave = headLength == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    // An ID3v2 tag in front (title, cover picture) is not audio: libmad would
    // search it for frames and could play parts of a picture as noise.
    m_readOffset = m_isWave ? 0 : Id3v2TagLength(head, headLength, m_bytes->Size());
    m_inputEnded = false;
    m_inputLength = 0;
    m_input.assign(kInputChunk + MAD_BUFFER_GUARD, 0);
    return true;
}

bool CLibmadDecoder::TakeBlock(unsigned channels, uint32_t sampleRate, size_t bytes)
{
    WaveFormatEx& format = m_format;
    format.formatTag = kWaveFormatPcm;
    format.channels = static_cast<uint16_t>(channels);
    format.samplesPerSec = sampleRate;
    format.avgBytesPerSec = channels * 2 * sampleRate;
    format.blockAlign = static_cast<uint16_t>(channels * 2);
    format.bitsPerSample = 16;
    format.cbSize = 16;
    if (!WriteAll(m_rawFd, m_pcm.data(), bytes)) {
        VY_LOG("cannot write decoded sound to %s: %s", m_rawPath.c_str(), std::strerror(errno));
        m_writeFailed = true;
        return false;
    }
    if (sampleRate == 0)
        return true;
    // Whole seconds: the block that reaches the limit has been written.
    auto seconds = static_cast<int>(static_cast<float>(m_totalSamples) / static_cast<float>(sampleRate));
    return seconds < m_limit;
}

void CLibmadDecoder::DecodeWave()
{
    // A WAV file, whatever its name says: read as it is, a block at a time.
    std::string error;
    std::unique_ptr<IPcmSource> source = OpenPcmSource(std::move(m_bytes), kAudioFormatWave, error);
    if (!source || source->Channels() < 1 || source->Channels() > 2) {
        VY_LOG("cannot read %s as WAV: %s", m_source.c_str(), source ? "unsupported channels" : error.c_str());
        return;
    }
    const unsigned channels = source->Channels();
    std::vector<int16_t> block(kFrameSamples * channels);
    while (!IsStopRequested()) {
        const size_t frames = source->Read(block.data(), kFrameSamples);
        if (frames == 0)
            return;
        uint8_t* out = m_pcm.data();
        for (size_t i = 0; i < frames * channels; ++i) {
            const int16_t v = ScaleSample16(block[i], m_volumeFactor);
            *out++ = static_cast<uint8_t>(v);
            *out++ = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        }
        m_totalSamples += static_cast<uint32_t>(frames);
        if (!TakeBlock(channels, source->SampleRate(), frames * channels * 2))
            return;
    }
}

bool CLibmadDecoder::AssembleWave()
{
    struct stat info { };
    if (::fstat(m_rawFd, &info) != 0 || ::lseek(m_rawFd, 0, SEEK_SET) != 0)
        return false;
    if (static_cast<uint64_t>(info.st_size) > UINT32_MAX - 36) {
        VY_LOG("decoded sound too long for a WAV file: %lld bytes", static_cast<long long>(info.st_size));
        return false;
    }
    auto dataBytes = static_cast<uint32_t>(info.st_size);

    if (!m_wavPath.empty()) {
        ::unlink(m_wavPath.c_str());
        m_wavPath.clear();
    }
    std::string wavPath;
    int wavFd = MakeTempFile(wavPath);
    if (wavFd < 0)
        return false;

    uint8_t header[kCanonicalWaveHeaderSize];
    WriteCanonicalWaveHeader(header, m_format.channels, m_format.samplesPerSec, m_format.bitsPerSample, dataBytes);
    bool ok = WriteAll(wavFd, header, sizeof header);
    // In-kernel copy where the file system allows it, else through a buffer.
    uint64_t copied = 0;
    while (ok && copied < dataBytes) {
        ssize_t n = ::copy_file_range(m_rawFd, nullptr, wavFd, nullptr, dataBytes - copied, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        copied += static_cast<uint64_t>(n);
    }
    std::vector<uint8_t> chunk(copied < dataBytes ? 1 << 16 : 0);
    while (ok && copied < dataBytes) {
        ssize_t n = ::read(m_rawFd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        ok = WriteAll(wavFd, chunk.data(), static_cast<size_t>(n));
        copied += static_cast<uint64_t>(n);
    }
    ok = ok && copied == dataBytes;
    if (::close(wavFd) != 0)
        ok = false;
    CloseRawFile(true);
    if (!ok) {
        VY_LOG("cannot write the decoded WAV %s: %s", wavPath.c_str(), std::strerror(errno));
        ::unlink(wavPath.c_str());
        return false;
    }
    m_wavPath = wavPath;
    return true;
}

int CLibmadDecoder::Run()
{
    // Only this thread: on Linux a thread id names one thread to setpriority.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice) != 0)
        VY_LOG("cannot lower the decoder's priority: %s", std::strerror(errno));

    bool loaded = false;
    try {
        loaded = LoadInput();
    } catch (const std::bad_alloc&) {
        VY_LOG("out of memory loading %s", m_source.c_str());
        m_input.clear();
    }
    if (loaded && m_isWave) {
        DecodeWave();
    } else if (loaded) {
        mad_decoder decoder;
        mad_decoder_init(
            &decoder, this, Callbacks::Input, nullptr, Callbacks::Filter, Callbacks::Output, Callbacks::Error, nullptr);
        mad_decoder_run(&decoder, MAD_DECODER_MODE_SYNC);
        mad_decoder_finish(&decoder);
    }
    // A reset run reports nothing: its owner has moved on.
    if (IsStopRequested())
        return 0;

    int status = 0;
    if (m_formatChanged)
        status = kStatusFormatChanges;
    else if (m_totalSamples > 0 && !m_writeFailed && AssembleWave())
        status = 1;
    if (status != 1)
        CloseRawFile(true);
    VY_DEBUG("decoded %s: status %d, %u samples", m_source.c_str(), status, m_totalSamples);
    if (m_postTo)
        m_postTo->Post(std::make_shared<EventDecoderFinsh>(status == 1 ? m_wavPath : std::string(), status, m_owner));
    else
        VY_LOG("no notification center for the decoder's result");
    return status;
}

} // namespace vy
