/*
 * Exercises the threading and text helpers: CThreadObject start, stop and restart through a small
 * Worker subclass, CSyncEvent auto- and manual-reset waits, reentrancy of CLock, the log record
 * format and function-name trimming, and UTF-8/UTF-16 conversion with fixed-size fields. The log
 * tests install a sink with SetLogSink that appends lines to a local vector, and they clear it
 * with nullptr before that vector goes out of scope.
 */
#include "base/Lock.h"
#include "base/Log.h"
#include "base/SyncEvent.h"
#include "base/ThreadObject.h"
#include "base/Utf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Run either loops until a stop is requested or, given ignoreStopMs, sleeps that long without
// checking the stop request, so Stop's time-out can be overrun on purpose.
class Worker : public vy::CThreadObject {
public:
    explicit Worker(int ignoreStopMs = 0)
        : CThreadObject("Worker")
        , m_ignoreStopMs(ignoreStopMs)
    {
    }
    // Stopping in the destructor ends the thread before m_ended and loops, which Run touches, are
    // destroyed.
    ~Worker() override { Stop(1000); }
    std::atomic<int> loops { 0 };
    bool RanToTheEnd() const { return m_ended.load(); }

protected:
    int Run() override
    {
        if (m_ignoreStopMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_ignoreStopMs));
            m_ended = true;
            return 1;
        }
        // The loop ends only once WaitForStop reports a stop request; each pass without one counts
        // in loops.
        while (!WaitForStop(5))
            ++loops;
        return 0;
    }

private:
    int m_ignoreStopMs;
    std::atomic<bool> m_ended { false };
};

} // namespace

TEST(ThreadObject, StartStopAndRestart)
{
    Worker worker;
    EXPECT_FALSE(worker.IsRunning());
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.Start()) << "already running";
    EXPECT_TRUE(worker.Stop(1000));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.IsStopRequested());
    ASSERT_TRUE(worker.Start());
    EXPECT_FALSE(worker.IsStopRequested()) << "a new run clears the stop request";
    EXPECT_TRUE(worker.Stop(1000));
}

TEST(ThreadObject, ThreadThatOverrunsItsStopTimeoutIsStillJoined)
{
    std::vector<std::string> lines;
    vy::SetLogSink(
        [](const std::string& line, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); },
        &lines);
    {
        Worker worker(300);
        ASSERT_TRUE(worker.Start());
        // Against a 300 ms sleep, Stop(20) reports false, yet the next check shows it still waited
        // for the thread; the first logged line names the 20 ms time-out.
        EXPECT_FALSE(worker.Stop(20)) << "the thread overran its stop time-out";
        EXPECT_TRUE(worker.RanToTheEnd()) << "Stop returns only after the thread ended";
        EXPECT_FALSE(worker.IsRunning());
    }
    vy::SetLogSink(nullptr, nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("did not end within 20 ms"), std::string::npos) << lines[0];
}

TEST(SyncEvent, AutoResetLetsOneWaiterThroughManualResetStays)
{
    // autoEvent starts set, so one zero-time wait succeeds and consumes it; manual starts clear,
    // stays set after Set across repeated waits, and clears only on Reset.
    vy::CSyncEvent autoEvent(false, true);
    EXPECT_TRUE(autoEvent.Wait(0));
    EXPECT_FALSE(autoEvent.Wait(0));
    vy::CSyncEvent manual(true, false);
    EXPECT_FALSE(manual.Wait(10));
    std::thread setter([&] { manual.Set(); });
    EXPECT_TRUE(manual.Wait(vy::CSyncEvent::kInfinite));
    EXPECT_TRUE(manual.Wait(0));
    setter.join();
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());
}

TEST(Lock, IsReentrantLikeACriticalSection)
{
    zan_util::CLock lock;
    zan_util::CAutoLock outer(lock);
    zan_util::CAutoLock inner(lock);
    std::atomic<bool> other { false };
    // TryLock from another thread must fail while this thread holds the lock twice, which shows
    // the second CAutoLock nested instead of deadlocking.
    std::thread t([&] { other = lock.TryLock(); });
    t.join();
    EXPECT_FALSE(other);
}

TEST(Log, RecordFormatAndFunctionNames)
{
    std::vector<std::string> lines;
    vy::SetLogSink(
        [](const std::string& line, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); },
        &lines);
    vy::LogFormat("CDeviceManager::SendAndReceive", "device/DeviceManager.cpp", 42, "Send failed. cmd=0x%02x", 0x94);
    vy::LogWrite(std::string(20000, 'x').c_str(), "F::G", "f.cpp", 1);
    vy::SetLogSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Send failed. cmd=0x94 CDeviceManager::SendAndReceive device/DeviceManager.cpp:42\n");
    // The 20000-character message is capped, so the whole record comes out exactly one character
    // under kLogBufferSize.
    EXPECT_EQ(lines[1].size(), static_cast<size_t>(vy::kLogBufferSize - 1)) << "cut to the buffer";

    struct Case {
        const char* pretty;
        const char* expected;
    } cases[] = {
        { "bool CDeviceManager::Open(ICommunicateDevice*, ICommProtocol*)", "CDeviceManager::Open" },
        { "void zan_util::CLock::Lock()", "zan_util::CLock::Lock" },
        { "virtual int CDataRecvThread::Run()", "CDataRecvThread::Run" },
        { "std::vector<int> A<B, C>::Get(int) const", "A<B, C>::Get" },
        { "const char* f()", "f" },
        { "Foo::Foo(int)", "Foo::Foo" },
    };
    // The expected names drop the return type, qualifiers such as virtual, and the parameter list,
    // but keep template arguments in the class name, as the A<B, C> case shows.
    for (const Case& c : cases)
        EXPECT_EQ(vy::QualifiedFunctionName(c.pretty), c.expected);
}

TEST(Utf, ConversionsAndFixedFields)
{
    EXPECT_EQ(vy::Utf16ToUtf8(vy::Utf8ToUtf16("音效 🎤 a")), "音效 🎤 a");
    EXPECT_EQ(vy::Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx") << "a lone surrogate becomes U+FFFD";
    // Malformed input becomes U+FFFD in each direction: the overlong two-byte pair yields one
    // replacement, and so does a sequence cut short.
    EXPECT_EQ(vy::Utf8ToUtf16("\xC0\xAFz\x80"), u"\xFFFDz\xFFFD") << "overlong and stray bytes";
    EXPECT_EQ(vy::Utf8ToUtf16("\xE9\x9F"), u"\xFFFD") << "cut sequence";

    char16_t field[4];
    EXPECT_TRUE(vy::CopyToFixedUtf16(u"abc", field, 4));
    EXPECT_EQ(vy::ReadFixedUtf16(field, 4), u"abc");
    // Four units could just hold 'ab' plus the two-unit pair, yet the copy reports failure and the
    // field reads back as only 'ab', with no half of the pair kept.
    EXPECT_FALSE(vy::CopyToFixedUtf16(u"ab\U0001F3A4", field, 4)) << "pair does not fit after 'ab'";
    EXPECT_EQ(vy::ReadFixedUtf16(field, 4), u"ab");
    EXPECT_TRUE(vy::EqualsNoCase("EffectHotKey", "effecthotkey"));
    EXPECT_FALSE(vy::EqualsNoCase("a", "ab"));
}
