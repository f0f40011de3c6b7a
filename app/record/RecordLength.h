#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vy {

// The length of the recording as device.cfg keeps it: [Time] LastRecordTime
// in seconds, and [Time] LastRecordBytes, the size the file had when its
// length was written. A size that differs (a crash during the recording, the
// previous recording's length left behind) makes the stored length stale,
// and the length is then read from the file itself.
class CRecordLength {
public:
    struct Loaded {
        uint32_t seconds = 0;
        // The file holds a recording whose length was never stored: it did
        // not end with a stop (the program crashed or was killed).
        bool recovered = false;
    };

    CRecordLength(std::string deviceCfgPath, std::string recordFile);

    Loaded Load() const;
    // A recording ended: its length and the file's size now.
    void Store(uint32_t seconds) const;
    // A recording starts: the file no longer holds what was stored.
    void Forget() const;

private:
    std::string m_deviceCfg;
    std::string m_recordFile;
};

// Whole seconds of MPEG audio in the file (a frame cut off at the end does
// not count); nothing when the file holds no audio frames.
std::optional<uint32_t> ReadMp3Seconds(const std::string& path);

} // namespace vy
