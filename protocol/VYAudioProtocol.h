#pragma once

#include "base/NotifyCenter.h"
#include "base/ThreadObject.h"
#include "device/Packet.h"
#include "device/Protocol.h"
#include "device/hid/DeviceIds.h"
#include "model/Definitions.h"
#include "model/EffectRecord.h"
#include "model/ParamEncoding.h"
#include "protocol/CommandSet.h"
#include "protocol/ConnectJob.h"
#include "protocol/ConnectWorkThread.h"
#include "protocol/EffectHotkeys.h"
#include "protocol/EffectLists.h"
#include "protocol/PackDataVariant.h"
#include "protocol/ProtocolLinks.h"
#include "protocol/SendThrottle.h"
#include "protocol/SessionState.h"
#include "protocol/SettingsFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vy {

class ICommDeviceMgmt;
class IAppHotkeys;
class IDeviceReconnector;
class ITipSink;
class IHotkeyRegistrar;
class IMessageTarget;
class CMessagePort;
class IParamControlBinder;
class IResourceProvider;
class IUiLoop;
class RuleSet;

// What the workspace loads for a device model (the model's descriptor).
struct SWorkspaceConfig {
    const IResourceProvider* resources = nullptr; // the definition documents
    std::string resourceFolder; // effect files lie below it
    std::string effectFileDocument = "effect";
    std::string downloadSection = settings::kDefaultDownloadSection;
    std::string model = "PX40";
    // The model's USB ids: an arrival with other ids is not connected.
    uint16_t vendorId = kPx40VendorId;
    uint16_t productId = kPx40ProductId;
};

// The toast shown when the card's effect number names no effect at connection.
constexpr const char* kBadDeviceEffectTip = "设备返回音效数据异常，已自动切换为第1个音效。";
constexpr int kTipDurationMs = 2000;

// The control ids and timer the workspace knows by number.
constexpr int kOneTouchSoundtrackId = 7010;
constexpr uint32_t kSendThrottleTimerId = 100;
constexpr uint32_t kSendThrottleIntervalMs = 200;

// The card's protocol object and the workspace of its sound settings, one
// object: the command set over the device manager it is attached to, the
// unsolicited reports turned into events, and the model of parameters,
// effects and hotkeys with its persistence in the settings file.
//
// Commands run on the calling thread (UI, heartbeat or transfer thread); the
// manager's send lock serialises them. Every command returns false at once
// while no manager is attached. Everything of the workspace (pending writes,
// definitions, effects) is UI-thread state.
//
// Its links (settings file, rules, UI loop, notification center, device
// manager, hotkeys, reconnector) come in one SProtocolLinks, given once
// before Init or Start, which refuse to run without the ones they need. The
// main window, the tip sink and the control binder are not links: they come
// and go with the windows while the object lives, and null is a valid state.
//
// The owner ends the session (Disconnect) before destroying the object. The
// destructor also closes the device manager the object is still attached to
// and stops the heartbeat, so no thread calls into a destroyed protocol.
//
// The definition is split by concern: VYAudioProtocol.cpp (commands),
// WorkSpace.cpp (loading, values, reports), WorkSpaceSelect.cpp (selection),
// WorkSpaceEdit.cpp (saving and editing), WorkSpaceHotkeys.cpp, Session.cpp
// (connect, heartbeat, sign-off, arrival and removal). What it holds lives
// in member classes: CEffectLists (the user's, extra and downloaded
// effects), CEffectHotkeys and CSessionState (connection, heartbeat timing,
// device information, main window).
class CVYAudioProtocol : public CProtocol {
public:
    // Takes over the packet builder of the device model (null: the PX40's).
    explicit CVYAudioProtocol(std::unique_ptr<CPackDataVariant> packData = nullptr);
    ~CVYAudioProtocol() override;
    CVYAudioProtocol(const CVYAudioProtocol&) = delete;
    CVYAudioProtocol& operator=(const CVYAudioProtocol&) = delete;

    // Receive thread: level meters, custom-effect changes and parameter
    // reports are posted to the notification center; anything else is dropped.
    int OnRecvData(const uint8_t* packet) override;
    void Attach(ICommDeviceMgmt* manager) override { m_manager = manager; }
    void Detach() override { m_manager = nullptr; }
    ICommDeviceMgmt* Manager() const { return m_manager.load(); }

