/*
 * Runs the card exchanges on a worker thread and hands their reply to the UI thread at most once,
 * through a task posted on the UI loop or through Finish, whichever comes first. Both threads
 * reach SShared through a shared_ptr, so a posted task can outlive the job object; once cancelled,
 * the take never runs.
 */
#include "protocol/ConnectJob.h"

#include "base/UiLoop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vy {

struct CConnectJob::SShared {
    std::mutex mutex;
    std::condition_variable ended;
    bool exchangesEnded = false; // under the mutex
    SConnectReply reply; // written by the thread before exchangesEnded
    std::atomic<bool> cancelled { false };
    // UI thread only.
    bool taken = false;
    Take take;
};

CConnectJob::CConnectJob(IUiLoop& loop, Exchanges exchanges, Take take)
    : m_shared(std::make_shared<SShared>())
{
    m_shared->take = std::move(take);
    // The thread and any posted task hold their own reference to the shared state, keeping it
    // alive after the job is destroyed.
    m_thread = std::thread([shared = m_shared, exchanges = std::move(exchanges), &loop] {
        SConnectReply reply = exchanges(shared->cancelled);
        {
            std::lock_guard<std::mutex> guard(shared->mutex);
            shared->reply = std::move(reply);
            shared->exchangesEnded = true;
        }
        shared->ended.notify_all();
        // A post queued before Cancel is still stopped in TakeOnce by the same flag.
        if (!shared->cancelled)
            loop.Post([shared] { TakeOnce(shared); });
    });
}

CConnectJob::~CConnectJob()
{
    Cancel();
}

void CConnectJob::TakeOnce(const std::shared_ptr<SShared>& shared)
{
    if (shared->taken || shared->cancelled)
        return;
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        if (!shared->exchangesEnded)
            return;
    }
    shared->taken = true;
    // Moving the callback out releases what it captured and keeps any later call from running it.
    Take take = std::move(shared->take);
    if (take)
        take(shared->reply);
}

bool CConnectJob::Finish(int timeoutMs)
{
    {
        std::unique_lock<std::mutex> lock(m_shared->mutex);
        if (!m_shared->ended.wait_for(
                lock, std::chrono::milliseconds(timeoutMs), [this] { return m_shared->exchangesEnded; }))
            return false;
    }
    TakeOnce(m_shared);
    return true;
}

void CConnectJob::Cancel()
{
    // After a take, the flag stays false, yet IsDone is already true through `taken`.
    if (!m_shared->taken)
        m_shared->cancelled = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool CConnectJob::IsDone() const
{
    return m_shared->taken || m_shared->cancelled;
}

} // namespace vy
