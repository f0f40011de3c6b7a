#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace vy::test {

// Watches how long the UI thread's event loop is held: a 20 ms timer ticks
// from construction until Stop, and the longest wait between two of its
// ticks is kept (the loop ran no event for about that long).
class CLoopPace {
public:
    CLoopPace()
    {
        m_clock.start();
        QObject::connect(&m_ticks, &QTimer::timeout, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_clock.elapsed() - m_lastTickMs);
            m_lastTickMs = m_clock.elapsed();
        });
        m_ticks.start(20);
    }
    void Stop() { m_ticks.stop(); }
    qint64 LongestGapMs() const { return m_longestGapMs; }

private:
    QElapsedTimer m_clock;
    QTimer m_ticks;
    qint64 m_lastTickMs = 0;
    qint64 m_longestGapMs = 0;
};

} // namespace vy::test
