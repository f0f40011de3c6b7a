/*
 * Tests CSessionWatcher in three ways. First, a session_probe child is sent SIGTERM, SIGHUP and
 * SIGINT in turn, and its printed lines must come in order before it exits with 0. Second, the
 * Notify calls on a watcher with no system bus must produce Windows-style power and end-session
 * messages, and only one watcher may be started at a time. Third, FakeLogind, exported on a
 * private bus, hands out pipe read ends as delay locks, so the test can see the lock released
 * after a suspend and taken again after a resume.
 */
#include "platform/SessionWatcher.h"

#include "tests/platform/PrivateBus.h"
#include "tests/platform/RecordingTarget.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vy {
namespace {

using test::CRecordingTarget;

TEST(SessionWatcher, SignalEndsTheSessionOnTheUiThreadAndExitsZero)
{
    // Each signal gets its own temporary folder and probe process.
    for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
        SCOPED_TRACE(signal);
        test::CTempDir dir;
        const std::string output = dir.File("out");
        test::CChildProcess probe({ test::BuiltProgram("tests/platform/session/session_probe") }, output);
        ASSERT_TRUE(probe.Started());
        // The signal is sent only after the probe prints "ready".
        ASSERT_TRUE(CRecordingTarget::WaitUntil(
            [&] { return test::ReadFileBytes(output).find("ready\n") != std::string::npos; }, 15000));
        ::kill(probe.Pid(), signal);
        int status = -1;
        ASSERT_TRUE(probe.WaitForExit(15000, status)) << test::ReadFileBytes(output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::string text = test::ReadFileBytes(output);
        const size_t query = text.find("message 0x11 0 ui\n");
        const size_t end = text.find("message 0x16 1 ui\n");
        const size_t exit = text.find("exit 0\n");
        ASSERT_NE(query, std::string::npos) << text;
        ASSERT_NE(end, std::string::npos) << text;
        ASSERT_NE(exit, std::string::npos) << text;
        // The two message lines must appear in this order, and both before "exit 0".
        EXPECT_LT(query, end);
        EXPECT_LT(end, exit);
    }
}

TEST(SessionWatcher, DeliveriesAndTheirMessages)
{
    CRecordingTarget target;
    CSessionWatcher watcher;
    test::CLogCapture log;
    // Start succeeds without a system bus; sleep is simply not watched, and this is logged exactly
    // once.
    ASSERT_TRUE(watcher.Start(&target, "unix:path=/nonexistent/system_bus_socket"));
    EXPECT_FALSE(watcher.WatchesSleep());
    EXPECT_EQ(log.Count("no system bus"), 1u);

    // A second watcher cannot take the signals while the first has them.
    CSessionWatcher other;
    // This fails while the first watcher is active; after Stop below it succeeds, even with a null
    // target.
    EXPECT_FALSE(other.Start(&target, "unix:path=/nonexistent/system_bus_socket"));

    watcher.NotifySleep(true);
    watcher.NotifySleep(false);
    watcher.NotifySessionEnding();
    watcher.NotifySessionEnding(); // announced twice, handled once
    const auto messages = target.Messages();
    // Four messages: the second announcement of the session end adds nothing.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].msg, WM_POWERBROADCAST);
    EXPECT_EQ(messages[0].wParam, PBT_APMSUSPEND);
    EXPECT_EQ(messages[1].msg, WM_POWERBROADCAST);
    EXPECT_EQ(messages[1].wParam, PBT_APMRESUMEAUTOMATIC);
    EXPECT_EQ(messages[2].msg, WM_QUERYENDSESSION);
    EXPECT_EQ(messages[3].msg, WM_ENDSESSION);
    // The end-session message carries wParam 1.
    EXPECT_EQ(messages[3].wParam, 1u);
    watcher.Stop();
    EXPECT_TRUE(other.Start(nullptr, "unix:path=/nonexistent/system_bus_socket"));
}

// logind as far as the watcher uses it: the delay lock is a pipe whose write
// end the test keeps, so it sees when the watcher lets go.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override
    {
        // Closes the write ends kept for the locks handed out.
        for (int fd : writeEnds)
            ::close(fd);
    }
    QStringList modes;
    std::vector<int> writeEnds;
public slots:
    // Records each request as "what/mode" and hands back a new pipe's read end as the lock.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString& mode)
    {
        modes << what + "/" + mode;
        int fds[2];
        // If the pipe cannot be made, an invalid descriptor is returned.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        writeEnds.push_back(fds[1]);
        QDBusUnixFileDescriptor readEnd(fds[0]); // a copy travels in the reply
        ::close(fds[0]);
        return readEnd;
    }
};

bool ReaderClosed(int writeEnd)
{
    pollfd p { writeEnd, 0, 0 };
    // No events are requested and the timeout is 0. POLLERR on a pipe's write end means every read
    // end has been closed.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR);
}

TEST(SessionWatcher, LogindPrepareForSleepOverTheBus)
{
    test::CPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    QDBusConnection fake = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "fake-logind");
    ASSERT_TRUE(fake.isConnected());
    FakeLogind logind;
    // Takes logind's well-known name and object path on the private bus, so the watcher's calls
    // reach the fake.
    ASSERT_TRUE(fake.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(fake.registerObject("/org/freedesktop/login1", &logind, QDBusConnection::ExportAllSlots));

    CRecordingTarget target;
    CSessionWatcher watcher;
    // The private bus address is passed where the system bus would go.
    ASSERT_TRUE(watcher.Start(&target, bus.Address()));
    EXPECT_TRUE(watcher.WatchesSleep());
    // Exactly one lock is taken at start, and its mode must be "sleep/delay".
    ASSERT_TRUE(CRecordingTarget::WaitUntil([&] { return logind.modes.size() == 1; }));
    EXPECT_EQ(logind.modes[0], "sleep/delay");

    auto emitSleep = [&](bool suspending) {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << suspending;
        ASSERT_TRUE(fake.send(signal));
    };
    emitSleep(true);
    ASSERT_TRUE(CRecordingTarget::WaitUntil([&] { return target.Count(WM_POWERBROADCAST) == 1; }));
    EXPECT_EQ(target.Messages()[0].wParam, PBT_APMSUSPEND);
    EXPECT_TRUE(target.Messages()[0].onUiThread);
    // The suspend has been handled, so the lock is given back.
    EXPECT_TRUE(CRecordingTarget::WaitUntil([&] { return ReaderClosed(logind.writeEnds[0]); }));

    emitSleep(false);
    ASSERT_TRUE(CRecordingTarget::WaitUntil([&] { return target.Count(WM_POWERBROADCAST) == 2; }));
    EXPECT_EQ(target.Messages()[1].wParam, PBT_APMRESUMEAUTOMATIC);
    // After the resume the next sleep is delayed again.
    ASSERT_TRUE(CRecordingTarget::WaitUntil([&] { return logind.modes.size() == 2; }));
    watcher.Stop();
    // Stop releases the lock taken after the resume.
    EXPECT_TRUE(CRecordingTarget::WaitUntil([&] { return ReaderClosed(logind.writeEnds[1]); }));
    // Drops the named connection so a later test can reuse the name.
    QDBusConnection::disconnectFromBus("fake-logind");
}

} // namespace
} // namespace vy

#include "SessionWatcherTest.moc"
