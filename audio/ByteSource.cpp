/*
 * Provides random-access sound bytes from one of two places: a read-only file descriptor read with
 * pread, or memory that is either an owned copy or a borrowed view. The three factory functions
 * hide which one is used behind IByteSource, so readers only ask for a size and for bytes at an
 * offset.
 */
#include "audio/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vy {
namespace {

// Owns the descriptor from construction and closes it on destruction; copying is deleted so it is
// closed once. Size is the length fstat gave at open and is not refreshed.
class CFileBytes : public IByteSource {
public:
    CFileBytes(int fd, uint64_t size)
        : m_fd(fd)
        , m_size(size)
    {
    }
    ~CFileBytes() override { ::close(m_fd); }
    CFileBytes(const CFileBytes&) = delete;
    CFileBytes& operator=(const CFileBytes&) = delete;

    uint64_t Size() const override { return m_size; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t length) const override
    {
        size_t done = 0;
        auto* out = static_cast<unsigned char*>(buffer);
        // Loops because pread may return fewer bytes than asked. An interrupted call is retried,
        // while end of file or an error stops the loop and returns the count so far.
        while (done < length) {
            ssize_t got = ::pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

private:
    int m_fd;
    uint64_t m_size;
};

// Bytes in memory, owned (a copy) or borrowed (a view the caller keeps alive).
class CMemoryBytes : public IByteSource {
public:
    // m_bytes must point at m_owned's data, which works because m_owned is declared first and so
    // is already filled when m_bytes is set.
    CMemoryBytes(std::vector<unsigned char> owned)
        : m_owned(std::move(owned))
        , m_bytes(m_owned.data())
        , m_length(m_owned.size())
    {
    }
    // A null view gets length 0, so ReadAt returns 0 at every offset.
    CMemoryBytes(const unsigned char* view, size_t length)
        : m_bytes(view)
        , m_length(view ? length : 0)
    {
    }
    CMemoryBytes(const CMemoryBytes&) = delete;
    CMemoryBytes& operator=(const CMemoryBytes&) = delete;

    uint64_t Size() const override { return m_length; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t length) const override
    {
        // Offsets at or past the end read nothing; otherwise the count is cut to what remains,
        // e.g. 100 bytes asked at offset 90 of 100 copies 10.
        if (offset >= m_length)
            return 0;
        size_t count = std::min<size_t>(length, m_length - static_cast<size_t>(offset));
        std::memcpy(buffer, m_bytes + offset, count);
        return count;
    }

private:
    std::vector<unsigned char> m_owned;
    const unsigned char* m_bytes;
    size_t m_length;
};

} // namespace

std::unique_ptr<IByteSource> OpenFileBytes(const std::string& path, std::string& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot open " + path + ": not a regular file";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<CFileBytes>(fd, static_cast<uint64_t>(info.st_size));
}

std::unique_ptr<IByteSource> CopyMemoryBytes(const void* bytes, size_t length)
{
    // A null pointer gives an empty copy whatever length is passed.
    if (!bytes)
        length = 0;
    const auto* begin = static_cast<const unsigned char*>(bytes);
    return std::make_unique<CMemoryBytes>(std::vector<unsigned char>(begin, begin + length));
}

std::unique_ptr<IByteSource> ViewMemoryBytes(const void* bytes, size_t length)
{
    return std::make_unique<CMemoryBytes>(static_cast<const unsigned char*>(bytes), length);
}

} // namespace vy
