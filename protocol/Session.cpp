// The session with the card: connect, heartbeat, disconnect, sign-off,
// arrival and removal, another model, resume.
#include "base/Log.h"
#include "base/MessageTarget.h"
#include "device/CommDeviceMgmt.h"
#include "device/CommunicateDevice.h"
#include "device/hid/DevicePath.h"
#include "model/RuleSet.h"
#include "protocol/DeviceEvents.h"
#include "protocol/DeviceReconnector.h"
#include "protocol/TipSink.h"
#include "protocol/VYAudioProtocol.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vy {
namespace {

// A transfer stops between two packets; one packet's exchange (its attempts
// included) takes at most this long.
constexpr int kCardWorkerStopMs = 5000;

} // namespace

ICommDeviceMgmt* CVYAudioProtocol::DeviceManager() const
{
    ICommDeviceMgmt* manager = m_appManager.load();
    return manager ? manager : m_manager.load();
}

void CVYAudioProtocol::SetMainWindow(IMessageTarget* window)
{
    m_session.SetMainWindow(window);
}

bool CVYAudioProtocol::PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    return m_session.PostToMainWindow(msg, wParam, lParam);
}

void CVYAudioProtocol::SetHeartbeatTiming(const SHeartbeatTiming& timing)
{
    m_session.SetHeartbeatTiming(timing);
}

SHeartbeatTiming CVYAudioProtocol::HeartbeatTiming() const
{
    return m_session.HeartbeatTiming();
}

bool CVYAudioProtocol::SendHeartbeat(int timeoutMs)
{
    ICommDeviceMgmt* manager = DeviceManager();
    if (!manager)
        return false;
    PacketBuffer request {}, reply {};
    request[kPacketCode] = cmd::kControl;
    request[kPacketPayload] = cmd::kTakeControl;
    return manager->SendAndReceive(request.data(), reply.data(), 1, timeoutMs);
}

void CVYAudioProtocol::PostEvent(EventPtr event)
{
    if (SNotifyCenter* center = m_notifyCenter.load())
        center->Post(std::move(event));
}

bool CVYAudioProtocol::Connect()
{
    CancelConnect();
    std::atomic<bool> cancelled { false };
    return ApplyConnect(ExchangeConnect(PlanConnect(0), cancelled));
}

SConnectPlan CVYAudioProtocol::PlanConnect(int probeMs) const
{
    SConnectPlan plan;
    plan.probeMs = probeMs;
    if (m_links.rules->SupportCustomSync() != 0 && DeviceManager()) {
        const std::vector<EffectRecord>& effects = m_defs.Effects();
        for (int32_t s = 1; s <= m_defs.DeviceCustomEffectCount(); ++s) {
            const auto index = static_cast<size_t>(m_defs.DefaultEffectCount() + s - 1);
            if (index < effects.size())
                plan.customSlots.push_back({ s, index, effects[index] });
        }
    }
    plan.readValues = m_links.rules->SupportSyncDeviceParams() != 0;
    return plan;
}

SConnectReply CVYAudioProtocol::ExchangeConnect(const SConnectPlan& plan, const std::atomic<bool>& cancelled)
{
    SConnectReply reply;
    if (plan.probeMs > 0 && !SendHeartbeat(plan.probeMs)) {
        reply.probeFailed = true;
        return reply;
    }
    reply.handshake = !cancelled && Handshake(cmd::kTakeControl);
    if (!reply.handshake || cancelled)
        return reply;
    reply.infoRead = GetDeviceInfo(reply.info.data());
    for (SConnectSlot slot : plan.customSlots) {
        if (cancelled)
            return reply;
        if (GetDevDiyEff(slot.slot, slot.record, &cancelled)) // a slot that fails keeps its values
            reply.customSlots.push_back(slot);
    }
    if (plan.readValues && !cancelled)
        reply.valuesRead = ReadDeviceParams(reply.values, &cancelled);
    return reply;
}