    // Gives the links; refused (false) while the workspace is started, so
    // that no thread sees them change under its feet. Without a notification
    // center, reports raise nothing.
    bool SetLinks(const SProtocolLinks& links);
    const SProtocolLinks& Links() const { return m_links; }

    CPackDataVariant& PackData() { return *m_packData; }
    void ReplacePackData(std::unique_ptr<CPackDataVariant> packData);

    // The parameter definitions (valByte of every written value).
    CDefinitions& Definitions() { return m_defs; }
    const CDefinitions& Definitions() const { return m_defs; }
    // Parameter words waiting for WriteParams: key -> value, ascending.
    ParamWords& PendingWrites() { return m_pending; }

    // --- commands ---
    // 0x90 with the take-control flag, then the link exchange of the packet builder.
    bool Handshake(uint8_t takeControl);
    // 0x90 with take-control 1, 5 attempts of 3000 ms, no link exchange.
    bool KeepAlive();
    // 0x92 into `reply` (64 bytes): hardware version at byte 4, firmware at 6, type at 14.
    bool GetDeviceInfo(uint8_t* reply);
    // The 64 values of device custom slot `slot` (from 1) by the 0x98 series.
    // `destination` is changed only on success; a series over 4000 ms fails.
    // `stop`, when given, ends the series (failed) between two packets.
    bool GetDevDiyEff(int slot, EffectRecord& destination, const std::atomic<bool>* stop = nullptr);
    // The card's current values by the 0x9C series: at most the packets 64
    // values need (and one), within 4000 ms; a series without its last
    // packet by then fails.
    bool ReadDeviceParams(std::map<int32_t, int32_t>& values, const std::atomic<bool>* stop = nullptr);
    // Writes the pending words as a 0x94 series (0x96 with `custom`). Emptied
    // on success; kept for the next flush when a packet is not acknowledged.
    bool WriteParams(int custom);
    // Sends prepared packets in order, 3 attempts of 500 ms each, stopping at
    // the first failure. `progress` (may be null) follows in percent.
    bool SendPackets(const std::vector<PacketBuffer>& packets, std::atomic<int>* progress = nullptr);
    // Loads an effect file with the packet builder, builds its packets for
    // `number` and sends them.
    bool SendEffectFile(const std::string& path, uint16_t number, std::atomic<int>* progress = nullptr);

    // One request/reply with the attached manager; false when none.
    bool Exchange(uint8_t* request, uint8_t* reply, cmd::SRetry retry);

    // The clock of the custom-effect series limit (monotonic ms).
    void SetClock(std::function<int64_t()> clock);

    // --- workspace: links ---
    void SetWorkspaceConfig(SWorkspaceConfig config) { m_config = std::move(config); }
    const SWorkspaceConfig& WorkspaceConfig() const { return m_config; }
    // The linked settings file and rules: only once the links are given.
    CSettingsFile& Settings() { return *m_links.settings; }
    RuleSet& Rules() const { return *m_links.rules; }
    // The main window: events are raised only while it exists; hotkeys are
    // registered on it. Null when it does not exist.
    void SetMainWindow(IMessageTarget* window);
    IMessageTarget* MainWindow() const { return m_session.MainWindow(); }
    void SetControlBinder(IParamControlBinder* binder) { m_binder = binder; }
    // The linked device manager (the one IsDeviceReady asks, the heartbeat
    // watches and Disconnect closes), or while none was linked the one the
    // protocol is attached to (the command-line tool's bare commands).
    ICommDeviceMgmt* DeviceManager() const;
    // The effect page's set-up of the send throttle (timer 100, 200 ms).
    void SetupSendThrottle(IMessageTarget* window, uint32_t timerId = kSendThrottleTimerId,
        uint32_t intervalMs = kSendThrottleIntervalMs, bool deferAlways = false);
    CSendThrottle& SendThrottle() { return m_throttle; }
    // Timer `kSendThrottleTimerId` of the throttle's window fired.
    void OnSendThrottleTimer() { m_throttle.OnTimer(); }

