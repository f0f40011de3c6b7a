/*
 * Keeps the recording's length in device.cfg next to the file size it was stored at, so Load can
 * tell a length written by a finished recording from a stale one and only then decode the MP3
 * itself. Store runs when a recording ends and Forget when one starts; Load compares the file's
 * current size with the stored size before paying for a decode. ReadMp3Seconds counts whole
 * seconds of MPEG audio through the audio byte and PCM sources.
 */
#include "app/record/RecordLength.h"

#include "audio/AudioEngine.h"
#include "audio/ByteSource.h"
#include "audio/PcmSource.h"
#include "base/Log.h"
#include "base/PrivateProfile.h"

#include <filesystem>
#include <system_error>

namespace vy {
namespace {

constexpr const char* kSection = "Time";
constexpr const char* kSecondsKey = "LastRecordTime";
constexpr const char* kBytesKey = "LastRecordBytes";

// Nothing when the file is missing or cannot be queried; the error_code overload keeps file_size
// from throwing.
std::optional<uintmax_t> FileSize(const std::string& path)
{
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return std::nullopt;
    return size;
}

} // namespace

CRecordLength::CRecordLength(std::string deviceCfgPath, std::string recordFile)
    : m_deviceCfg(std::move(deviceCfgPath))
    , m_recordFile(std::move(recordFile))
{
}

CRecordLength::Loaded CRecordLength::Load() const
{
    std::optional<uintmax_t> size = FileSize(m_recordFile);
    if (!size)
        return {};
    const int stored = CPrivateProfile::GetInt(m_deviceCfg, kSection, kSecondsKey, 0);
    // A negative or missing value reads as 0 seconds.
    const uint32_t storedSeconds = stored > 0 ? static_cast<uint32_t>(stored) : 0;
    const std::string storedBytes = CPrivateProfile::GetString(m_deviceCfg, kSection, kBytesKey);
    // The cheap path: an empty file, or a size equal to the stored byte count, returns the stored
    // seconds without decoding; e.g. a 480000-byte file with LastRecordBytes 480000 returns
    // LastRecordTime at once.
    if (*size == 0 || storedBytes == std::to_string(*size))
        return { storedSeconds, false };
    std::optional<uint32_t> fromFile = ReadMp3Seconds(m_recordFile);
    if (!fromFile) {
        // Not audio the program can read: the stored length is all there is.
        return { storedSeconds, false };
    }
    if (*fromFile == storedSeconds)
        return { storedSeconds, false };
    VY_LOG("the recording holds %u s but %u s were stored: it did not end with a stop", *fromFile, storedSeconds);
    // Only a decoded length that differs from the stored one marks the file as recovered, and the
    // decoded length replaces the stored one.
    return { *fromFile, true };
}

void CRecordLength::Store(uint32_t seconds) const
{
    CPrivateProfile::WriteString(m_deviceCfg, kSection, kSecondsKey, std::to_string(seconds));
    std::optional<uintmax_t> size = FileSize(m_recordFile);
    // When the size cannot be read the byte key is removed, so no size from an earlier recording
    // stays stored.
    if (size)
        CPrivateProfile::WriteString(m_deviceCfg, kSection, kBytesKey, std::to_string(*size));
    else
        CPrivateProfile::DeleteKey(m_deviceCfg, kSection, kBytesKey);
}

void CRecordLength::Forget() const
{
    CPrivateProfile::WriteString(m_deviceCfg, kSection, kSecondsKey, "0");
    CPrivateProfile::DeleteKey(m_deviceCfg, kSection, kBytesKey);
}

std::optional<uint32_t> ReadMp3Seconds(const std::string& path)
{
    std::string error;
    std::unique_ptr<IByteSource> bytes = OpenFileBytes(path, error);
    if (!bytes)
        return std::nullopt;
    std::unique_ptr<IPcmSource> pcm = OpenPcmSource(std::move(bytes), kAudioFormatMp3, error);
    // A zero sample rate is rejected here so the division below cannot divide by zero.
    if (!pcm || pcm->SampleRate() == 0)
        return std::nullopt;
    // Integer division drops the partial second: 1,323,000 frames at 44100 Hz give 30 s, and
    // 1,340,000 frames give 30 s as well.
    return static_cast<uint32_t>(pcm->TotalFrames() / pcm->SampleRate());
}

} // namespace vy