bool CVYAudioProtocol::ApplyConnect(const SConnectReply& reply)
{
    if (reply.probeFailed)
        return false;
    m_session.SetConnected(reply.handshake);
    // The heartbeat runs whether or not the card took the handshake: its
    // first failure then ends the session.
    if (!m_heartbeat->IsRunning())
        m_heartbeat->Start();
    if (!m_session.IsConnected())
        return false;
    if (reply.infoRead)
        m_session.SetDeviceInfo(reply.info);
    std::vector<EffectRecord>& effects = m_defs.Effects();
    for (const SConnectSlot& slot : reply.customSlots) {
        if (slot.index < effects.size())
            std::memcpy(effects[slot.index].values, slot.record.values, sizeof slot.record.values);
    }
    if (m_links.rules->SupportSyncDeviceParams() != 0) {
        if (reply.valuesRead) {
            AdoptDeviceState(reply.values);
            return true;
        }
        VY_LOG("the card's values could not be read: the program's values are written instead");
    }
    SendAllParams(1);
    return true;
}

bool CVYAudioProtocol::BeginConnect(std::function<void(bool connected)> done, int probeMs)
{
    return StartConnectJob(probeMs, [done = std::move(done)](const SConnectReply&, bool connected) {
        if (done)
            done(connected);
    });
}

bool CVYAudioProtocol::BeginDeviceArrival(
    const std::string& path, std::function<void(bool connected)> done, int probeMs)
{
    uint16_t vendorId = 0, productId = 0;
    if (!ParseVidPid(path, vendorId, productId) || vendorId != m_config.vendorId || productId != m_config.productId)
        return false;
    return StartConnectJob(probeMs, [this, done = std::move(done)](const SConnectReply& reply, bool connected) {
        // A card that did not answer the probe was not asked to connect:
        // nothing changed for the pages.
        if (!reply.probeFailed)
            PostEvent(std::make_shared<EventDeviceChanged>());
        if (done)
            done(connected);
    });
}

bool CVYAudioProtocol::StartConnectJob(int probeMs, std::function<void(const SConnectReply&, bool)> done)
{
    if (!m_links.loop || IsConnecting())
        return false;
    m_connectJob.reset(); // one that ended: its thread is joined
    const SConnectPlan plan = PlanConnect(probeMs);
    m_connectJob = std::make_unique<CConnectJob>(
        *m_links.loop, [this, plan](const std::atomic<bool>& cancelled) { return ExchangeConnect(plan, cancelled); },
        [this, done = std::move(done)](const SConnectReply& reply) { done(reply, ApplyConnect(reply)); });
    return true;
}

bool CVYAudioProtocol::FinishConnect(int timeoutMs)
{
    return !m_connectJob || m_connectJob->IsDone() || m_connectJob->Finish(timeoutMs);
}

void CVYAudioProtocol::CancelConnect()
{
    if (m_connectJob)
        m_connectJob->Cancel();
}

void CVYAudioProtocol::AdoptDeviceState(const std::map<int32_t, int32_t>& values)
{
    const std::vector<EffectRecord>& effects = m_defs.Effects();
    auto number = values.find(m_defs.EffectNumberParam());
    if (number != values.end()) {
        const int32_t index = DecodeConnectEffect(number->second);
        if (index >= 0 && index < static_cast<int32_t>(effects.size())) {
            m_current = effects[static_cast<size_t>(index)];
        } else {
            VY_LOG("the card reports effect number 0x%02x, which names no effect", number->second);
            if (!effects.empty())
                m_current = effects[0];
            if (m_tips)
                m_tips->ShowTip(kBadDeviceEffectTip, kTipDurationMs, true);
        }
    }
    std::vector<int32_t> numbers;
    for (const auto& [paramNo, value] : values) {
        // The record holds 64 values; numbers past them have nowhere to go.
        if (paramNo >= 0 && paramNo < static_cast<int32_t>(kEffectValueCount)) {
            m_current.values[paramNo] = value;
            numbers.push_back(paramNo);
        }
    }
    // The card holds packed words only: their parts are what the page shows
    // and what the next change is packed from.
    SettleMerged(m_defs.ParamDefs(), m_defs.Merges(), m_current.values, numbers);
    // What the card holds is what is saved: nothing was changed yet, and the
    // reference must be the adopted effect, not the one loaded at start-up.
    m_saved = m_current;
    RaiseParamChanged();
}

void CVYAudioProtocol::Disconnect()
{
    m_session.SetConnected(false);
    // Closing first wakes a heartbeat that waits for a silent card, so the
    // join below never waits out its time-out; asked to stop first, it takes
    // the failed exchange for the end it is, not for a lost card.
    m_heartbeat->RequestStop();
    if (ICommDeviceMgmt* manager = DeviceManager())
        manager->Close();
    // Its exchanges fail at once on the closed link.
    CancelConnect();
    if (m_heartbeat->IsRunning())
        m_heartbeat->Stop();
}