    // --- workspace: life ---
    // Loads the definitions and the user's state from the settings file;
    // false (and nothing loaded) while the settings file or the rules are
    // not linked.
    bool Init();
    // Init, then listens to the card's reports; false, naming the missing
    // links in the log, while a required link is missing.
    bool Start();
    bool IsStarted() const { return m_started; }
    // Empties every list (the counts go to 0) and stops listening.
    void Release();

    // --- workspace: reading ---
    int32_t GetValue(int32_t paramNo) const;
    const EffectRecord& Current() const { return m_current; }
    const EffectRecord& Saved() const { return m_saved; }
    const std::vector<ParamDef>& ParamDefs() const { return m_defs.ParamDefs(); }
    const std::vector<EffectRecord>& Effects() const { return m_defs.Effects(); }
    const std::vector<EffectRecord>& MyEffects() const { return m_effectLists.MyEffects(); }
    const std::vector<EffectRecord>& EffectFiles() const { return m_defs.EffectFiles(); }
    const std::vector<EffectRecord>& ExtraEffects() const { return m_effectLists.ExtraEffects(); }
    const std::vector<EffectRecord>& Downloaded() const { return m_effectLists.Downloaded(); }
    // The downloaded record with that cloud id, or null.
    const EffectRecord* FindDownloaded(int32_t cloudId) const;
    const std::vector<std::vector<int32_t>>& GroupParams() const { return m_groupParams; }
    const std::vector<std::string>& GroupNames() const { return m_groupNames; }
    const std::map<int32_t, uint32_t>& Hotkeys() const { return m_effectHotkeys.All(); }
    int32_t DefaultEffectCount() const { return m_defs.DefaultEffectCount(); }
    int32_t DeviceCustomEffectCount() const { return m_defs.DeviceCustomEffectCount(); }
    int32_t DeviceEffectCount() const { return m_defs.DeviceEffectCount(); }
    int32_t EqFirstParam() const { return m_defs.EqFirstParam(); }
    int32_t EqBandCount() const { return m_defs.EqBandCount(); }
    int32_t EffectNumberParam() const { return m_defs.EffectNumberParam(); }
    int32_t GetEffectNumberValue() const { return GetValue(EffectNumberParam()); }
    bool IsConnected() const { return m_session.IsConnected(); }
    // A device manager exists, the session is connected and the device is open.
    bool IsDeviceReady() const;

    // The global index a reported effect number stands for: itself below
    // DeviceEffectCount, else a custom slot code, limited to the last slot.
    int32_t DecodeReportedEffect(int32_t value) const;
    // At connection: below 16 the index itself, else the custom slot code;
    // not limited (the caller checks the range).
    int32_t DecodeConnectEffect(int32_t value) const;

    // --- workspace: values ---
    void SetParam(int32_t paramNo, int32_t value);
    void OnUiParamChanged(int controlId, int32_t paramNo, int32_t value);
    bool SendAllParams(int all);
    bool SendEffectNumber(int32_t value);
    bool StoreEffectOnDevice(const EffectRecord& record);
    void ApplyRecord(const EffectRecord& record);
    void RaiseParamChanged();
    // The card's reports ("on_recv_data"): parameter changes and custom slot changes.
    void OnRecvData(const CEventBase& event);
    void SyncDeviceCustomEffects();

    // --- workspace: selection ---
    bool SelectDeviceEffect(int32_t globalIndex);
    bool SelectMyEffect(int32_t slot);
    bool SelectEffect(int32_t index, int32_t kind);
    bool SelectFileEffect(int32_t index, int32_t kind);
    bool SelectCloudEffect(int32_t cloudId);
    bool ApplyFileEffect(const EffectRecord& record, const std::string& path, uint16_t number);
    bool ResetGroupToEffect(int32_t group);
    bool ApplyPreset(int32_t group, int32_t slot);

