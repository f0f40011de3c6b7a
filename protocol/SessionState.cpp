/*
 * One mutex guards the heartbeat timing and the main window, so any thread may read or post while
 * the UI thread replaces them.
 */
#include "protocol/SessionState.h"

namespace vy {

void CSessionState::SetHeartbeatTiming(const SHeartbeatTiming& timing)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_heartbeatTiming = timing;
}

SHeartbeatTiming CSessionState::HeartbeatTiming() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_heartbeatTiming;
}

void CSessionState::SetMainWindow(IMessageTarget* window)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mainWindow = window;
    m_mainWindowPort = PortOf(window);
}

IMessageTarget* CSessionState::MainWindow() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_mainWindow;
}

bool CSessionState::PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A window that has a port is reached only through it; the window itself is posted to only
    // when it has none.
    if (m_mainWindowPort)
        return m_mainWindowPort->Post(msg, wParam, lParam);
    return m_mainWindow && m_mainWindow->PostMessage(msg, wParam, lParam);
}

} // namespace vy
