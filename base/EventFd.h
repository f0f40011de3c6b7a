#pragma once

#include "base/UniqueFd.h"

namespace vy {

// A wake-up descriptor for poll: Signal from any thread makes it readable
// until Consume. Non-blocking and closed on exec; Valid is false when the
// system refused to create it.
class CEventFd {
public:
    CEventFd();

    bool Valid() const { return m_fd.Valid(); }
    // The descriptor to watch for POLLIN.
    int Fd() const { return m_fd.Get(); }
    void Signal();
    // Clears the signal; true when it was set.
    bool Consume();

private:
    CUniqueFd m_fd;
};

} // namespace vy
