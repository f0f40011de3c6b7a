/*
 * Copies a file into a hidden temporary that mkostemp creates in the target's folder, then renames
 * it over the target, so the target changes in one step. Fd closes its descriptor on every return
 * path. Once the temporary exists, abandon removes it on each failure and keeps the errno that
 * Fail reports.
 */
#include "base/FileCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vy {

namespace {

// The message is built from errno, so the caller must set errno or leave the failing call's value
// in it.
bool Fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // Release lets the caller close the descriptor itself and check the result.
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        // A short write advances through the rest of the buffer, and an interrupted write is
        // retried.
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

mode_t NewFileMode()
{
    // umask can only be read by setting it, so the second call puts the old mask back. Example: a
    // mask of 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to, std::string* error)
{
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return Fail(error, "cannot open " + from);

    std::string folder = ".";
    std::string name = to;
    // Examples: "/a/b.wav" gives folder "/a" and name "b.wav"; "/b.wav" gives folder "/"; "b.wav"
    // gives folder ".".
    if (size_t slash = to.rfind('/'); slash != std::string::npos) {
        folder = slash == 0 ? "/" : to.substr(0, slash);
        name = to.substr(slash + 1);
    }
    if (name.empty()) {
        errno = EISDIR;
        return Fail(error, "no file name in " + to);
    }
    // The temporary sits in the target's own folder so that rename stays on one file system.
    // mkostemp fills in the XXXXXX of `temp` in place.
    std::string temp = folder + "/." + name + ".XXXXXX";
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.Get() < 0)
        return Fail(error, "cannot write in " + folder);

    struct stat existing { };
    // An existing target keeps its permission bits, including the setuid, setgid and sticky bits.
    mode_t mode = ::stat(to.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();

    auto abandon = [&](const std::string& what) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return Fail(error, what);
    };

    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon("cannot read " + from);
        }
        if (!WriteAll(out.Get(), buffer, static_cast<size_t>(n)))
            return abandon("cannot write " + temp);
    }
    // fsync runs before the rename, so the data is on disk before the name points to it.
    if (::fchmod(out.Get(), mode) != 0 || ::fsync(out.Get()) != 0)
        return abandon("cannot finish " + temp);
    // close can report a write error late. Release keeps Fd from closing the descriptor a second
    // time.
    if (::close(out.Release()) != 0)
        return abandon("cannot finish " + temp);
    if (::rename(temp.c_str(), to.c_str()) != 0)
        return abandon("cannot replace " + to);
    return true;
}

} // namespace vy
