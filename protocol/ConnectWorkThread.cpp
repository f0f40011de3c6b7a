/*
 * Runs the heartbeat loop on a thread of its own. Each period it reads the timing and device
 * manager from the protocol object, beats while the device is open or lost, and on a failed beat
 * posts a loss notice and ends. Both m_run and the thread's stop request end the loop.
 */
#include "protocol/ConnectWorkThread.h"

#include "base/Log.h"
#include "base/MessageTarget.h"
#include "device/CommDeviceMgmt.h"
#include "protocol/VYAudioProtocol.h"

namespace vy {

CConnectWorkThread::CConnectWorkThread(CVYAudioProtocol& owner)
    : CThreadObject("CConnectWorkThread")
    , m_owner(owner)
{
}

CConnectWorkThread::~CConnectWorkThread()
{
    Stop();
}

bool CConnectWorkThread::Start()
{
    if (IsRunning())
        return false;
    // Set before the thread starts so Run does not see 0 and exit at once; put back when creation
    // fails.
    m_run = 1;
    m_lossReported = false;
    if (!CThreadObject::Start()) {
        m_run = 0;
        return false;
    }
    return true;
}

void CConnectWorkThread::Stop()
{
    m_run = 0;
    CThreadObject::Stop(kStopTimeoutMs);
}

void CConnectWorkThread::RequestStop()
{
    m_run = 0;
    CThreadObject::RequestStop();
}

bool CConnectWorkThread::Beat(const SHeartbeatTiming& timing)
{
    for (int attempt = 0; attempt < timing.attempts; ++attempt) {
        if (IsStopRequested() || !m_run)
            return true;
        if (m_owner.SendHeartbeat(timing.timeoutMs))
            return true;
        // A device its owner closed meanwhile is not a lost one.
        ICommDeviceMgmt* manager = m_owner.DeviceManager();
        // A missing manager, or one closed neither by loss nor open, counts as a passed beat.
        if (!manager || (!manager->IsOpen() && !manager->IsLost()))
            return true;
    }
    // A stop that arrived during the last try keeps an unfinished beat from counting as a loss.
    return IsStopRequested() || !m_run;
}

int CConnectWorkThread::Run()
{
    bool lost = false;
    while (m_run && !IsStopRequested()) {
        // Read every period, so a timing change takes effect at the next beat.
        const SHeartbeatTiming timing = m_owner.HeartbeatTiming();
        ICommDeviceMgmt* manager = m_owner.DeviceManager();
        // A card whose transport went away fails its heartbeat at once.
        if (manager && (manager->IsOpen() || manager->IsLost()) && !Beat(timing)) {
            lost = true;
            break;
        }
        if (WaitForStop(timing.periodMs))
            break;
    }
    if (lost) {
        VY_LOG("Lost heartbeat: device disconnected");
        m_lossReported = true;
        m_owner.PostToMainWindow(WMU_APP_NOTIFY, kAppNotifyHeartbeatLost, 0);
    }
    return 0;
}

} // namespace vy
