#pragma once

#include "base/EventIds.h"
#include "base/NotifyCenter.h"

namespace vy {

// A long recording was opened on the loader thread: non-zero when it opened.
class EventLoadAudioFileFinsh : public CEventBase {
public:
    static constexpr const char* kName = "on_event_dosenddata";

    explicit EventLoadAudioFileFinsh(int result)
        : CEventBase(events::kLoadAudioFileFinsh, kName)
        , m_result(result)
    {
    }
    int Result() const { return m_result; }

private:
    int m_result;
};

} // namespace vy
