/*
 * Checks the fake UI loop's virtual clock, which runs due timers and posted messages in time order
 * as Advance moves it forward, and the notify center built on that loop. A message target owns
 * timers and a port. The port can be handed to other threads and outlives the target, refusing
 * posts once the target is gone. The notify center queues events posted from any thread until the
 * loop is drained, then calls subscribers by id and by name on the loop's thread, while Fire
 * delivers at once.
 */
#include "base/EventIds.h"
#include "base/MessageTarget.h"
#include "base/NotifyCenter.h"
#include "tests/support/FakeUiLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using vy::test::CFakeUiLoop;

namespace {

// Logs each message it receives as text, so tests can compare the order and time of every
// delivery.
class RecordingTarget : public vy::CMessageTarget {
public:
    RecordingTarget(vy::IUiLoop& loop, std::vector<std::string>& log)
        : CMessageTarget(loop)
        , m_log(log)
    {
    }

protected:
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t) override
    {
        // Logs the timer id or message parameter with the loop time minus 1000000, so the posted
        // message, delivered before any time passes, logs "at 0".
        m_log.push_back((msg == vy::WM_TIMER ? "timer " : "msg ") + std::to_string(wParam) + " at "
            + std::to_string(Loop().NowMs() - 1000000));
        return 1;
    }

private:
    std::vector<std::string>& m_log;
};

} // namespace

TEST(FakeUiLoop, RunsTimersAndPostedTasksInTimeOrder)
{
    CFakeUiLoop loop;
    std::vector<std::string> log;
    RecordingTarget target(loop, log);
    target.SetTimer(100, 200);
    target.SetTimer(105, 150);
    target.PostMessage(vy::WMU_APP_NOTIFY, 5, 0);
    // Timer 100 runs every 200 ms and timer 105 every 150 ms, so they fire at 150, 200, 300, 400
    // and 450, and the posted message goes first, at 0.
    loop.Advance(450);
    EXPECT_EQ(log,
        (std::vector<std::string> { "msg 5 at 0", "timer 105 at 150", "timer 100 at 200", "timer 105 at 300",
            "timer 100 at 400", "timer 105 at 450" }));
    log.clear();
    target.KillTimer(105);
    // Timer 100 is restarted at 450, so it next fires at 650, not at 600 as its old schedule would
    // give, and advancing to 750 yields exactly one firing.
    target.SetTimer(100, 200); // restarting a timer resets its period
    loop.Advance(300);
    EXPECT_EQ(log, (std::vector<std::string> { "timer 100 at 650" }));
}

TEST(FakeUiLoop, TimerStoppedByAnotherTimerDoesNotFire)
{
    CFakeUiLoop loop;
    int fired = 0;
    vy::IUiLoop::TimerHandle second = 0;
    // Both timers fall due at 10 ms; the first stops the second in that same pass, and the second
    // must then be skipped rather than run once more.
    loop.StartTimer(10, [&] { loop.StopTimer(second); });
    second = loop.StartTimer(10, [&] { ++fired; });
    loop.Advance(100);
    EXPECT_EQ(fired, 0);
}

TEST(MessageTarget, PortOutlivesTheTargetAndRefusesPostsAfterIt)
{
    CFakeUiLoop loop;
    std::vector<std::string> log;
    auto target = std::make_unique<RecordingTarget>(loop, log);
    // A worker keeps the port, never the target.
    vy::MessagePortPtr port = target->Port();
    EXPECT_EQ(vy::PortOf(target.get()), port);
    // A post from another thread succeeds while the target lives; the message then waits in the
    // loop's queue.
    std::thread worker([port] { EXPECT_TRUE(port->Post(vy::WMU_APP_NOTIFY, 2, 0)); });
    worker.join();
    target->SetTimer(104, 10);
    // Destroying the target invalidates the port, even though the worker's pointer keeps the port
    // object alive.
    target.reset();
    EXPECT_FALSE(port->IsValid());
    std::thread late([port] { EXPECT_FALSE(port->Post(vy::WMU_APP_NOTIFY, 3, 0)); });
    late.join();
    // Neither the message posted earlier nor timer 104 reaches the destroyed target.
    loop.Advance(100);
    EXPECT_TRUE(log.empty()) << "posted before the target went, delivered after: dropped";
}

namespace {
// An event carrying a string under the name "on_text", so name subscribers see it whatever its id.
class EventText : public vy::CEventBase {
public:
    EventText(uint32_t id, std::string value)
        : CEventBase(id, "on_text")
        , text(std::move(value))
    {
    }
    std::string text;
};
} // namespace

TEST(NotifyCenter, PostFromAnyThreadDeliversOnTheLoopByIdAndName)
{
    CFakeUiLoop loop;
    vy::SNotifyCenter center(loop);
    // Constructing a center makes it the current one.
    EXPECT_EQ(vy::SNotifyCenter::Current(), &center);
    std::vector<std::string> got;
    std::thread::id deliveredOn;
    vy::CEventSubscription byId(center, vy::events::kRecvData, [&](const vy::CEventBase& e) {
        got.push_back("id:" + static_cast<const EventText&>(e).text);
        deliveredOn = std::this_thread::get_id();
    });
    center.SubscribeByName(
        "on_text", [&](const vy::CEventBase& e) { got.push_back("name:" + std::to_string(e.Id())); });

    // Posted from a worker thread, the event is only queued; Drain then runs it on this thread, id
    // subscribers before name subscribers.
    std::thread worker([&] { center.Post(std::make_shared<EventText>(vy::events::kRecvData, "a")); });
    worker.join();
    EXPECT_TRUE(got.empty()) << "nothing is delivered before the loop runs";
    loop.Drain();
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_EQ(got, (std::vector<std::string> { "id:a", "name:10030001" }));

    got.clear();
    // With the id subscription reset, Fire delivers at once and only to the name subscriber, which
    // matches any event named "on_text".
    byId.Reset();
    center.Fire(EventText(vy::events::kParamChanged, "b"));
    EXPECT_EQ(got, (std::vector<std::string> { "name:10030002" }));
}

TEST(NotifyCenter, CurrentNeverNamesADestroyedCenter)
{
    CFakeUiLoop loop;
    EXPECT_EQ(vy::SNotifyCenter::Current(), nullptr);
    auto first = std::make_unique<vy::SNotifyCenter>(loop);
    // Current names the most recently created center that is still alive.
    auto second = std::make_unique<vy::SNotifyCenter>(loop);
    EXPECT_EQ(vy::SNotifyCenter::Current(), second.get());
    // Destroyed out of the order of creation.
    first.reset();
    EXPECT_EQ(vy::SNotifyCenter::Current(), second.get());
    second.reset();
    EXPECT_EQ(vy::SNotifyCenter::Current(), nullptr);
}

TEST(NotifyCenter, HandlerMayUnsubscribeAnotherDuringDelivery)
{
    CFakeUiLoop loop;
    vy::SNotifyCenter center(loop);
    int secondCalls = 0;
    vy::SNotifyCenter::Token second = 0;
    // The first handler removes the second before it is called, so this same delivery must not
    // call it.
    center.Subscribe(1, [&](const vy::CEventBase&) { center.Unsubscribe(second); });
    second = center.Subscribe(1, [&](const vy::CEventBase&) { ++secondCalls; });
    center.Fire(vy::CEventBase(1, "x"));
    EXPECT_EQ(secondCalls, 0);
}