void CVYAudioProtocol::AddCardWorker(CThreadObject* worker)
{
    std::lock_guard<std::mutex> guard(m_cardWorkersMutex);
    m_cardWorkers.push_back(worker);
}

void CVYAudioProtocol::RemoveCardWorker(CThreadObject* worker)
{
    std::lock_guard<std::mutex> guard(m_cardWorkersMutex);
    m_cardWorkers.erase(std::remove(m_cardWorkers.begin(), m_cardWorkers.end(), worker), m_cardWorkers.end());
}

EffectRecord CVYAudioProtocol::KeptState() const
{
    EffectRecord kept = m_current;
    const std::vector<ParamDef>& defs = m_defs.ParamDefs();
    for (size_t i = 0; i < defs.size() && i < kEffectValueCount; ++i) {
        if (defs[i].bRecord == 0)
            kept.values[i] = m_saved.values[i];
    }
    return kept;
}

void CVYAudioProtocol::SaveLastState()
{
    if (m_links.rules->SupportSyncDeviceParams() == 0)
        m_links.settings->WriteEffect(settings::kLastStatus, settings::kCurrentEffect, KeptState());
}

bool CVYAudioProtocol::SignOff()
{
    // A connection under way would take the card back after the release.
    CancelConnect();
    // A sound being stored ends first, between two of its packets: released
    // in the middle, the card would keep a half-written slot.
    std::vector<CThreadObject*> workers;
    {
        std::lock_guard<std::mutex> guard(m_cardWorkersMutex);
        workers = m_cardWorkers;
    }
    for (CThreadObject* worker : workers) {
        if (worker->IsRunning() && !worker->Stop(kCardWorkerStopMs))
            VY_LOG("sign-off: a transfer to the card did not end in time");
    }
    m_session.SetConnected(false);
    m_current = KeptState();
    SaveLastState();
    if (!m_manager.load())
        return false;
    // The heartbeat takes control: ended first, it cannot take the card back
    // after the release.
    m_heartbeat->RequestStop();
    m_heartbeat->Stop();
    return Handshake(cmd::kRelease);
}

void CVYAudioProtocol::OnDeviceChanged(int removed, const std::string& path)
{
    if (removed) {
        // Another device going away leaves the open one alone.
        ICommDeviceMgmt* manager = DeviceManager();
        ICommunicateDevice* device = manager && manager->IsOpen() ? manager->GetDevice() : nullptr;
        if (device && !SameDevicePath(device->GetDevicePath(), path))
            return;
        CancelConnect();
        m_session.SetConnected(false);
    } else {
        uint16_t vendorId = 0, productId = 0;
        if (!ParseVidPid(path, vendorId, productId) || vendorId != m_config.vendorId || productId != m_config.productId)
            return;
        Connect();
    }
    PostEvent(std::make_shared<EventDeviceChanged>());
}

void CVYAudioProtocol::OnAnotherDevice(int flag, const std::string& path)
{
    CancelConnect(); // its exchanges use the packet builder replaced below
    if (flag != 0) {
        m_session.SetConnected(false);
    } else {
        if (m_config.resources)
            m_links.rules->Load(*m_config.resources);
        ReplacePackData(CreatePackData(m_config.model));
        m_links.rules->ApplyModelOverride(m_config.model);
        Init();
        Connect();
    }
    VY_LOG("device model %s at %s", m_config.model.c_str(), path.c_str());
    PostEvent(std::make_shared<EventDeviceChanged>());
    PostEvent(std::make_shared<EventAnotherDevice>());
}

void CVYAudioProtocol::OnResume()
{
    if (m_links.reconnector)
        m_links.reconnector->ReconnectDevice();
    ICommDeviceMgmt* manager = DeviceManager();
    if (manager && manager->IsOpen()) {
        ICommunicateDevice* device = manager->GetDevice();
        uint16_t vendorId = 0, productId = 0;
        if (device && ParseVidPid(device->GetDevicePath(), vendorId, productId) && vendorId == m_config.vendorId
            && productId == m_config.productId)
            Connect();
        return;
    }
    PostEvent(std::make_shared<EventDeviceChanged>());
}

} // namespace vy
