/*
 * Gives each message target a shared port, so that posts from other threads and timer callbacks
 * never reach a destroyed target. The port holds a back pointer that the target's destructor
 * clears. Each queued task or timer callback looks the target up again through the port and
 * delivers only while it is set. Timers are kept by id and stopped when the target goes.
 */
#include "base/MessageTarget.h"

namespace vy {

CMessagePort::CMessagePort(IUiLoop& loop, CMessageTarget* target)
    : m_loop(loop)
    , m_target(target)
{
}

bool CMessagePort::IsValid() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_target != nullptr;
}

CMessageTarget* CMessagePort::Target() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_target;
}

void CMessagePort::Invalidate()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_target = nullptr;
}

bool CMessagePort::Post(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // Fails once every owner has released the port, so nothing is queued for it.
    std::shared_ptr<CMessagePort> self = m_self.lock();
    if (!self || !IsValid())
        return false;
    // The task owns a reference to the port, not the target, so the port outlives the queue entry.
    m_loop.Post([self, msg, wParam, lParam] {
        // The UI thread, where the target is destroyed: it cannot go while
        // it handles the message.
        if (CMessageTarget* target = self->Target())
            target->OnMessage(msg, wParam, lParam);
    });
    return true;
}

CMessageTarget::CMessageTarget(IUiLoop& loop)
    : m_loop(loop)
    , m_port(new CMessagePort(loop, this))
{
    // Weak, so the port does not keep itself alive.
    m_port->m_self = m_port;
}

CMessageTarget::~CMessageTarget()
{
    // Cleared first, so tasks already queued find null and deliver nothing.
    m_port->Invalidate();
    for (const auto& [id, handle] : m_timers)
        m_loop.StopTimer(handle);
}

bool CMessageTarget::PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    return m_port->Post(msg, wParam, lParam);
}

intptr_t CMessageTarget::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // Synchronous, on the caller's thread.
    return OnMessage(msg, wParam, lParam);
}

bool CMessageTarget::SetTimer(uint32_t id, uint32_t intervalMs)
{
    KillTimer(id);
    // Weak, so a running timer does not extend the port's life.
    std::weak_ptr<CMessagePort> port = m_port;
    m_timers[id] = m_loop.StartTimer(intervalMs, [port, id] {
        if (auto alive = port.lock()) {
            if (CMessageTarget* target = alive->Target())
                target->OnMessage(WM_TIMER, id, 0);
        }
    });
    return true;
}

bool CMessageTarget::KillTimer(uint32_t id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    m_loop.StopTimer(it->second);
    m_timers.erase(it);
    return true;
}

MessagePortPtr PortOf(IMessageTarget* target)
{
    // Null for any other IMessageTarget implementation.
    auto* messageTarget = dynamic_cast<CMessageTarget*>(target);
    return messageTarget ? messageTarget->Port() : nullptr;
}

} // namespace vy
