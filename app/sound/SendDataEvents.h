#pragma once

#include "base/EventIds.h"
#include "base/NotifyCenter.h"

#include <string>

namespace vy {

// A pad is to be sent to the card: the sound's path (for a built-in sound
// its resource name) and whether it comes from the resources.
class EventDoSendData : public CEventBase {
public:
    static constexpr uint32_t kId = events::kDoSendData;
    static constexpr const char* kName = "on_event_dosenddata";

    EventDoSendData(std::string path, int fromResource)
        : CEventBase(kId, kName)
        , m_path(std::move(path))
        , m_fromResource(fromResource)
    {
    }
    const std::string& Path() const { return m_path; }
    int FromResource() const { return m_fromResource; }

private:
    std::string m_path;
    int m_fromResource;
};

// The volume popup moved its slider. `settled`: the user let it go (or the
// popup closed), so the volume is worth keeping in mood.db.
class EventVolumeChange : public CEventBase {
public:
    static constexpr uint32_t kId = events::kVolumeChange;
    static constexpr const char* kName = "on_event_volumechange";

    explicit EventVolumeChange(int volume, bool settled = true)
        : CEventBase(kId, kName)
        , m_volume(volume)
        , m_settled(settled)
    {
    }
    int Volume() const { return m_volume; }
    bool Settled() const { return m_settled; }

private:
    int m_volume;
    bool m_settled;
};

} // namespace vy
