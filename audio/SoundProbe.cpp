#include "audio/SoundProbe.h"

#include "audio/ByteSource.h"
#include "audio/Mp3Stream.h"

namespace vy {

bool IsPlayableMp3(const std::string& path, std::string& error)
{
    std::unique_ptr<IByteSource> bytes = OpenFileBytes(path, error);
    if (!bytes)
        return false;
    std::unique_ptr<CMp3Stream> stream = CMp3Stream::Open(std::move(bytes), error);
    if (!stream)
        return false;
    if (stream->TotalFrames() == 0) {
        error = "it holds no sound";
        return false;
    }
    return true;
}

} // namespace vy
