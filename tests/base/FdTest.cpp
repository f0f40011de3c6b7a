// The descriptor owner and the wake-up descriptor every poll loop uses.
#include "base/EventFd.h"
#include "base/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace {

// F_GETFD fails on a descriptor that is not open.
bool IsOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) >= 0;
}

// A zero timeout makes poll report the current state without waiting.
bool Readable(int fd)
{
    pollfd entry { fd, POLLIN, 0 };
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN);
}

TEST(UniqueFd, ClosesWhatItOwnsExactlyOnce)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        vy::CUniqueFd read(fds[0]);
        // Moving leaves the source invalid, so only the moved-to object closes fds[0].
        vy::CUniqueFd moved(std::move(read));
        EXPECT_FALSE(read.Valid());
        EXPECT_EQ(moved.Get(), fds[0]);
        vy::CUniqueFd write(fds[1]);
        // Release gives up ownership, so the scope's end does not close fds[1].
        const int kept = write.Release();
        EXPECT_FALSE(write.Valid());
        EXPECT_EQ(kept, fds[1]);
    }
    EXPECT_FALSE(IsOpen(fds[0]));
    EXPECT_TRUE(IsOpen(fds[1])) << "a released descriptor stays open";
    vy::CUniqueFd again(fds[1]);
    // Reset closes the descriptor the object owns.
    again.Reset();
    EXPECT_FALSE(IsOpen(fds[1]));
}

TEST(EventFd, SignalWakesPollUntilConsumed)
{
    vy::CEventFd wake;
    ASSERT_TRUE(wake.Valid());
    EXPECT_FALSE(Readable(wake.Fd()));
    // Consume returns false when nothing has been signalled.
    EXPECT_FALSE(wake.Consume());
    wake.Signal();
    // Two signals before any Consume still take only one Consume to clear.
    wake.Signal();
    EXPECT_TRUE(Readable(wake.Fd()));
    EXPECT_TRUE(wake.Consume());
    EXPECT_FALSE(Readable(wake.Fd())) << "one Consume clears every signal";
    // The descriptor is created close-on-exec.
    EXPECT_NE(::fcntl(wake.Fd(), F_GETFD) & FD_CLOEXEC, 0);
}

} // namespace
