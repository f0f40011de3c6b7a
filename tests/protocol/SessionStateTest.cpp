// The session's state on its own: the main window as the heartbeat reaches
// it from another thread, and the heartbeat's timing.
#include "protocol/SessionState.h"
#include "tests/support/FakeUiLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace vy::test {
namespace {

class CRecordingWindow : public CMessageTarget {
public:
    using CMessageTarget::CMessageTarget;
    std::vector<uint32_t> received;

protected:
    intptr_t OnMessage(uint32_t msg, uintptr_t, intptr_t) override
    {
        received.push_back(msg);
        return 0;
    }
};

class SessionStateTest : public ::testing::Test {
protected:
    // Posts from another thread, as the heartbeat does.
    bool PostFromAnotherThread(uint32_t msg)
    {
        bool posted = false;
        std::thread poster([&] { posted = m_state.PostToMainWindow(msg, 0, 0); });
        poster.join();
        return posted;
    }

    CFakeUiLoop m_loop;
    CSessionState m_state;
};

TEST_F(SessionStateTest, PostsReachTheCurrentMainWindowOnly)
{
    EXPECT_FALSE(PostFromAnotherThread(0x401)) << "no window yet";

    auto first = std::make_unique<CRecordingWindow>(m_loop);
    m_state.SetMainWindow(first.get());
    EXPECT_EQ(m_state.MainWindow(), first.get());
    EXPECT_TRUE(PostFromAnotherThread(0x402));
    m_loop.Drain();
    EXPECT_EQ(first->received, (std::vector<uint32_t> { 0x402 }));

    CRecordingWindow second(m_loop);
    m_state.SetMainWindow(&second);
    EXPECT_TRUE(PostFromAnotherThread(0x403));
    m_loop.Drain();
    EXPECT_EQ(first->received, (std::vector<uint32_t> { 0x402 }));
    EXPECT_EQ(second.received, (std::vector<uint32_t> { 0x403 }));

    m_state.SetMainWindow(nullptr);
    EXPECT_FALSE(PostFromAnotherThread(0x404));
}

// The window is destroyed before the session hears of it: a post fails
// instead of reaching freed memory, and nothing is delivered.
TEST_F(SessionStateTest, DestroyedWindowIsNeverReached)
{
    auto window = std::make_unique<CRecordingWindow>(m_loop);
    m_state.SetMainWindow(window.get());
    EXPECT_TRUE(PostFromAnotherThread(0x402)); // queued while the window lives
    window.reset();
    EXPECT_FALSE(PostFromAnotherThread(0x403));
    m_loop.Drain(); // the queued message finds no window
}

TEST_F(SessionStateTest, HeartbeatTimingAndConnection)
{
    const SHeartbeatTiming program = m_state.HeartbeatTiming();
    EXPECT_EQ(program.periodMs, 3000);
    EXPECT_EQ(program.attempts, 5);
    EXPECT_EQ(program.timeoutMs, 3000);
    m_state.SetHeartbeatTiming({ 20, 2, 500 });
    EXPECT_EQ(m_state.HeartbeatTiming().attempts, 2);
    EXPECT_EQ(m_state.HeartbeatTiming().timeoutMs, 500);

    EXPECT_FALSE(m_state.IsConnected());
    m_state.SetConnected(true);
    EXPECT_TRUE(m_state.IsConnected());
}

} // namespace
} // namespace vy::test
