/*
 * Sends one sound to a card slot, either on this worker thread or on the caller's thread. Send
 * posts the header and waits for the card to accept it, then streams the data packets. TransferTo
 * wraps Send so that every outcome is stored in the result and announced by the finished message,
 * including a failure before any packet is sent. Progress goes through SProgressSink, which uses
 * the window's port when there is one. Start registers the thread as a card worker before it runs,
 * so that a sign-off can stop it between packets.
 */
#include "protocol/SoundTransferThread.h"

#include "base/Bytes.h"
#include "base/Log.h"
#include "base/MessageTarget.h"
#include "device/Packet.h"
#include "protocol/CommandSet.h"
#include "protocol/VYAudioProtocol.h"

#include <algorithm>
#include <cstring>

namespace vy {
namespace {

// The header's counts are 24-bit fields.
constexpr uint32_t kMaxField = 0xFFFFFF;

// Where the progress goes: the window's port when it has one (it outlives
// the window), else the window itself.
struct SProgressSink {
    IMessageTarget* window = nullptr;
    MessagePortPtr port;

    // The port wins when both are set; with neither, the message is dropped without a trace.
    void Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) const
    {
        if (port)
            port->Post(msg, wParam, lParam);
        else if (window)
            window->PostMessage(msg, wParam, lParam);
    }
};

int Send(CVYAudioProtocol& protocol, const SSoundTransferJob& job, const SProgressSink& sink,
    const std::function<bool()>& stopRequested)
{
    const int length = protocol.GetPacketLength();
    // A data packet carries length - 8 bytes of sound, with its 24-bit index at length - 4.
    // Lengths outside 12..kPacketBufferSize are rejected before anything is sent.
    if (length < 12 || length > kPacketBufferSize) {
        VY_LOG("packet length %d cannot carry sound data", length);
        return kSoundTransferFailed;
    }
    if (!job.data && job.length > 0)
        return kSoundTransferFailed;
    // Example: with length 64, a chunk is 56 bytes, and 1000 bytes need CeilDiv = 18 packets, the
    // last holding 1000 - 17*56 = 48 bytes. A zero-length job still sends the header, skips the
    // loop and ends as done.
    const auto chunk = static_cast<uint32_t>(length - 8);
    const uint32_t packets = bytes::CeilDiv(job.length, chunk);
    if (job.length > kMaxField || packets > kMaxField) {
        // Too long, as the card would answer it: nothing is sent.
        VY_LOG("sound of %u bytes is too long for the transfer header", job.length);
        return kSoundTransferRefused;
    }

    PacketBuffer header {}, reply {};
    header[kPacketCode] = cmd::kSoundHeader;
    // Only the slot's low byte fits the header.
    header[4] = static_cast<uint8_t>(job.slot & 0xFF);
    bytes::PutLe24(&header[5], packets);
    bytes::PutLe24(&header[8], job.length);
    if (!protocol.Exchange(header.data(), reply.data(), cmd::kSoundHeaderRetry))
        return kSoundTransferFailed;
    // Zero in all three bytes of the reply's packet-count field is the card's refusal.
    if (reply[5] == 0 && reply[6] == 0 && reply[7] == 0)
        return kSoundTransferRefused;
    sink.Post(kMsgSoundAccepted, 0, static_cast<intptr_t>(job.length));

    for (uint32_t offset = 0, index = 0; offset < job.length; offset += chunk, ++index) {
        // Checked before each packet, so a stop leaves the card with a partial sound after an
        // accepted header.
        if (stopRequested && stopRequested()) {
            VY_LOG("sound transfer stopped after %u of %u bytes", offset, job.length);
            return kSoundTransferFailed;
        }
        PacketBuffer packet {};
        packet[kPacketCode] = cmd::kSoundData;
        const uint32_t count = std::min(chunk, job.length - offset);
        std::memcpy(&packet[kPacketPayload], job.data + offset, count);
        bytes::PutLe24(&packet[static_cast<size_t>(length - 4)], index);
        if (!protocol.Exchange(packet.data(), reply.data(), cmd::kSoundDataRetry))
            return kSoundTransferFailed;
        // wParam is the running total: 56, 112, … up to 1000 in the example above.
        sink.Post(kMsgSoundProgress, offset + count, 0);
    }
    return kSoundTransferDone;
}

} // namespace

CSoundTransferThread::CSoundTransferThread(CVYAudioProtocol& protocol)
    : CThreadObject("CSoundTransfer")
    , m_protocol(protocol)
{
}

CSoundTransferThread::~CSoundTransferThread()
{
    // The thread is stopped before it leaves the card workers, so a sign-off meanwhile can still
    // reach it.
    Stop(5000);
    m_protocol.RemoveCardWorker(this);
}

bool CSoundTransferThread::Start(const SSoundTransferJob& job)
{
    if (IsRunning())
        return false;
    m_job = job;
    m_port = PortOf(job.window); // taken here, while the window is surely alive
    m_protocol.RemoveCardWorker(this); // once, however often it starts
    m_protocol.AddCardWorker(this);
    return CThreadObject::Start();
}

namespace {

int TransferTo(CVYAudioProtocol& protocol, const SSoundTransferJob& job, const SProgressSink& sink,
    const std::function<bool()>& stopRequested, std::atomic<int>* resultOut)
{
    const int result = Send(protocol, job, sink, stopRequested);
    if (resultOut)
        *resultOut = result;
    sink.Post(kMsgSoundFinished, static_cast<uintptr_t>(result), 0);
    return result;
}

} // namespace

int CSoundTransferThread::Transfer(CVYAudioProtocol& protocol, const SSoundTransferJob& job,
    const std::function<bool()>& stopRequested, std::atomic<int>* resultOut)
{
    // Both the window and its port are given here; SProgressSink prefers the port.
    return TransferTo(protocol, job, SProgressSink { job.window, PortOf(job.window) }, stopRequested, resultOut);
}

int CSoundTransferThread::Run()
{
    // Only the port: the window may be gone before the transfer ends.
    return TransferTo(
        m_protocol, m_job, SProgressSink { m_port ? nullptr : m_job.window, m_port },
        [this] { return IsStopRequested(); }, &m_result);
}

} // namespace vy
