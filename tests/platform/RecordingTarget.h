/*
 * An IMessageTarget for tests that records each posted or sent message together with whether it
 * arrived on the Qt application's thread. A mutex lets backend threads record while the test
 * reads. Messages() hands out a copy, and WaitUntil polls a condition while pumping Qt events, so
 * that D-Bus replies and queued deliveries get through.
 */
#pragma once

#include "base/MessageTarget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <mutex>
#include <vector>

namespace vy::test {

// A message target that keeps what it receives, with the thread it came on.
class CRecordingTarget : public IMessageTarget {
public:
    struct Message {
        uint32_t msg;
        uintptr_t wParam;
        intptr_t lParam;
        bool onUiThread;
    };

    bool PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        Record(msg, wParam, lParam);
        // Posting and sending are recorded alike; posting reports success.
        return true;
    }
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        Record(msg, wParam, lParam);
        // Sending always returns 1.
        return 1;
    }
    // Timers are not supported, so both timer calls report failure.
    bool SetTimer(uint32_t, uint32_t) override { return false; }
    bool KillTimer(uint32_t) override { return false; }

    std::vector<Message> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A copy is returned, so callers can iterate over it without holding the lock.
        return m_messages;
    }
    size_t Count(uint32_t msg) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t count = 0;
        for (const Message& m : m_messages)
            count += m.msg == msg;
        return count;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
    }

    // Serves the Qt event loop until `done` holds or the deadline passes.
    static bool WaitUntil(const std::function<bool()>& done, int deadlineMs = 10000)
    {
        QDeadlineTimer deadline(deadlineMs);
        // The condition is checked before the deadline, so a condition already true when the
        // deadline passes still counts as success.
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            // Runs events for up to 20 ms, then sleeps 2 ms before checking again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }

private:
    void Record(uint32_t msg, uintptr_t wParam, intptr_t lParam)
    {
        // Without a QCoreApplication instance, every message is marked as not on the UI thread.
        const bool ui
            = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back({ msg, wParam, lParam, ui });
    }

    mutable std::mutex m_mutex;
    std::vector<Message> m_messages;
};

} // namespace vy::test
