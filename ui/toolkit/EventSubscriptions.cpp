/*
 * Keeps a control's event handlers in subscription order, each with a token from a counter that
 * starts at 1 and only grows, so no token is reused within one list.
 */
#include "ui/toolkit/EventSubscriptions.h"

#include "ui/toolkit/UiEvents.h"

#include <algorithm>

namespace vy {

CEventSubscriptions::Token CEventSubscriptions::Subscribe(uint32_t eventId, Handler handler)
{
    Token token = m_nextToken++;
    m_list.push_back({ token, eventId, {}, std::move(handler) });
    return token;
}

CEventSubscriptions::Token CEventSubscriptions::Subscribe(const std::string& eventName, Handler handler)
{
    Token token = m_nextToken++;
    m_list.push_back({ token, 0, eventName, std::move(handler) });
    return token;
}

void CEventSubscriptions::Unsubscribe(Token token)
{
    // An unknown or already removed token removes nothing.
    std::erase_if(m_list, [token](const Subscription& s) { return s.token == token; });
}

bool CEventSubscriptions::Dispatch(CUiEvent& event, const std::function<bool()>& ownerAlive) const
{
    // A copy: the list may change, or go away with its owner, under a handler.
    const std::vector<Subscription> subscriptions = m_list;
    for (const Subscription& s : subscriptions) {
        // A name, when set, decides the match; name subscriptions store id 0, which is never
        // compared.
        bool matches = s.name.empty() ? s.id == event.Id() : s.name == event.Name();
        if (!matches)
            continue;
        if (s.handler(event))
            return true;
        // Asked only after a handler returns false; a handler that returns true ends the dispatch
        // at once.
        if (!ownerAlive())
            return true;
    }
    return false;
}

} // namespace vy
