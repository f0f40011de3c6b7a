#pragma once

#include "base/FairLock.h"
#include "base/Lock.h"
#include "base/SyncEvent.h"
#include "device/CommDeviceMgmt.h"
#include "device/Packet.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vy {

class CDataRecvThread;

// The single channel to the card: sends requests, matches replies by code on
// the receive thread, and hands every other packet to the protocol.
//
// Close wakes every sender that waits for a reply: it fails at once. A
// transport that reads end-of-file or an error (the card went away) is closed
// by the receive loop as a removal would: the pending exchange fails at once,
// IsOpen turns false and every later exchange fails until the next Open.
//
// Open, Close and the destructor must not be called from the protocol's
// OnRecvData (the receive thread), which they wait for.
class CDeviceManager : public ICommDeviceMgmt {
public:
    CDeviceManager();
    ~CDeviceManager() override;
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    bool IsOpen() override;
    bool IsLost() override { return m_lost.load(); }
    using ICommDeviceMgmt::Open;
    bool Open(std::unique_ptr<ICommunicateDevice> device, ICommProtocol* protocol) override;
    void Close() override;
    bool SendAndReceive(uint8_t* request, uint8_t* reply, int attempts, int timeoutMs) override;
    bool SendNotReceive(uint8_t* request) override;
    int DrainReplies(uint8_t replyCode, int maxCount, int timeoutMs) override;
    void RecvThreadProc() override;
    ICommunicateDevice* GetDevice() override { return m_device.load(); }

private:
    static constexpr int kCloseWaitMs = 3000;
    static constexpr int kSendNotReceiveAttempts = 5;

    enum class EWait { kArrived, kTimedOut, kInterrupted };

    void Dispatch(const uint8_t* packet);
    // Sets (code != 0) or clears what the receive loop copies replies into.
    void Await(uint8_t code, uint8_t* buffer);
    using Clock = std::chrono::steady_clock;
    // Waits for the awaited reply; kInterrupted when the link of `generation`
    // was closed or lost meanwhile.
    EWait WaitForReply(uint64_t generation, int timeoutMs);
    EWait WaitForReplyUntil(uint64_t generation, Clock::time_point deadline);
    enum class EDrainWindow { kEachReply, kInAll };
    // Discards up to `maxCount` replies with the awaited code, waiting up to
    // timeoutMs for each (kEachReply) or for all of them (kInAll). The
    // awaited code must be set.
    int DrainAwaited(uint64_t generation, int maxCount, int timeoutMs, EDrainWindow window);
    // The link of the current generation: true and its generation while open.
    bool CurrentLink(uint64_t& generation);
    // Ends the link: waiters wake and fail, later exchanges fail at once.
    void EndLink();
    // The receive loop found the transport gone.
    void LoseTransport(ICommunicateDevice* device);
    // Writes through the attached transport if it is still `expected`.
    bool WriteIfAttached(ICommunicateDevice* expected, const uint8_t* data, int length, bool& detached);

    std::unique_ptr<CDataRecvThread> m_recvThread;
    // The attached transport: owned here, its address read without a lock
    // (both change only under m_deviceLock).
    std::unique_ptr<ICommunicateDevice> m_ownedDevice;
    std::atomic<ICommunicateDevice*> m_device { nullptr };
    std::atomic<ICommProtocol*> m_protocol { nullptr };
    // The transport is open and the link neither closed nor lost; read
    // without any lock, so that IsOpen never waits for a write.
    std::atomic<bool> m_open { false };
    std::atomic<bool> m_lost { false };

    // What the receive loop matches replies against, and the link state the
    // waiters watch. Guarded by m_waitMutex.
    std::mutex m_waitMutex;
    std::condition_variable m_waitChanged;
    uint8_t m_awaitedCode = 0;
    uint8_t* m_awaitedBuffer = nullptr;
    bool m_replyArrived = false;
    bool m_linkUp = false;
    // Counts links: Open, Close and a lost transport each start a new one.
    uint64_t m_generation = 0;
    // Late replies are copied here while they are drained.
    uint8_t m_drainBuffer[kPacketBufferSize] = {};

    // One exchange at a time, handed over in the order the senders came: a
    // parameter write from the UI waits for the exchange under way, not for
    // every packet of a transfer that keeps taking the link.
    CFairLock m_sendLock;
    // Held while writing and while the transport is detached and destroyed,
    // so that a sender never writes through a transport Close has freed.
    zan_util::CLock m_deviceLock;

    CSyncEvent m_recvStoppedEvent { true, false };
    std::atomic<int> m_receiving { 0 };
    // The receive loop was started for the attached transport.
    bool m_loopStarted = false;
};

} // namespace vy
