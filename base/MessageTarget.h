#pragma once

#include "base/UiLoop.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace vy {

// Message numbers keep their Windows values, so ids of the program's own
// messages (WM_USER + 101, ...) read the same everywhere.
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_HOTKEY = 0x0312;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WMU_APP_NOTIFY = WM_USER + 101;
constexpr uint32_t WMU_TRAY_NOTIFY = WM_USER + 1101;
// The codes WMU_APP_NOTIFY carries in wParam.
constexpr uintptr_t kAppNotifyHeartbeatLost = 2; // the card stopped answering the heartbeat
constexpr uintptr_t kAppNotifyShowMainWnd = 5; // a second start asks the first to show itself
constexpr uintptr_t kAppNotifyDeviceInfoClosed = 7; // the device information dialog closed
constexpr uintptr_t kAppNotifySaveState = 8; // the session manager asks for a save; the session may go on
// The end of the desktop session and suspend/resume, delivered by the
// platform's session watcher.
constexpr uint32_t WM_QUERYENDSESSION = 0x0011;
constexpr uint32_t WM_ENDSESSION = 0x0016;
constexpr uint32_t WM_POWERBROADCAST = 0x0218;
constexpr uintptr_t PBT_APMSUSPEND = 0x0004;
constexpr uintptr_t PBT_APMRESUMEAUTOMATIC = 0x0012;

// Something that receives window-style messages and timers by numeric id on
// the UI thread.
class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    // From any thread; delivered later on the UI thread. False when the
    // target can no longer take messages.
    virtual bool PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
    // UI thread: handled at once, returns the handler's result.
    virtual intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
    // UI thread: (re)starts timer `id`, delivered as WM_TIMER with wParam = id.
    virtual bool SetTimer(uint32_t id, uint32_t intervalMs) = 0;
    virtual bool KillTimer(uint32_t id) = 0;
};

class CMessageTarget;

// The handle through which other threads post to a message target. Threads
// keep the handle, never the target: the target invalidates it when it goes,
// after which Post returns false and nothing is delivered.
class CMessagePort {
public:
    CMessagePort(const CMessagePort&) = delete;
    CMessagePort& operator=(const CMessagePort&) = delete;

    // From any thread; delivered later on the UI thread unless the target has
    // gone by then. False once the target is gone.
    bool Post(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    bool IsValid() const;

private:
    friend class CMessageTarget;
    CMessagePort(IUiLoop& loop, CMessageTarget* target);
    // UI thread: the target, or null once it is gone.
    CMessageTarget* Target() const;
    void Invalidate();

    IUiLoop& m_loop;
    mutable std::mutex m_mutex;
    CMessageTarget* m_target;
    std::weak_ptr<CMessagePort> m_self;
};

using MessagePortPtr = std::shared_ptr<CMessagePort>;

// A message target on an IUiLoop. Other threads post through its Port();
// PostMessage is the same for callers that hold the target itself.
class CMessageTarget : public IMessageTarget {
public:
    explicit CMessageTarget(IUiLoop& loop);
    ~CMessageTarget() override;

    bool PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    bool SetTimer(uint32_t id, uint32_t intervalMs) override;
    bool KillTimer(uint32_t id) override;
    bool HasTimer(uint32_t id) const { return m_timers.count(id) != 0; }

    IUiLoop& Loop() const { return m_loop; }
    // The handle for other threads, valid until this target is destroyed.
    MessagePortPtr Port() const { return m_port; }

protected:
    // Override to handle messages; WM_TIMER carries the timer id in wParam.
    virtual intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;

private:
    friend class CMessagePort;

    IUiLoop& m_loop;
    MessagePortPtr m_port;
    std::map<uint32_t, IUiLoop::TimerHandle> m_timers;
};

// The port of `target` when it is a CMessageTarget (null otherwise). Called
// while the target is alive, on its thread.
MessagePortPtr PortOf(IMessageTarget* target);

} // namespace vy
