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
    m_session.SetConnected(Handshake(cmd::kTakeControl));
    // The heartbeat runs whether or not the card took the handshake: its
    // first failure then ends the session.
    if (!m_heartbeat->IsRunning())
        m_heartbeat->Start();
    if (!m_session.IsConnected())
        return false;
    PacketBuffer info {};
    if (GetDeviceInfo(info.data()))
        m_session.SetDeviceInfo(info);
    SyncDeviceCustomEffects();
    if (m_links.rules->SupportSyncDeviceParams() != 0) {
        std::map<int32_t, int32_t> values;
        if (ReadDeviceParams(values)) {
            AdoptDeviceState(values);
            return true;
        }
        VY_LOG("the card's values could not be read: the program's values are written instead");
    }
    SendAllParams(1);
    return true;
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
