#pragma once

#include "base/MessageTarget.h"

#include <memory>

namespace vy {

// Turns the end of the desktop session and suspend/resume into the window
// messages the main window handles:
// - the session manager's commit-data request, SIGTERM, SIGHUP and SIGINT:
//   WM_QUERYENDSESSION, then WM_ENDSESSION with wParam 1 (the session ends);
// - logind's PrepareForSleep(true) on the system bus: WM_POWERBROADCAST with
//   PBT_APMSUSPEND; PrepareForSleep(false): PBT_APMRESUMEAUTOMATIC.
// Signals are taken through a self-pipe and handled on the UI thread. Without
// a system bus the power part logs once and stays idle.
class CSessionWatcher {
public:
    CSessionWatcher();
    ~CSessionWatcher();
    CSessionWatcher(const CSessionWatcher&) = delete;
    CSessionWatcher& operator=(const CSessionWatcher&) = delete;

    // Needs a QGuiApplication (for the session manager). Messages go to the
    // target; nullptr drops them.
    bool Start(IMessageTarget* target);
    void Stop();

    // The same deliveries as the real sources, for tests and for callers that
    // learn of these events another way.
    void NotifySessionEnding();
    void NotifySleep(bool suspending);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vy
