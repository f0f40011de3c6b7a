// The command set: requests, their series and the unsolicited reports.
#include "protocol/VYAudioProtocol.h"

#include "base/Bytes.h"
#include "base/Log.h"
#include "base/NotifyCenter.h"
#include "base/UiLoop.h"
#include "device/CommDeviceMgmt.h"
#include "protocol/DeviceEvents.h"
#include "protocol/PackData502.h"
#include "protocol/ParamItems.h"

#include <chrono>
#include <cstring>

namespace vy {
namespace {

// The default clock: steady_clock milliseconds, unaffected by changes to the wall clock.
int64_t SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// A null builder falls back to CPackData502. The throttle reads the UI loop's clock once one is
// linked, and flushes by calling WriteParams(0), the plain 0x94 series.
CVYAudioProtocol::CVYAudioProtocol(std::unique_ptr<CPackDataVariant> packData)
    : CProtocol(kDefaultPacketLength)
    , m_packData(packData ? std::move(packData) : std::make_unique<CPackData502>())
    , m_clock(SteadyNowMs)
    , m_throttle([this] { return m_links.loop ? m_links.loop->NowMs() : SteadyNowMs(); }, [this] { WriteParams(0); })
    , m_heartbeat(std::make_unique<CConnectWorkThread>(*this))
{
}

CVYAudioProtocol::~CVYAudioProtocol()
{
    // The heartbeat and the receive thread call back into this object: the
    // heartbeat is asked to end, the manager this object is attached to is
    // closed (which waits for its receive loop and wakes the heartbeat's
    // exchange), a connection under way is given up (its exchanges fail on
    // the closed link), and then the heartbeat is joined.
    m_heartbeat->RequestStop();
    if (ICommDeviceMgmt* manager = m_manager.load())
        manager->Close();
    m_connectJob.reset();
    m_heartbeat->Stop();
}

// A null argument keeps the current builder, so PackData() never dereferences null.
void CVYAudioProtocol::ReplacePackData(std::unique_ptr<CPackDataVariant> packData)
{
    if (packData)
        m_packData = std::move(packData);
}

void CVYAudioProtocol::SetClock(std::function<int64_t()> clock)
{
    // An empty clock restores the steady clock, so m_clock is always callable.
    m_clock = clock ? std::move(clock) : std::function<int64_t()>(SteadyNowMs);
}

bool CVYAudioProtocol::Exchange(uint8_t* request, uint8_t* reply, cmd::SRetry retry)
{
    // The manager is loaded once, so a concurrent Detach cannot swap it between the check and the
    // call.
    ICommDeviceMgmt* manager = m_manager.load();
    if (!manager)
        return false;
    return manager->SendAndReceive(request, reply, retry.attempts, retry.timeoutMs);
}

// --- unsolicited reports ---

void CVYAudioProtocol::PostReport(const uint8_t* packet, bool levels)
{
    // Without a notification center, reports are dropped; `levels` picks the volume event type
    // over the generic one.
    SNotifyCenter* center = m_notifyCenter.load();
    if (!center)
        return;
    if (levels)
        center->Post(std::make_shared<EventVolumeRecvData>(packet));
    else
        center->Post(std::make_shared<EventRecvData>(packet));
}

// Always returns 0, whether the packet was posted, dropped or failed its checks.
int CVYAudioProtocol::OnRecvData(const uint8_t* packet)
{
    if (!packet)
        return 0;
    switch (packet[kPacketCode]) {
    case cmd::kLevelReport:
        PostReport(packet, true);
        break;
    case cmd::kCustomEffectsChanged:
        PostReport(packet, false);
        break;
    case cmd::kParamReport: {
        const int length = GetPacketLength();
        if (length < 2 || length > kPacketBufferSize)
            return 0;
        bool bad = false;
        // The check byte covers all bytes before the last. Example: with length 64, bytes 0..62
        // are checked against byte 63.
        const uint8_t computed = CheckByte(packet, static_cast<size_t>(length - 1));
        if (packet[length - 1] != computed) {
            VY_LOG("CheckReply error: reply crc 0x%02x != 0x%02x  cmd=0x%02x", packet[length - 1], computed,
                packet[kPacketCode]);
            bad = true;
        }
        if (packet[kPacketStatus] != 0) {
            VY_LOG("CheckReply error: reply flag 0x%02x != 0  cmd=0x%02x", packet[kPacketStatus], packet[kPacketCode]);
            bad = true;
        }
        PacketBuffer copy;
        // Copies a whole PacketBuffer, so `packet` must span kPacketBufferSize bytes. Decryption
        // works on the copy, leaving the receive buffer untouched.
        std::memcpy(copy.data(), packet, copy.size());
        Decrypt(copy.data());
        // Both faults are logged before the drop, so one packet can log two errors.
        if (!bad)
            PostReport(copy.data(), false);
        break;
    }
    default:
        break;
    }
    return 0;
}

// --- commands ---

bool CVYAudioProtocol::Handshake(uint8_t takeControl)
{
    ICommDeviceMgmt* manager = m_manager.load();
    if (!manager)
        return false;
    PacketBuffer request {}, reply {};
    request[kPacketCode] = cmd::kControl;
    request[kPacketPayload] = takeControl;
    request[kPacketPayload + 1] = 0;
    // The reply's content is not inspected: any acknowledged exchange passes on to the builder's
    // link exchange.
    if (!Exchange(request.data(), reply.data(), cmd::kControlRetry))
        return false;
    return m_packData->OnConnectDevice(manager);
}

// Same 0x90 request as the handshake, with the byte after the flag left 0 and no builder step.
bool CVYAudioProtocol::KeepAlive()
{
    PacketBuffer request {}, reply {};
    request[kPacketCode] = cmd::kControl;
    request[kPacketPayload] = cmd::kTakeControl;
    return Exchange(request.data(), reply.data(), cmd::kHeartbeatRetry);
}

bool CVYAudioProtocol::GetDeviceInfo(uint8_t* reply)
{
    if (!reply)
        return false;
    PacketBuffer request {};
    request[kPacketCode] = cmd::kDeviceInfo;
    return Exchange(request.data(), reply, cmd::kDeviceInfoRetry);
}

int CVYAudioProtocol::MaxReadSeriesPackets()
{
    // The 64 values in packets of ItemsPerPacket, and one packet more for a
    // card that closes the series with an empty packet.
    const int perPacket = ItemsPerPacket(GetPacketLength());
    if (perPacket <= 0)
        return 1;
    // Example: 10 items per packet gives (64 + 9) / 10 = 7 packets, plus 1, so 8. A zero or
    // negative packet capacity allows a single packet.
    return (static_cast<int>(kEffectValueCount) + perPacket - 1) / perPacket + 1;
}

bool CVYAudioProtocol::GetDevDiyEff(int slot, EffectRecord& destination, const std::atomic<bool>* stop)
{
    if (!m_manager.load())
        return false;
    int32_t values[kEffectValueCount] = {};
    const int64_t start = m_clock();
    const int length = GetPacketLength();
    const int maxPackets = MaxReadSeriesPackets();
    for (int counter = 0; counter < maxPackets; ++counter) {
        if (stop && *stop)
            return false;
        PacketBuffer request {}, reply {};
        request[kPacketCode] = cmd::kReadCustomEffect;
        bytes::PutLe16(&request[1], static_cast<uint32_t>(counter));
        // The slot goes in the payload's high nibble: slot 2 becomes 0x20. Bytes 1..2 carry the
        // packet counter.
        request[kPacketPayload] = static_cast<uint8_t>(slot << 4);
        if (!Exchange(request.data(), reply.data(), cmd::kReadCustomRetry)) {
            VY_LOG("Synchronize device custom sound effects:  Failed");
            return false;
        }
        // Values accumulate across packets into a local array; `destination` is written only at
        // the end.
        for (const SParamItem& item : ReadItemList(reply.data(), length, EItemEncoding::kCustomEffectReply)) {
            // The record holds 64 values; numbers past them have nowhere to go.
            if (item.number >= 0 && item.number < static_cast<int32_t>(kEffectValueCount))
                values[item.number] = item.value;
        }
        const bool complete = IsLastOfSeries(reply.data(), length);
        // Checked even on the last packet, so a complete series that overran the limit still
        // fails.
        if (m_clock() - start > cmd::kCustomEffectSeriesLimitMs)
            return false;
        if (complete) {
            // The slot holds packed words: their parts take their fields.
            std::vector<int32_t> numbers;
            // Collects each word number once, provided a word's parts lie next to each other in
            // Merges().
            for (const auto& [word, part] : m_defs.Merges())
                if (numbers.empty() || numbers.back() != word)
                    numbers.push_back(word);
            SettleMerged(m_defs.ParamDefs(), m_defs.Merges(), values, numbers);
            std::memcpy(destination.values, values, sizeof values);
            return true;
        }
    }
    VY_LOG("custom slot %d: no last packet after %d packets", slot, maxPackets);
    return false;
}

bool CVYAudioProtocol::ReadDeviceParams(std::map<int32_t, int32_t>& values, const std::atomic<bool>* stop)
{
    if (!m_manager.load())
        return false;
    const int length = GetPacketLength();
    const int64_t start = m_clock();
    const int maxPackets = MaxReadSeriesPackets();
    for (int counter = 0; counter < maxPackets; ++counter) {
        if (stop && *stop)
            return false;
        PacketBuffer request {}, reply {};
        request[kPacketCode] = cmd::kReadParams;
        bytes::PutLe16(&request[1], static_cast<uint32_t>(counter));
        if (!Exchange(request.data(), reply.data(), cmd::kReadParamsRetry))
            return false;
        // Items go into the caller's map without clearing it: later packets overwrite earlier
        // keys, and on failure the items already read stay there.
        for (const SParamItem& item : ReadItemList(reply.data(), length, EItemEncoding::kParamsReply))
            values[item.number] = item.value;
        if (IsLastOfSeries(reply.data(), length))
            return true;
        if (m_clock() - start > cmd::kReadParamsSeriesLimitMs) {
            VY_LOG("reading the card's values took over %d ms: given up", cmd::kReadParamsSeriesLimitMs);
            return false;
        }
    }
    VY_LOG("reading the card's values: no last packet after %d packets", maxPackets);
    return false;
}

std::vector<PacketBuffer> CVYAudioProtocol::BuildParamSeries(uint8_t code)
{
    std::vector<ParamTriplet> items;
    items.reserve(m_pending.size());
    for (const auto& [key, value] : m_pending) {
        ParamTriplet item {};
        // m_pending is iterated in ascending key order; keys without a definition are logged and
        // left out.
        if (EncodeParam(m_defs.ParamDefs(), key, value, item))
            items.push_back(item);
        else
            VY_LOG("no definition for parameter %d: its value %d is not written", key, value);
    }
    const int length = GetPacketLength();
    const auto perPacket = static_cast<size_t>(ItemsPerPacket(length));
    std::vector<PacketBuffer> packets;
    if (perPacket == 0)
        return packets;
    // Example: 25 items at 10 per packet gives 3 packets carrying 10, 10 and 5 items. No encodable
    // items gives no packets.
    const size_t count = (items.size() + perPacket - 1) / perPacket;
    for (size_t k = 0; k < count; ++k) {
        PacketBuffer packet {};
        packet[kPacketCode] = code;
        bytes::PutLe16(&packet[1], static_cast<uint32_t>(k));
        const size_t first = k * perPacket;
        const size_t inPacket = std::min(perPacket, items.size() - first);
        packet[kItemCountOffset] = static_cast<uint8_t>(inPacket);
        for (size_t i = 0; i < inPacket; ++i)
            std::memcpy(&packet[kItemsOffset + kItemSize * i], items[first + i].data(), kItemSize);
        // The byte at length - 2 marks the last packet of the series with 1.
        packet[static_cast<size_t>(length - 2)] = k + 1 == count ? 1 : 0;
        packets.push_back(packet);
    }
    return packets;
}

bool CVYAudioProtocol::WriteParams(int custom)
{
    if (!m_manager.load())
        return false;
    if (m_pending.empty())
        return true;
    // Bounds the packet length before BuildParamSeries writes at length - 2 and at the item
    // offsets.
    if (GetPacketLength() < 7 || GetPacketLength() > kPacketBufferSize)
        return false;
    const std::vector<PacketBuffer> packets = BuildParamSeries(custom ? cmd::kWriteCustomParams : cmd::kWriteParams);
    if (!SendPackets(packets))
        return false;
    // Cleared only after every packet was acknowledged. When no pending key had a definition, the
    // empty series counts as sent, and the words are dropped too.
    m_pending.clear();
    return true;
}

bool CVYAudioProtocol::SendPackets(const std::vector<PacketBuffer>& packets, std::atomic<int>* progress)
{
    if (progress)
        *progress = 0;
    if (!m_manager.load())
        return false;
    const size_t count = packets.size();
    for (size_t i = 0; i < count; ++i) {
        // The manager seals the request in place: send a copy.
        PacketBuffer request = packets[i];
        PacketBuffer reply {};
        if (!Exchange(request.data(), reply.data(), cmd::kEffectFileRetry))
            return false;
        if (progress)
            *progress = static_cast<int>((i + 1) * 100 / count);
    }
    return true;
}

bool CVYAudioProtocol::SendEffectFile(const std::string& path, uint16_t number, std::atomic<int>* progress)
{
    if (progress)
        *progress = 0;
    if (!m_manager.load())
        return false;
    // The builder learns the current packet length before loading, so its packets fit what
    // Exchange sends.
    m_packData->SetPacketLength(GetPacketLength());
    if (!m_packData->LoadFile(path))
        return false;
    std::vector<PacketBuffer> packets;
    if (!m_packData->BuildPackets(number, packets))
        return false;
    return SendPackets(packets, progress);
}

} // namespace vy
