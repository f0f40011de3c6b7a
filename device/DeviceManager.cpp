#include "device/DeviceManager.h"

#include "base/Log.h"
#include "device/CommProtocol.h"
#include "device/CommunicateDevice.h"
#include "device/DataRecvThread.h"
#include "device/Packet.h"

#include <chrono>
#include <cstring>

namespace vy {

CDeviceManager::CDeviceManager()
    : m_recvThread(std::make_unique<CDataRecvThread>())
{
    if (!m_recvThread->Start(this))
        VY_LOG("cannot start the receive thread");
}

CDeviceManager::~CDeviceManager()
{
    // An open device keeps the receive loop inside a read: end that first,
    // or the thread could not stop.
    if (m_device.load())
        Close();
    m_recvThread->Stop();
    m_recvThread.reset();
}

bool CDeviceManager::IsOpen()
{
    return m_open.load();
}

bool CDeviceManager::Open(std::unique_ptr<ICommunicateDevice> transport, ICommProtocol* protocol)
{
    if (!transport || !protocol)
        return false;
    if (m_device.load())
        Close();
    ICommunicateDevice* device = transport.get();
    {
        zan_util::CAutoLock guard(m_deviceLock);
        m_ownedDevice = std::move(transport);
        m_device = device;
        m_protocol = protocol;
    }
    if (!device->IsOpen() && !device->OpenDevice())
        return false;

    const int outputLength = device->GetOutputLength();
    if (outputLength < 1 || outputLength > kPacketBufferSize) {
        // Packets are built and received in 64-byte buffers; a longer report
        // would have the check byte written and read past their end.
        VY_LOG("device output report of %d bytes does not fit the %d-byte packet buffers", outputLength,
            kPacketBufferSize);
        zan_util::CAutoLock guard(m_deviceLock);
        device->CloseDevice();
        return false;
    }
    if (protocol->GetPacketLength() != outputLength)
        protocol->SetPacketLength(outputLength);

    {
        std::lock_guard<std::mutex> guard(m_waitMutex);
        ++m_generation;
        m_linkUp = true;
    }
    m_lost = false;
    m_open = true;
    m_recvStoppedEvent.Reset();
    m_receiving = 1;
    m_loopStarted = true;
    m_recvThread->OnConnectDevice();
    protocol->Attach(this);
    return true;
}

void CDeviceManager::EndLink()
{
    m_open = false;
    {
        std::lock_guard<std::mutex> guard(m_waitMutex);
        ++m_generation;
        m_linkUp = false;
    }
    m_waitChanged.notify_all();
}

bool CDeviceManager::CurrentLink(uint64_t& generation)
{
    std::lock_guard<std::mutex> guard(m_waitMutex);
    generation = m_generation;
    return m_linkUp;
}

void CDeviceManager::Close()
{
    // Senders waiting for a reply fail now, not at the end of their time-out.
    EndLink();
    m_receiving = 0;
    {
        zan_util::CAutoLock guard(m_deviceLock);
        if (ICommunicateDevice* device = m_device.load())
            device->CancelRead();
    }
    if (m_loopStarted) {
        if (!m_recvStoppedEvent.Wait(kCloseWaitMs)) {
            // The transport may still be in use by the loop: never free it
            // under the loop's feet. Keep cancelling until the loop is out.
            VY_LOG("receive loop did not stop within %d ms; waiting for it", kCloseWaitMs);
            while (!m_recvStoppedEvent.Wait(100)) {
                zan_util::CAutoLock guard(m_deviceLock);
                if (ICommunicateDevice* device = m_device.load())
                    device->CancelRead();
            }
        }
        m_loopStarted = false;
    }
    m_lost = false;
    ICommProtocol* protocol = nullptr;
    {
        zan_util::CAutoLock guard(m_deviceLock);
        m_device = nullptr;
        protocol = m_protocol.exchange(nullptr);
        if (m_ownedDevice) {
            m_ownedDevice->CloseDevice();
            m_ownedDevice.reset();
        }
    }
    if (protocol)
        protocol->Detach();
}

void CDeviceManager::LoseTransport(ICommunicateDevice* device)
{
    VY_LOG("the device at %s is gone: its link is closed", device ? device->GetDevicePath().c_str() : "?");
    m_lost = true;
    EndLink();
    // The transport object stays attached (its path still names the device)
    // until Close or the next Open frees it; its handles go now.
    zan_util::CAutoLock guard(m_deviceLock);
    if (device && m_device.load() == device)
        device->CloseDevice();
}

bool CDeviceManager::WriteIfAttached(ICommunicateDevice* expected, const uint8_t* data, int length, bool& detached)
{
    zan_util::CAutoLock guard(m_deviceLock);
    if (m_device.load() != expected) {
        detached = true;
        return false;
    }
    detached = false;
    return expected->Write(data, length);
}

void CDeviceManager::Await(uint8_t code, uint8_t* buffer)
{
    std::lock_guard<std::mutex> guard(m_waitMutex);
    m_awaitedCode = code;
    m_awaitedBuffer = code != 0 ? buffer : nullptr;
    m_replyArrived = false;
}

CDeviceManager::EWait CDeviceManager::WaitForReply(uint64_t generation, int timeoutMs)
{
    if (timeoutMs < 0)
        return WaitForReplyUntil(generation, Clock::time_point::max());
    return WaitForReplyUntil(generation, Clock::now() + std::chrono::milliseconds(timeoutMs));
}

CDeviceManager::EWait CDeviceManager::WaitForReplyUntil(uint64_t generation, Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    auto done = [&] { return m_replyArrived || m_generation != generation; };
    if (deadline == Clock::time_point::max())
        m_waitChanged.wait(lock, done);
    else
        m_waitChanged.wait_until(lock, deadline, done);
    if (m_generation != generation)
        return EWait::kInterrupted;
    return m_replyArrived ? EWait::kArrived : EWait::kTimedOut;
}

int CDeviceManager::DrainAwaited(uint64_t generation, int maxCount, int timeoutMs, EDrainWindow window)
{
    auto deadlineFromNow = [timeoutMs] {
        return timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    };
    Clock::time_point deadline = deadlineFromNow();
    int drained = 0;
    while (drained < maxCount && WaitForReplyUntil(generation, deadline) == EWait::kArrived) {
        {
            std::lock_guard<std::mutex> guard(m_waitMutex);
            m_replyArrived = false;
        }
        ++drained;
        if (window == EDrainWindow::kEachReply)
            deadline = deadlineFromNow();
    }
    return drained;
}

bool CDeviceManager::SendAndReceive(uint8_t* request, uint8_t* reply, int attempts, int timeoutMs)
{
    if (!request || !reply)
        return false;
    std::lock_guard<CFairLock> sendGuard(m_sendLock);
    ICommProtocol* protocol = m_protocol.load();
    ICommunicateDevice* device = m_device.load();
    if (!protocol || !device)
        return false;
    protocol->Encrypt(request);
    protocol->AddCrc(request);

    std::memset(reply, 0, kPacketBufferSize);
    const uint8_t code = request[kPacketCode];
    const uint8_t awaited = static_cast<uint8_t>(code + 1);
    uint64_t generation = 0;
    if (!CurrentLink(generation))
        return false;
    Await(awaited, reply);

    int arrivals = 0; // replies of the awaited code received so far
    for (int attempt = 0; attempt < attempts; ++attempt) {
        bool detached = false;
        if (!WriteIfAttached(device, request, protocol->GetPacketLength(), detached)) {
            if (detached)
                break;
            VY_LOG("Send failed. cmd=0x%02x", code);
            continue;
        }
        const EWait result = WaitForReply(generation, timeoutMs);
        if (result == EWait::kInterrupted)
            break;
        if (result == EWait::kArrived) {
            ++arrivals;
            bool accepted = false;
            {
                // Checked under the lock, so a second reply arriving now
                // cannot be copied into the buffer while it is read; once
                // accepted, later ones go to the drain buffer.
                std::lock_guard<std::mutex> guard(m_waitMutex);
                accepted = protocol->CheckReply(reply, awaited);
                m_replyArrived = false;
                if (accepted)
                    m_awaitedBuffer = m_drainBuffer;
            }
            if (accepted) {
                // The reply may answer any attempt: the replies of the others
                // are still owed and must not meet the next request. They are
                // drained for one time-out in all, which covers the last
                // attempt's reply when it keeps to its time-out and an earlier
                // attempt's that comes up to about two time-outs late. The
                // drain ends early once every attempt's reply is in.
                const int owed = attempt + 1 - arrivals;
                if (attempt > 0 && owed > 0) {
                    const int drained = DrainAwaited(generation, owed, timeoutMs, EDrainWindow::kInAll);
                    VY_LOG("cmd=0x%02x took %d attempts: %d late replies drained", code, attempt + 1, drained);
                }
                Await(0, nullptr);
                protocol->Decrypt(reply);
                return true;
            }
        }
        VY_LOG("WaitTimeout. cmd=0x%02x", code);
    }
    Await(0, nullptr);
    return false;
}

int CDeviceManager::DrainReplies(uint8_t replyCode, int maxCount, int timeoutMs)
{
    if (replyCode == 0 || maxCount <= 0)
        return 0;
    std::lock_guard<CFairLock> sendGuard(m_sendLock);
    uint64_t generation = 0;
    if (!CurrentLink(generation))
        return 0;
    Await(replyCode, m_drainBuffer);
    const int drained = DrainAwaited(generation, maxCount, timeoutMs, EDrainWindow::kEachReply);
    Await(0, nullptr);
    return drained;
}

bool CDeviceManager::SendNotReceive(uint8_t* request)
{
    ICommProtocol* protocol = m_protocol.load();
    if (!protocol || !request)
        return false;
    protocol->Encrypt(request);
    protocol->AddCrc(request);
    for (int attempt = 0; attempt < kSendNotReceiveAttempts && m_open.load(); ++attempt) {
        ICommunicateDevice* device = m_device.load();
        if (!device)
            break;
        bool detached = false;
        if (WriteIfAttached(device, request, protocol->GetPacketLength(), detached))
            return true;
        if (detached)
            continue; // the next attempt sees whether a transport is attached
        VY_LOG("send failed. cmd=0x%02x", request[kPacketCode]);
    }
    return false;
}

void CDeviceManager::RecvThreadProc()
{
    while (m_receiving) {
        ICommunicateDevice* device = m_device.load();
        const uint8_t* packet = nullptr;
        const bool ok = device && device->Read(&packet, ICommunicateDevice::kNoTimeout);
        if (!m_receiving)
            break;
        if (ok && packet) {
            Dispatch(packet);
            continue;
        }
        // Reads wait without limit, so a failed one is end-of-file or an
        // error: the card is gone and no read will succeed again.
        VY_LOG(" CDeviceManager::RecvThreadProc() -- read return %d", ok ? 1 : 0);
        LoseTransport(device);
        break;
    }
    m_recvStoppedEvent.Set();
}

void CDeviceManager::Dispatch(const uint8_t* packet)
{
    bool matched = false;
    {
        std::lock_guard<std::mutex> guard(m_waitMutex);
        if (m_awaitedCode != 0 && m_awaitedCode == packet[kPacketCode] && m_awaitedBuffer) {
            std::memcpy(m_awaitedBuffer, packet, kPacketBufferSize);
            m_replyArrived = true;
            matched = true;
        }
    }
    if (matched) {
        m_waitChanged.notify_all();
        return;
    }
    if (ICommProtocol* protocol = m_protocol.load())
        protocol->OnRecvData(packet);
}

} // namespace vy
