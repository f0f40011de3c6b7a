#include "platform/SingleInstance.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QDeadlineTimer>
#include <QThread>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <vector>

namespace vy {
namespace {

// One single_instance_probe process and what it printed.
struct Probe {
    Probe(const std::string& folder, const std::string& outputFile)
        : output(outputFile)
        , process(std::make_unique<test::CChildProcess>(
              std::vector<std::string> { test::BuiltProgram("tests/platform/instance/single_instance_probe"), folder },
              outputFile))
    {
    }
    std::string Output() const { return test::ReadFileBytes(output); }
    bool Printed(const std::string& text) const { return Output().find(text) != std::string::npos; }

    std::string output;
    std::unique_ptr<test::CChildProcess> process;
};

bool WaitFor(const std::function<bool()>& done, int deadlineMs = 15000)
{
    QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    std::unique_ptr<Probe> Start(const std::string& tag)
    {
        auto probe = std::make_unique<Probe>(m_dir.Path(), m_dir.File(tag + ".out"));
        EXPECT_TRUE(probe->process->Started());
        return probe;
    }
    // The probe that becomes first, waited for until it serves.
    std::unique_ptr<Probe> StartFirst(const std::string& tag)
    {
        auto probe = Start(tag);
        EXPECT_TRUE(WaitFor([&] { return probe->Printed("first\n"); })) << probe->Output();
        return probe;
    }
    static void ExpectSecondExitsZero(Probe& probe)
    {
        int status = -1;
        ASSERT_TRUE(probe.process->WaitForExit(15000, status)) << "the second process did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(probe.Output(), "second\n");
    }

    test::CTempDir m_dir;
};

TEST_F(SingleInstanceTest, SecondProcessAsksTheFirstToShowAndExits)
{
    auto first = StartFirst("a");
    auto second = Start("b");
    ExpectSecondExitsZero(*second);
    EXPECT_TRUE(WaitFor([&] { return first->Printed("notify 5\n"); })) << first->Output();
    auto third = Start("c");
    ExpectSecondExitsZero(*third);
    EXPECT_TRUE(WaitFor([&] { return Occurrences(first->Output(), "notify 5\n") == 2; })) << first->Output();
}

TEST_F(SingleInstanceTest, SocketOfAKilledProcessDoesNotBlock)
{
    auto dead = StartFirst("dead");
    const std::string socket = m_dir.Path() + "/{1F6B3D82-C4A9-4E57-9D20-6E8B15A4C3F7}-" + std::to_string(::getuid());
    ASSERT_TRUE(std::filesystem::exists(socket));
    dead->process->Stop(SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(socket)); // left behind

    auto next = StartFirst("next");
    auto second = Start("second");
    ExpectSecondExitsZero(*second);
    EXPECT_TRUE(WaitFor([&] { return next->Printed("notify 5\n"); })) << next->Output();
}

TEST_F(SingleInstanceTest, ProcessesStartedTogetherLeaveExactlyOne)
{
    constexpr int kCount = 4;
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < kCount; ++i)
        probes.push_back(Start("p" + std::to_string(i)));
    // Every process either serves as the first or has ended as a second one.
    Probe* first = nullptr;
    int seconds = 0;
    for (auto& probe : probes) {
        ASSERT_TRUE(WaitFor([&] { return probe->Printed("first\n") || probe->Printed("second\n"); }))
            << probe->Output();
        if (probe->Printed("first\n")) {
            EXPECT_EQ(first, nullptr) << "two processes own the name";
            first = probe.get();
        } else {
            ExpectSecondExitsZero(*probe);
            ++seconds;
        }
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(seconds, kCount - 1);
    EXPECT_TRUE(WaitFor([&] { return Occurrences(first->Output(), "notify 5\n") == kCount - 1; })) << first->Output();
}

TEST_F(SingleInstanceTest, ReleaseLetsTheNextOneOwnTheName)
{
    {
        CSingleInstance own("{1F6B3D82-C4A9-4E57-9D20-6E8B15A4C3F7}", m_dir.Path());
        ASSERT_TRUE(own.Acquire());
        EXPECT_TRUE(std::filesystem::exists(own.SocketPath()));
        own.Release();
        EXPECT_FALSE(std::filesystem::exists(own.SocketPath()));
    }
    auto next = StartFirst("after-release");
    EXPECT_TRUE(next->Printed("first\n"));
}

} // namespace
} // namespace vy
