/*
 * A single-threaded loop runs posted tasks and repeating timers, with the clock supplied by the
 * derived class through NowMs. Post, StartTimer and StopTimer may be called from any thread; they
 * only touch the queue and timer map under m_mutex. The loop thread drains the queue with
 * RunPosted, fires due timers one at a time with RunOneDueTimer, and sleeps in WaitForWork until
 * the next due time. No task or timer callback runs while the mutex is held, so callbacks may
 * post, start or stop timers.
 */
#include "base/QueuedUiLoop.h"

#include <algorithm>
#include <chrono>

namespace vy {

CQueuedUiLoop::CQueuedUiLoop()
    : m_loopThread(std::this_thread::get_id())
{
}

void CQueuedUiLoop::Post(Task task)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_posted.notify_all();
}

IUiLoop::TimerHandle CQueuedUiLoop::StartTimer(uint32_t intervalMs, Task callback)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A zero interval is raised to 1; otherwise a fired timer would stay due at `now` and Run
    // would fire it forever without waiting.
    uint32_t interval = std::max<uint32_t>(intervalMs, 1);
    TimerHandle handle = m_nextHandle++;
    m_timers[handle] = Timer { NowMs() + interval, interval, std::move(callback) };
    return handle;
}

void CQueuedUiLoop::StopTimer(TimerHandle handle)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_timers.erase(handle);
}

size_t CQueuedUiLoop::RunPosted()
{
    size_t ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_tasks.empty())
                return ran;
            // The task is taken out under the lock and run without it, so tasks it posts land in
            // the queue and run in this same call.
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        if (task)
            task();
        ++ran;
    }
}

bool CQueuedUiLoop::RunOneDueTimer(int64_t now)
{
    TimerHandle handle = 0;
    Task callback;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto earliest = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= now && (earliest == m_timers.end() || it->second.due < earliest->second.due))
                earliest = it;
        if (earliest == m_timers.end())
            return false;
        handle = earliest->first;
        // The timer is rescheduled and its callback copied before it runs, so the callback can
        // stop its own timer. Example: due 100, interval 10, now 135 gives 110, still due, so it
        // becomes 145.
        earliest->second.due += earliest->second.interval;
        if (earliest->second.due <= now) // a late real-time loop does not fire a burst
            earliest->second.due = now + earliest->second.interval;
        callback = earliest->second.callback;
    }
    (void)handle;
    if (callback)
        callback();
    return true;
}

int64_t CQueuedUiLoop::NextDueMs() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    int64_t next = -1;
    for (const auto& [handle, timer] : m_timers)
        if (next < 0 || timer.due < next)
            next = timer.due;
    return next;
}

size_t CQueuedUiLoop::TimerCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_timers.size();
}

void CQueuedUiLoop::WaitForWork(int64_t deadlineMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return !m_tasks.empty() || m_woken; };
    if (deadlineMs < 0) {
        m_posted.wait(lock, ready);
    } else {
        int64_t wait = deadlineMs - NowMs();
        if (wait > 0)
            m_posted.wait_for(lock, std::chrono::milliseconds(wait), ready);
    }
    // The wake flag is cleared whether the wait ended by a post, a wake or the deadline.
    m_woken = false;
}

void CQueuedUiLoop::Wake()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_woken = true;
    }
    m_posted.notify_all();
}

int64_t CRunLoop::NowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CRunLoop::Run()
{
    AdoptCurrentThread();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_quitMutex);
            if (m_quit) {
                // Cleared so that Run can be entered again after a Quit.
                m_quit = false;
                return;
            }
        }
        RunPosted();
        // Posted tasks run after each timer, so tasks a timer posts do not wait behind other due
        // timers.
        while (RunOneDueTimer(NowMs()))
            RunPosted();
        WaitForWork(NextDueMs());
    }
}

void CRunLoop::Quit()
{
    {
        std::lock_guard<std::mutex> guard(m_quitMutex);
        m_quit = true;
    }
    Wake();
}

} // namespace vy
