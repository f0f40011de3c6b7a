// The conversion of a decoded WAV to the card's format: any header, rate and
// length either converts within the slot limit or gives no result.
#include "audio/SoundConverter.h"
#include "fuzz/FuzzTempFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const vy::fuzz::CFuzzTempFile file("decoded.wav");
    if (!file.Write(data, size))
        return 0;
    // The input's length picks the card's format, so that any WAV file is an
    // input as it is.
    const size_t pick = size % 16;
    vy::SoundRule rule;
    rule.adpcm = pick & 1;
    rule.channelNum = 1 + (pick >> 1 & 1);
    rule.soundSampleRate = (pick & 4) ? 48000 : 44100;
    rule.bitPerSample = (pick & 8) ? 8 : 16;
    vy::CSoundConverter converter;
    if (!converter.ConvertForDevice(file.Path(), rule))
        return 0;
    const uint64_t limit
        = static_cast<uint64_t>(converter.Limit()) * rule.soundSampleRate * rule.channelNum * (rule.bitPerSample / 8);
    if (converter.Output().size() > limit + 44)
        std::abort();
    return 0;
}
