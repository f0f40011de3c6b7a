/*
 * Tells whether a file yields sound by opening it as bytes, then as a PCM source, and requiring at
 * least one frame; the two public checks differ only in the format code passed, MP3 or detected
 * from content.
 */
#include "audio/SoundProbe.h"

#include "audio/AudioEngine.h"
#include "audio/ByteSource.h"
#include "audio/PcmSource.h"

namespace vy {
namespace {

bool IsPlayable(const std::string& path, int format, std::string& error)
{
    std::unique_ptr<IByteSource> bytes = OpenFileBytes(path, error);
    if (!bytes)
        return false;
    std::unique_ptr<IPcmSource> source = OpenPcmSource(std::move(bytes), format, error);
    if (!source)
        return false;
    if (source->TotalFrames() == 0) {
        error = "it holds no sound";
        return false;
    }
    return true;
}

} // namespace

bool IsPlayableMp3(const std::string& path, std::string& error)
{
    return IsPlayable(path, kAudioFormatMp3, error);
}

bool IsPlayableSound(const std::string& path, std::string& error)
{
    return IsPlayable(path, kAudioFormatDetect, error);
}

} // namespace vy
