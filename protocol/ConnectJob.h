#pragma once

#include "device/Packet.h"
#include "model/EffectRecord.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace vy {

class IUiLoop;

// One custom slot of the card, read into a copy of the workspace's record.
struct SConnectSlot {
    int slot = 0; // from 1
    size_t index = 0; // in the workspace's effects
    EffectRecord record;
};

// What a connection asks of the card, decided from the workspace on the UI
// thread before the exchanges start.
struct SConnectPlan {
    // Above 0: one take-control try of that many ms first; a card that does
    // not answer it is asked nothing more.
    int probeMs = 0;
    std::vector<SConnectSlot> customSlots;
    bool readValues = false;
};

// What the card answered, for the workspace to take on the UI thread.
struct SConnectReply {
    bool probeFailed = false;
    bool handshake = false;
    bool infoRead = false;
    PacketBuffer info {};
    std::vector<SConnectSlot> customSlots; // only the slots that were read
    bool valuesRead = false;
    std::map<int32_t, int32_t> values;
};

// Runs a connection's exchanges with the card on a thread of its own, so a
// slow or silent card never holds the UI thread, and hands the reply back
// to the UI thread through its loop, where `take` runs once. The exchanges
// touch no workspace state; `take` is where the workspace changes.
class CConnectJob {
public:
    using Exchanges = std::function<SConnectReply(const std::atomic<bool>& cancelled)>;
    using Take = std::function<void(const SConnectReply&)>;

    CConnectJob(IUiLoop& loop, Exchanges exchanges, Take take);
    // Cancels the job.
    ~CConnectJob();
    CConnectJob(const CConnectJob&) = delete;
    CConnectJob& operator=(const CConnectJob&) = delete;

    // UI thread: waits up to `timeoutMs` for the exchanges; once they ended,
    // their reply is taken now unless it already was. False while they run.
    bool Finish(int timeoutMs);
    // Asks the exchanges to stop at their next step and waits for the
    // thread; the reply is never taken. The caller closes the link first
    // when it must not wait out an exchange with a silent card.
    void Cancel();
    // The reply was taken (or the job cancelled): nothing more will happen.
    bool IsDone() const;

private:
    struct SShared;
    static void TakeOnce(const std::shared_ptr<SShared>& shared);

    std::shared_ptr<SShared> m_shared;
    std::thread m_thread;
};

} // namespace vy
