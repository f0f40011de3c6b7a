#pragma once

#include "base/MessageTarget.h"
#include "device/Packet.h"
#include "protocol/ConnectWorkThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vy {

// What the session with the card keeps, read from the UI, heartbeat and
// receive threads: whether it is connected, the heartbeat's timing, the
// card's last device information and the main window the heartbeat posts to.
class CSessionState {
public:
    bool IsConnected() const { return m_connected.load(); }
    void SetConnected(bool connected) { m_connected = connected; }

    // The program keeps 3000 ms and 5 tries of 3000 ms; tests may shorten them.
    void SetHeartbeatTiming(const SHeartbeatTiming& timing);
    SHeartbeatTiming HeartbeatTiming() const;

    // The last device information reply (0x92); UI thread.
    const PacketBuffer& DeviceInfo() const { return m_deviceInfo; }
    void SetDeviceInfo(const PacketBuffer& info) { m_deviceInfo = info; }

    // The main window, or null while none exists (UI thread).
    void SetMainWindow(IMessageTarget* window);
    IMessageTarget* MainWindow() const;
    // Posts to the main window through its port, so a window destroyed
    // meanwhile is never reached; false without a window or once it is gone.
    // Any thread.
    bool PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam);

private:
    std::atomic<bool> m_connected { false };
    mutable std::mutex m_mutex; // the timing and the window
    SHeartbeatTiming m_heartbeatTiming;
    IMessageTarget* m_mainWindow = nullptr;
    // What the heartbeat posts through: never the window itself.
    std::shared_ptr<CMessagePort> m_mainWindowPort;
    PacketBuffer m_deviceInfo {};
};

} // namespace vy
