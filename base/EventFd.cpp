/*
 * Wraps a non-blocking Linux eventfd counter: Signal adds 1 to it, and Consume reads and resets it
 * without waiting.
 */
#include "base/EventFd.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vy {

CEventFd::CEventFd()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void CEventFd::Signal()
{
    if (!Valid())
        return;
    const uint64_t one = 1;
    (void)!::write(m_fd.Get(), &one, sizeof one);
}

bool CEventFd::Consume()
{
    if (!Valid())
        return false;
    uint64_t count = 0;
    // An unsignalled counter makes the read fail at once, giving false. Several Signals before one
    // Consume are cleared together.
    return ::read(m_fd.Get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

} // namespace vy
