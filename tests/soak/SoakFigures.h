#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vy::soak {

// What the soak counts, from every thread that talks to the card.
struct SSoakFigures {
    std::atomic<uint64_t> exchanges { 0 }; // request/reply calls made
    std::atomic<uint64_t> failedExchanges { 0 }; // calls that ran out of attempts
    std::atomic<uint64_t> retries { 0 }; // attempts after a lost or bad reply
    std::atomic<int64_t> worstStallMs { 0 }; // longest single call, retries included
    int64_t worstUiBlockMs = 0; // longest UI-thread step (tasks, timers, a write)
    uint64_t paramChanges = 0;
    uint64_t soundDone = 0;
    uint64_t soundFailed = 0;
    uint64_t soundRefused = 0;
    std::atomic<uint64_t> effectSent { 0 };
    std::atomic<uint64_t> effectFailed { 0 };
    uint64_t heartbeatLosses = 0;
    uint64_t flushRetries = 0;

    void NoteCall(int64_t ms, bool ok)
    {
        ++exchanges;
        if (!ok)
            ++failedExchanges;
        int64_t worst = worstStallMs.load();
        while (ms > worst && !worstStallMs.compare_exchange_weak(worst, ms)) { }
    }
};

} // namespace vy::soak
