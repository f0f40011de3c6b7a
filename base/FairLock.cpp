/*
 * A ticket lock. lock takes the next ticket and waits until m_serving reaches it; unlock advances
 * m_serving and wakes the waiters.
 */
#include "base/FairLock.h"

namespace vy {

void CFairLock::lock()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    const uint64_t ticket = m_nextTicket++;
    m_turnChanged.wait(guard, [&] { return m_serving == ticket; });
}

void CFairLock::unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_serving;
    }
    // All waiters are woken, and each checks its own ticket; waking only one could wake a thread
    // whose turn has not come.
    m_turnChanged.notify_all();
}

int CFairLock::Queued() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Example: tickets 0 to 4 issued and 2 being served gives 3.
    return static_cast<int>(m_nextTicket - m_serving);
}

} // namespace vy
