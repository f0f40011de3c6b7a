#pragma once

#include <QTimer>

#include <cstdint>
#include <functional>

namespace vy {

// Tries again to connect a card that is present but not connected (its link
// stalled, or its first handshake failed): the first try after a short
// wait, then waits doubling up to a cap, until it connects or no card is
// present any more. A card that arrives or answers again starts it afresh.
class CReconnectLoop {
public:
    enum class EAttempt { kConnected, kFailed, kNoCard };
    using Done = std::function<void(EAttempt)>;

    // `attempt` begins one try and calls its `done` on the UI thread when the
    // try ended (at once or later: the exchanges run elsewhere); `trying`
    // hears when the loop starts or ends (for the page's "connecting" state).
    CReconnectLoop(std::function<void(Done done)> attempt, std::function<void(bool trying)> trying);
    CReconnectLoop(const CReconnectLoop&) = delete;
    CReconnectLoop& operator=(const CReconnectLoop&) = delete;

    // Starts trying unless it already is.
    void Start();
    void Stop();
    bool IsTrying() const { return m_trying; }

    // The wait before try number `failures` + 1.
    static int DelayMs(int failures);

private:
    void OnTimer();
    void OnAttemptEnded(EAttempt result);
    void SetTrying(bool trying);

    static constexpr int kFirstDelayMs = 2000;
    static constexpr int kMaxDelayMs = 30000;

    std::function<void(Done)> m_attempt;
    std::function<void(bool)> m_onTrying;
    QTimer m_timer;
    int m_failures = 0;
    // Counts the starts and stops: the end of a try begun before either is
    // not this loop's any more.
    uint64_t m_round = 0;
    bool m_trying = false;
};

} // namespace vy
