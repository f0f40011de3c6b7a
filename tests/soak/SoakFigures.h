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
    std::atomic<int64_t> longestExchangeMs { 0 }; // one call on the link, retries and drain included
    // Exchanges that took longer than their attempts x time-out and the one
    // drain allow; the first one's description.
    std::atomic<uint64_t> hungExchanges { 0 };
    std::string firstHang;
    std::mutex hangMutex;
    // A parameter write's wait for the link while a sound transfer runs.
    std::atomic<bool> transferRunning { false };
    std::atomic<int64_t> worstStallMs { 0 };
    std::atomic<uint64_t> writesBehindTransfer { 0 };
    // How many calls of other threads took the link while the worst-stalled
    // write waited: many means the waiter was overtaken again and again.
    std::atomic<uint64_t> worstStallOvertakes { 0 };
    std::atomic<uint64_t> linkGrants { 0 }; // calls that got the link
    int64_t worstUiBlockMs = 0; // longest UI-thread step that wrote parameters
    uint64_t paramChanges = 0;
    uint64_t soundDone = 0;
    uint64_t soundFailed = 0;
    uint64_t soundRefused = 0;
    int64_t longestTransferMs = 0;
    int64_t longestTransferStallMs = 0; // longest time a transfer went without progress
    std::atomic<uint64_t> effectSent { 0 };
    std::atomic<uint64_t> effectFailed { 0 };
    uint64_t heartbeatLosses = 0;
    uint64_t flushRetries = 0;

    static void Raise(std::atomic<int64_t>& worst, int64_t ms)
    {
        int64_t seen = worst.load();
        while (ms > seen && !worst.compare_exchange_weak(seen, ms)) { }
    }

    // A call that held the link for `heldMs`, against the most it may take.
    void NoteHeld(int64_t heldMs, int64_t boundMs, const std::string& what)
    {
        Raise(longestExchangeMs, heldMs);
        if (heldMs > boundMs && hungExchanges++ == 0) {
            std::lock_guard<std::mutex> guard(hangMutex);
            firstHang = what + " took " + std::to_string(heldMs) + " ms, bound " + std::to_string(boundMs) + " ms";
        }
    }

    void NoteCall(int64_t heldMs, int64_t boundMs, bool ok, const std::string& what)
    {
        ++exchanges;
        if (!ok)
            ++failedExchanges;
        NoteHeld(heldMs, boundMs, what);
    }

    // Called by the UI thread only, once the write has the link.
    void NoteParamWriteWait(int64_t waitedMs, uint64_t overtakes)
    {
        if (!transferRunning.load())
            return;
        ++writesBehindTransfer;
        if (waitedMs > worstStallMs.load()) {
            worstStallMs = waitedMs;
            worstStallOvertakes = overtakes;
        }
    }
};

} // namespace vy::soak