    // --- workspace: editing ---
    bool SaveCurrentAs(int32_t slot, int32_t kind, const std::string& name);
    bool DeleteMyEffect(int32_t globalIndex);
    bool RenameMyEffect(int32_t globalIndex, const std::string& name);
    bool SetDeviceSlotRecord(int32_t slot, const EffectRecord& record);
    bool AddDownloaded(const EffectRecord& record);
    bool NameExists(int32_t kind, int32_t slot, const std::string& name) const;
    // Whether saving into `slot` (type 0: device custom slot, 1: personal
    // slot, as SaveCurrentAs takes them) would replace an effect: a personal
    // slot that is not empty, a device slot whose name or values are no
    // longer the product's own.
    bool SlotHoldsEffect(int32_t type, int32_t slot) const;
    bool IsModified() const;
    // Stores the current values of the group as custom preset `slot` (a
    // position after the group's built-in presets) under [CustomPreset] "g_s".
    bool SaveCustomPreset(const std::string& name, int32_t group, int32_t slot);
    const SPreset* GetPreset(int32_t slot, int32_t group) const;
    // The group's presets: built-in first, then the custom slots (empty ones
    // have count 0).
    const std::vector<SPreset>& Presets(int32_t group) const;
    size_t BuiltInPresetCount(int32_t group) const;

    // --- workspace: hotkeys ---
    bool SetEffectHotkey(int32_t globalIndex, uint32_t hotkey);
    bool ClearEffectHotkey(int32_t globalIndex);
    bool SaveEffectHotkeys();
    void RegisterEffectHotkeys();
    void UnregisterEffectHotkeys();
    void RegisterAllHotkeys();
    void UnregisterAllHotkeys();
    bool IsHotkeyUsed(uint32_t hotkey) const;
    // Before a changed hotkey is stored: whether the desktop lets the program
    // have it under `id` (it stays registered). True without asking while the
    // hotkey switch is off or where nothing can deliver hotkeys at all, so
    // the value is kept for a later session that can.
    bool TryHotkey(int32_t id, uint32_t hotkey);

    // --- session ---
    void SetTipSink(ITipSink* tips) { m_tips = tips; }
    // The program keeps 3000 ms and 5 tries of 3000 ms; tests may shorten them.
    void SetHeartbeatTiming(const SHeartbeatTiming& timing);
    SHeartbeatTiming HeartbeatTiming() const;
    CConnectWorkThread& Heartbeat() { return *m_heartbeat; }
    // Handshake, heartbeat, device information, custom slots, then the card's
    // state adopted or the program's written. The handshake's result.
    bool Connect();
    // Connect without holding the UI thread: the exchanges run on a thread
    // of their own, the workspace takes the card's answers on the UI thread
    // (through the UI loop), then `done(connected)` runs there. `probeMs`
    // above 0 asks one short take-control first and gives up when the card
    // does not answer it. False, and nothing started, without a UI loop or
    // while a connection is under way.
    bool BeginConnect(std::function<void(bool connected)> done, int probeMs = 0);
    // A device arrived: OnDeviceChanged's connection, begun in the
    // background; the pages hear of it once the workspace took the answers
    // (not when the probe failed). False when it is not the model's device
    // or a connection is under way.
    bool BeginDeviceArrival(const std::string& path, std::function<void(bool connected)> done, int probeMs = 0);
    bool IsConnecting() const { return m_connectJob && !m_connectJob->IsDone(); }
    // UI thread: waits up to `timeoutMs` for the connection under way; once
    // its exchanges ended, the workspace takes them now. True when no
    // connection is under way any more.
    bool FinishConnect(int timeoutMs);
    // Not connected, heartbeat stopped, device manager closed, a connection
    // under way given up.
    void Disconnect();
    // Workers that send to the card besides the heartbeat (a sound being
    // stored in a slot), from their start to their end: the sign-off stops
    // them, between two packets, before it releases the card.
    void AddCardWorker(CThreadObject* worker);
    void RemoveCardWorker(CThreadObject* worker);
    // Stores the current effect as the next start finds it (the values that
    // are not kept put back) unless the card's state is adopted; the session
    // goes on.
    void SaveLastState();
    // Puts back the values that are not kept, stores the current effect
    // unless the card's state is adopted, stops the heartbeat and releases
    // the card (0x90, 0x0e).
    bool SignOff();
    // A device arrived (removed 0) or went away (removed 1).
    void OnDeviceChanged(int removed, const std::string& path);
    // Another device model became current (flag 0), with the workspace
    // config of the new model already set.
    void OnAnotherDevice(int flag, const std::string& path);
    // After a resume: reopen the device, connect again if it is the model's.
    void OnResume();
    // The last device information reply (0x92).
    const PacketBuffer& DeviceInfo() const { return m_session.DeviceInfo(); }

