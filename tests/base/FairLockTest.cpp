#include "base/FairLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits until `count` threads hold or wait for the lock.
bool WaitForQueued(const vy::CFairLock& lock, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lock.Queued() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(FairLock, AWaiterGoesBeforeTheHolderLockingAgain)
{
    vy::CFairLock lock;
    std::string order;
    lock.lock();
    std::thread waiter([&] {
        std::lock_guard<vy::CFairLock> guard(lock);
        order += 'w';
    });
    ASSERT_TRUE(WaitForQueued(lock, 2)) << "the second thread never asked for the lock";
    // The holder lets go and asks again at once, as a sender looping over
    // packets does: the thread that was waiting goes first.
    lock.unlock();
    lock.lock();
    order += 'h';
    lock.unlock();
    waiter.join();
    EXPECT_EQ(order, "wh");
    EXPECT_EQ(lock.Queued(), 0);
}

TEST(FairLock, WaitersGoInTheOrderTheyAsked)
{
    vy::CFairLock lock;
    std::string order;
    lock.lock();
    std::vector<std::thread> waiters;
    for (char name : std::string("abc")) {
        const int queuedBefore = lock.Queued();
        waiters.emplace_back([&lock, &order, name] {
            std::lock_guard<vy::CFairLock> guard(lock);
            order += name;
        });
        ASSERT_TRUE(WaitForQueued(lock, queuedBefore + 1)) << name;
    }
    lock.unlock();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(order, "abc");
}

TEST(FairLock, KeepsThreadsApart)
{
    vy::CFairLock lock;
    long counter = 0; // not atomic: the lock alone keeps the increments whole
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                std::lock_guard<vy::CFairLock> guard(lock);
                ++counter;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long { kThreads } * kRounds);
}
