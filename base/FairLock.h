#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vy {

// A lock handed over in the order it was asked for. A thread that unlocks and
// locks again at once queues behind the threads already waiting; with a plain
// mutex it usually wins again, and a waiter can starve for as long as the
// other thread keeps looping (a parameter write behind a sound transfer).
// Not recursive.
class CFairLock {
public:
    CFairLock() = default;
    CFairLock(const CFairLock&) = delete;
    CFairLock& operator=(const CFairLock&) = delete;

    void lock();
    void unlock();

    // The holder and the threads waiting for it.
    int Queued() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_turnChanged;
    uint64_t m_nextTicket = 0;
    uint64_t m_serving = 0;
};

} // namespace vy
