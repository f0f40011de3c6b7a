#pragma once

#include "base/MessageTarget.h"

#include <memory>
#include <string>

namespace vy {

// Turns the end of the desktop session and suspend/resume into the window
// messages the main window handles:
// - SIGTERM, SIGHUP and SIGINT: WM_QUERYENDSESSION, then WM_ENDSESSION with
//   wParam 1 (the session ends);
// - the session manager's commit-data request, which also comes for
//   checkpoints and for a logout that is then cancelled: WMU_APP_NOTIFY with
//   kAppNotifySaveState (save what is kept; nothing ends);
// - logind's PrepareForSleep(true) on the system bus: WM_POWERBROADCAST with
//   PBT_APMSUSPEND; PrepareForSleep(false): PBT_APMRESUMEAUTOMATIC.
// Signals are taken through a self-pipe and handled on the UI thread; after
// the messages the application's event loop is ended with 0. Sleep waits for
// the suspend message through logind's delay lock. Without a system bus the
// power part logs once and stays idle. One watcher at a time takes signals.
class CSessionWatcher {
public:
    CSessionWatcher();
    ~CSessionWatcher();
    CSessionWatcher(const CSessionWatcher&) = delete;
    CSessionWatcher& operator=(const CSessionWatcher&) = delete;

    // Needs a QGuiApplication (for the session manager). Messages go to the
    // target; nullptr drops them.
    bool Start(IMessageTarget* target);
    // The same with logind looked for on the bus at `systemBusAddress`
    // (empty: the system bus), for tests.
    bool Start(IMessageTarget* target, const std::string& systemBusAddress);
    void Stop();

    // The same deliveries as the real sources, for tests and for callers that
    // learn of these events another way.
    void NotifySessionEnding();
    void NotifySaveRequest();
    void NotifySleep(bool suspending);

    // True while logind's PrepareForSleep is watched.
    bool WatchesSleep() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vy
