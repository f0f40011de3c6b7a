#include "base/NotifyCenter.h"

#include <algorithm>

namespace vy {
namespace {

// The live centers in the order they were created: a center that goes away
// leaves the list wherever it stands, so Current never names a destroyed one.
std::mutex g_liveMutex;
std::vector<SNotifyCenter*>& LiveCenters()
{
    static std::vector<SNotifyCenter*> centers;
    return centers;
}

} // namespace

SNotifyCenter::SNotifyCenter(IUiLoop& loop)
    : m_loop(loop)
    , m_alive(std::make_shared<SNotifyCenter*>(this))
{
    std::lock_guard<std::mutex> guard(g_liveMutex);
    LiveCenters().push_back(this);
}

SNotifyCenter::~SNotifyCenter()
{
    std::lock_guard<std::mutex> guard(g_liveMutex);
    std::vector<SNotifyCenter*>& centers = LiveCenters();
    centers.erase(std::remove(centers.begin(), centers.end(), this), centers.end());
}

SNotifyCenter* SNotifyCenter::Current()
{
    std::lock_guard<std::mutex> guard(g_liveMutex);
    const std::vector<SNotifyCenter*>& centers = LiveCenters();
    return centers.empty() ? nullptr : centers.back();
}

SNotifyCenter::Token SNotifyCenter::Subscribe(uint32_t eventId, Handler handler)
{
    Token token = m_nextToken++;
    m_subscriptions[token] = Subscription { eventId, {}, std::move(handler) };
    return token;
}

SNotifyCenter::Token SNotifyCenter::SubscribeByName(const std::string& eventName, Handler handler)
{
    Token token = m_nextToken++;
    m_subscriptions[token] = Subscription { 0, eventName, std::move(handler) };
    return token;
}

void SNotifyCenter::Unsubscribe(Token token)
{
    m_subscriptions.erase(token);
}

void SNotifyCenter::Post(EventPtr event)
{
    if (!event)
        return;
    std::weak_ptr<SNotifyCenter*> alive = m_alive;
    m_loop.Post([alive, event] {
        if (auto center = alive.lock())
            (*center)->Fire(*event);
    });
}

void SNotifyCenter::Fire(const CEventBase& event)
{
    // Handlers may subscribe or unsubscribe while being called: walk a copy
    // of the tokens and skip the ones removed meanwhile.
    std::vector<Token> tokens;
    tokens.reserve(m_subscriptions.size());
    for (const auto& [token, subscription] : m_subscriptions) {
        bool matches = subscription.name.empty() ? subscription.id == event.Id() : subscription.name == event.Name();
        if (matches)
            tokens.push_back(token);
    }
    for (Token token : tokens) {
        auto it = m_subscriptions.find(token);
        if (it == m_subscriptions.end())
            continue;
        Handler handler = it->second.handler;
        handler(event);
    }
}

} // namespace vy
