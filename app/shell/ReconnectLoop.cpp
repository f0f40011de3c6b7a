/*
 * Drives retries for a card that is present but not connected, using one single-shot Qt timer.
 * Start arms the first wait, and each timeout hands one try to the injected `attempt` callback.
 * The result that try reports either stops the loop or rearms the timer with a longer wait. Start
 * and Stop both bump a round counter, so a result that comes back from an abandoned try is
 * dropped.
 */
#include "app/shell/ReconnectLoop.h"

#include "base/Log.h"

#include <algorithm>

namespace vy {

CReconnectLoop::CReconnectLoop(std::function<void(Done done)> attempt, std::function<void(bool trying)> trying)
    : m_attempt(std::move(attempt))
    , m_onTrying(std::move(trying))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { OnTimer(); });
}

// Doubles from 2000 ms once per failure and stops doubling at the cap, so large counts cannot
// overflow. 0 failures gives 2000, 3 gives 16000, and 4 gives 32000, which is clamped to 30000.
int CReconnectLoop::DelayMs(int failures)
{
    int delay = kFirstDelayMs;
    for (int i = 0; i < failures && delay < kMaxDelayMs; ++i)
        delay *= 2;
    return std::min(delay, kMaxDelayMs);
}

void CReconnectLoop::Start()
{
    // A second Start while trying keeps the current failure count and timer instead of restarting
    // the schedule.
    if (m_trying)
        return;
    m_failures = 0;
    ++m_round;
    SetTrying(true);
    m_timer.start(DelayMs(0));
}

void CReconnectLoop::Stop()
{
    m_timer.stop();
    ++m_round;
    SetTrying(false);
}

void CReconnectLoop::OnTimer()
{
    // The round is captured when the try begins. A Stop or Start made before `done` runs changes
    // m_round, and the stale result is then ignored.
    m_attempt([this, round = m_round](EAttempt result) {
        if (round == m_round && m_trying)
            OnAttemptEnded(result);
    });
}

void CReconnectLoop::OnAttemptEnded(EAttempt result)
{
    switch (result) {
    case EAttempt::kConnected:
        VY_LOG("the card is connected again after %d failed tries", m_failures);
        Stop();
        return;
    case EAttempt::kNoCard:
        Stop(); // an arriving card is connected by its arrival
        return;
    case EAttempt::kFailed:
        ++m_failures;
        VY_LOG("the card is present but does not connect; next try in %d ms", DelayMs(m_failures));
        m_timer.start(DelayMs(m_failures));
        return;
    }
}

void CReconnectLoop::SetTrying(bool trying)
{
    if (m_trying == trying)
        return;
    m_trying = trying;
    if (m_onTrying)
        m_onTrying(trying);
}

} // namespace vy
