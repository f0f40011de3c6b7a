#include "platform/SingleInstance.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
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
    // `folder`: the socket's folder ("-" for the program's own choice).
    std::unique_ptr<Probe> Start(const std::string& tag, const std::string& folder = {})
    {
        auto probe = std::make_unique<Probe>(folder.empty() ? m_dir.Path() : folder, m_dir.File(tag + ".out"));
        EXPECT_TRUE(probe->process->Started());
        return probe;
    }
    // The probe that becomes first, waited for until it serves.
    std::unique_ptr<Probe> StartFirst(const std::string& tag, const std::string& folder = {})
    {
        auto probe = Start(tag, folder);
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

    std::string SocketPath() const
    {
        return m_dir.Path() + "/{1F6B3D82-C4A9-4E57-9D20-6E8B15A4C3F7}-" + std::to_string(::getuid());
    }

    test::CTempDir m_dir;
};

constexpr uid_t kOtherUser = 65534; // nobody

// A process of another user squatting the lock and the socket, answering
// every request the way the program does. Needs root to become that user.
pid_t StartSquatter(const std::string& socketPath)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
        ::_exit(3);
    const int lock = ::open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        ::_exit(4);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 8) != 0)
        ::_exit(5);
    for (;;) {
        const int peer = ::accept(server, nullptr, nullptr);
        if (peer >= 0) {
            [[maybe_unused]] ssize_t written = ::write(peer, "exit\n", 5);
            ::close(peer);
        }
    }
}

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

// A peer that sends a line without end is dropped once it passes any real
// request's length; the first instance keeps serving.
TEST_F(SingleInstanceTest, AnOverlongRequestDropsThePeer)
{
    auto first = StartFirst("first");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval timeout { 20, 0 }; // a server that stops reading fails the test rather than hanging it
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const std::string chunk(64 * 1024, '5');
    size_t sent = 0;
    int error = 0;
    while (sent < 64u * 1024 * 1024) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n < 0) {
            error = errno;
            break;
        }
        sent += static_cast<size_t>(n);
    }
    ::close(fd);
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << "sent " << sent << " bytes, error " << error;
    EXPECT_LT(sent, 8u * 1024 * 1024);
    ExpectSecondExitsZero(*Start("second"));
    EXPECT_TRUE(WaitFor([&] { return first->Printed("notify 5\n"); })) << first->Output();
}

// Without XDG_RUNTIME_DIR the socket goes to a folder only this user can
// enter; a folder of that name owned by someone else is passed over.
TEST_F(SingleInstanceTest, WithoutARuntimeFolderAPrivateOneIsUsed)
{
    const std::string tmp = m_dir.File("tmp");
    const std::string cache = m_dir.File("cache");
    std::filesystem::create_directories(tmp);
    test::CScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    test::CScopedEnv tmpdir("TMPDIR", tmp);
    test::CScopedEnv cacheHome("XDG_CACHE_HOME", cache);
    const std::string own = tmp + "/vyaudio-" + std::to_string(::getuid());

    EXPECT_EQ(CSingleInstance::DefaultFolder(), own);
    struct stat st { };
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    // A name the user owns but left open to others is closed again.
    ::chmod(own.c_str(), 0777);
    EXPECT_EQ(CSingleInstance::DefaultFolder(), own);
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The program's own choice serves a second start.
    auto first = StartFirst("first", "-");
    ExpectSecondExitsZero(*Start("second", "-"));
    EXPECT_TRUE(WaitFor([&] { return first->Printed("notify 5\n"); })) << first->Output();
    first.reset();

    // Someone else's folder (or a link to one) is never used.
    std::filesystem::remove_all(own);
    std::filesystem::create_directory_symlink(m_dir.Path(), own);
    EXPECT_EQ(CSingleInstance::DefaultFolder(), cache + "/vyaudio-" + std::to_string(::getuid()));
    if (::getuid() == 0) {
        std::filesystem::remove(own);
        ASSERT_EQ(::mkdir(own.c_str(), 0777), 0);
        ASSERT_EQ(::chown(own.c_str(), kOtherUser, kOtherUser), 0);
        EXPECT_EQ(CSingleInstance::DefaultFolder(), cache + "/vyaudio-" + std::to_string(::getuid()));
    }
}

// After su or sudo -u, XDG_RUNTIME_DIR still names the first user's folder,
// which this user cannot write to. Neither that nor any other runtime folder
// that is not this user's private one is used: the program falls back to a
// folder of its own and still serves a second start.
TEST_F(SingleInstanceTest, ARuntimeFolderThisUserCannotUseIsPassedOver)
{
    const std::string tmp = m_dir.File("tmp");
    std::filesystem::create_directories(tmp);
    test::CScopedEnv tmpdir("TMPDIR", tmp);
    test::CScopedEnv quiet("VY_LOG_LEVEL", "quiet"); // the probes print only what they do
    const std::string own = tmp + "/vyaudio-" + std::to_string(::getuid());
    struct SCase {
        const char* what;
        std::function<std::string()> make; // the XDG_RUNTIME_DIR value, or "" to skip
    };
    const SCase cases[] = {
        { "another user's folder (after su)",
            [&]() -> std::string {
                if (::getuid() != 0)
                    return {};
                const std::string run = m_dir.File("run-other");
                ::mkdir(run.c_str(), 0700);
                return ::chown(run.c_str(), kOtherUser, kOtherUser) == 0 ? run : std::string();
            } },
        { "a folder others can enter",
            [&] {
                const std::string run = m_dir.File("run-open");
                ::mkdir(run.c_str(), 0755);
                ::chmod(run.c_str(), 0755);
                return run;
            } },
        { "a file",
            [&] {
                test::WriteFileBytes(m_dir.File("run-file"), "x");
                return m_dir.File("run-file");
            } },
        { "a relative path", [] { return std::string("run"); } },
        { "a folder that does not exist", [&] { return m_dir.File("run-missing"); } },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string runtime = c.make();
        if (runtime.empty())
            continue; // needs root
        test::CScopedEnv env("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(CSingleInstance::DefaultFolder(), own);
        auto first = StartFirst(std::string("first-") + std::to_string(&c - cases), "-");
        ExpectSecondExitsZero(*Start(std::string("second-") + std::to_string(&c - cases), "-"));
        EXPECT_TRUE(WaitFor([&] { return first->Printed("notify 5\n"); })) << first->Output();
    }
}

// Another user's process holding the lock and answering on the socket is
// not this user's instance: the program starts rather than exiting.
TEST_F(SingleInstanceTest, AnotherUsersProcessIsNotTakenForTheInstance)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    ::chmod(m_dir.Path().c_str(), 0777);
    const pid_t squatter = StartSquatter(SocketPath());
    ASSERT_GT(squatter, 0);
    const bool serving = WaitFor([&] { return std::filesystem::exists(SocketPath()); });
    auto mine = serving ? Start("mine") : nullptr;
    const bool started = mine && WaitFor([&] { return mine->Printed("first\n") || mine->Printed("second\n"); });
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
    ASSERT_TRUE(serving);
    ASSERT_TRUE(started);
    EXPECT_TRUE(mine->Printed("first\n")) << mine->Output();
    EXPECT_FALSE(mine->Printed("second\n")) << mine->Output();
    EXPECT_TRUE(mine->Printed("served by user 65534")) << mine->Output();
}

} // namespace
} // namespace vy
