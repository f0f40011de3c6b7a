// The WAV readers: CWaveFile on a file (as the converter and the sound pads
// open it) and the playback reader on memory, read to the end and seeked.
#include "audio/ByteSource.h"
#include "audio/WavStream.h"
#include "audio/WaveFile.h"
#include "fuzz/FuzzTempFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const vy::fuzz::CFuzzTempFile file("sound.wav");
    if (file.Write(data, size)) {
        vy::CWaveFile wave;
        vy::WaveFormatEx format;
        if (wave.OpenReadOnly(file.Path(), &format)) {
            // Every byte the reader claims is data must be readable.
            if (wave.GetDataLength() > size)
                std::abort();
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < wave.GetDataLength(); ++i)
                sum = static_cast<uint8_t>(sum + wave.Data()[i]);
        }
    }

    std::string error;
    std::unique_ptr<vy::CWavStream> stream = vy::CWavStream::Open(vy::CopyMemoryBytes(data, size), error);
    if (!stream)
        return 0;
    const uint32_t channels = stream->Channels();
    if (channels < 1 || channels > 2)
        std::abort();
    std::vector<int16_t> pcm(256 * channels);
    uint64_t frames = 0;
    while (size_t got = stream->Read(pcm.data(), 256)) {
        frames += got;
        if (frames > stream->TotalFrames())
            std::abort();
    }
    stream->Seek(stream->TotalFrames() / 2);
    (void)stream->Read(pcm.data(), 256);
    (void)stream->BitrateKbps();
    return 0;
}
