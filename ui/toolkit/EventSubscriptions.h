#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vy {

class CUiEvent;

// The handlers subscribed to one control's events, by event id or by name,
// run in the order they were subscribed.
class CEventSubscriptions {
public:
    using Handler = std::function<bool(CUiEvent&)>;
    using Token = uint64_t;

    Token Subscribe(uint32_t eventId, Handler handler);
    Token Subscribe(const std::string& eventName, Handler handler);
    void Unsubscribe(Token token);

    // Runs the handlers of `event` until one handles it. Handlers may
    // subscribe, unsubscribe or destroy the owner (and these subscriptions
    // with it): `ownerAlive` is asked after each, and a gone owner ends the
    // trip as handled. True when handled.
    bool Dispatch(CUiEvent& event, const std::function<bool()>& ownerAlive) const;

private:
    struct Subscription {
        Token token;
        uint32_t id;
        std::string name;
        Handler handler;
    };
    std::vector<Subscription> m_list;
    Token m_nextToken = 1;
};

} // namespace vy