    // What the heartbeat thread uses: one try of take-control, and the main
    // window's message queue (safe from any thread).
    bool SendHeartbeat(int timeoutMs);
    bool PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam);

protected:
    void SetConnected(int connected) { m_session.SetConnected(connected != 0); }

private:
    // The packets of a parameter series for the pending words.
    std::vector<PacketBuffer> BuildParamSeries(uint8_t code);
    // How many packets a read series (0x98, 0x9C) may take.
    int MaxReadSeriesPackets();
    void PostReport(const uint8_t* packet, bool levels);

    // Workspace helpers.
    void BuildGroups();
    // The stored hotkeys of every effect and personal effect.
    void LoadHotkeys();
    // Built-in presets of the parameter document, then the custom slots.
    void LoadPresets();
    // The record a hotkey of that global index lives in, or null.
    EffectRecord* EffectAt(int32_t globalIndex);
    bool IsMerged(int32_t paramNo) const;
    // The effect's own values (those sent with it, the effect number aside) are equal.
    bool SameEffectValues(const EffectRecord& a, const EffectRecord& b) const;
    void OnParamReport(const uint8_t* packet);
    // The current effect with the values that are not kept put back.
    EffectRecord KeptState() const;
    // The stored record of the current effect (by kind and index).
    EffectRecord StoredCurrent() const;
    bool FireIfMainWindow(const CEventBase& event);
    void AdoptDeviceState(const std::map<int32_t, int32_t>& values);
    void PostEvent(EventPtr event);
    // The three parts of a connection: what to ask (UI thread), the
    // exchanges (any thread; no workspace state changes), and the
    // workspace taking the answers (UI thread). The handshake's result.
    SConnectPlan PlanConnect(int probeMs) const;
    SConnectReply ExchangeConnect(const SConnectPlan& plan, const std::atomic<bool>& cancelled);
    bool ApplyConnect(const SConnectReply& reply);
    // Gives up a connection under way (waits for its thread).
    void CancelConnect();
    // Starts the exchanges on their thread; `done` hears the reply and
    // whether the workspace is connected after taking it.
    bool StartConnectJob(int probeMs, std::function<void(const SConnectReply&, bool connected)> done);

    std::atomic<ICommDeviceMgmt*> m_manager { nullptr };
    std::atomic<SNotifyCenter*> m_notifyCenter { nullptr };
    std::unique_ptr<CPackDataVariant> m_packData;
    CDefinitions m_defs;
    ParamWords m_pending;
    std::function<int64_t()> m_clock;

    // Workspace state.
    SWorkspaceConfig m_config;
    SProtocolLinks m_links; // the pointers below repeat two of them for other threads
    bool m_started = false;
    IParamControlBinder* m_binder = nullptr;
    std::atomic<ICommDeviceMgmt*> m_appManager { nullptr };
    ITipSink* m_tips = nullptr;
    CSendThrottle m_throttle;
    EffectRecord m_current;
    EffectRecord m_saved;
    std::vector<std::vector<int32_t>> m_groupParams;
    std::vector<std::string> m_groupNames;
    CEffectLists m_effectLists;
    CEffectHotkeys m_effectHotkeys;
    // Per group: the built-in presets, then the custom slots (WorkSpacePresets.cpp).
    std::vector<std::vector<SPreset>> m_presetLists;
    std::vector<size_t> m_builtInPresets; // per group

    CSessionState m_session;
    CEventSubscription m_recvSubscription;
    // Last: they use the rest, and are stopped first.
    std::unique_ptr<CConnectJob> m_connectJob;
    std::unique_ptr<CConnectWorkThread> m_heartbeat;
    std::mutex m_cardWorkersMutex;
    std::vector<CThreadObject*> m_cardWorkers;
};

} // namespace vy
