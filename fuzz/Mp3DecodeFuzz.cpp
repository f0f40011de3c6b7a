// The MP3 path up to PCM: the stream scans the frames, then decodes to the end
// and from a seek point.
#include "audio/ByteSource.h"
#include "audio/Mp3Stream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    std::unique_ptr<vy::CMp3Stream> stream = vy::CMp3Stream::Open(vy::CopyMemoryBytes(data, size), error);
    if (!stream)
        return 0;
    const uint32_t channels = stream->Channels();
    if (channels < 1 || channels > 2)
        std::abort();
    std::vector<int16_t> pcm(1152 * channels);
    while (stream->Read(pcm.data(), 1152) > 0) { }
    stream->Seek(stream->TotalFrames() / 3);
    (void)stream->Read(pcm.data(), 1152);
    (void)stream->BitrateKbps();
    return 0;
}
