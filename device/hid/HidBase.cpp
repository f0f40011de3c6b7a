/*
 * Opens one HID node through a virtual open step that reads and parses its report descriptor. It
 * then keeps separate write and read descriptors in atomics, which CloseDevice swaps out.
 * OpenDevice checks the lengths the open step hands back, forces the write descriptor
 * non-blocking, drains any stale cancel and resets the buffers; after that, Write and Read rely on
 * the stored lengths. Write places the caller's bytes behind a zero report-id byte, pads them to
 * one whole output report and waits in poll up to a deadline. Read waits on the device and the
 * cancel eventfd together and hands out a pointer into one of two alternating halves of a receive
 * buffer. Lengths shown to callers leave out the report-id byte.
 */
#include "device/hid/HidBase.h"

#include "base/Log.h"
#include "base/UniqueFd.h"
#include "device/hid/ReportDescriptor.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vy {
namespace {

// Swaps in -1 before closing, so a descriptor value is closed by at most one caller even when two
// close at once, and later loads in Write or Read see -1.
void CloseFd(std::atomic<int>& fd)
{
    int old = fd.exchange(-1);
    if (old >= 0)
        ::close(old);
}

int64_t NowMs()
{
    // Steady clock, so deadlines do not move when the wall clock is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds left until `deadline` for poll (-1: no deadline).
int Remaining(int64_t deadline)
{
    // A negative deadline means none; poll takes -1 as a wait without end.
    if (deadline < 0)
        return -1;
    const int64_t left = deadline - NowMs();
    // An overdue deadline gives 0, a poll that only checks, never a negative (endless) wait: a
    // deadline of 5000 at now 5200 gives 0.
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

std::string PermissionFixText(const std::string& path)
{
    // The text OpenHandles logs when the node refuses to open with EACCES or EPERM.
    return "no permission to open " + path
        + ": install the udev rule 70-px40.rules (see the README: \"Access to the card\"), then unplug and replug "
          "the card";
}

// Only stores the path; nothing is opened until OpenDevice.
CHidBase::CHidBase(std::string path)
    : m_path(std::move(path))
{
}

CHidBase::~CHidBase()
{
    // Closing here means a destroyed object never leaves descriptors open.
    CloseDevice();
}

bool CHidBase::IsOpen()
{
    // Open only while both descriptors are set; after CloseDevice both are -1.
    return m_writeFd.load() >= 0 && m_readFd.load() >= 0;
}

bool CHidBase::OpenHandles(SHandles& handles)
{
    // Opened only to query the descriptor; CUniqueFd closes it on every early return.
    CUniqueFd probe(::open(m_path.c_str(), O_RDWR | O_CLOEXEC));
    if (probe.Get() < 0) {
        // Permission errors get the fix text; other open errors fail without a log line.
        if (errno == EACCES || errno == EPERM)
            VY_LOG("%s", PermissionFixText(m_path).c_str());
        return false;
    }
    int descriptorSize = 0;
    hidraw_report_descriptor descriptor {};
    SReportLengths lengths;
    std::string error;
    // A size outside 0..HID_MAX_DESCRIPTOR_SIZE would not fit descriptor.value, so it is refused
    // before HIDIOCGRDESC.
    if (::ioctl(probe.Get(), HIDIOCGRDESCSIZE, &descriptorSize) < 0 || descriptorSize < 0
        || descriptorSize > HID_MAX_DESCRIPTOR_SIZE) {
        VY_LOG("HidD_GetPreparsedData failed.");
        return false;
    }
    // HIDIOCGRDESC fetches descriptor.size bytes, so the size has to be set first.
    descriptor.size = static_cast<uint32_t>(descriptorSize);
    if (::ioctl(probe.Get(), HIDIOCGRDESC, &descriptor) < 0
        || !ParseReportDescriptor(descriptor.value, descriptor.size, lengths, &error)) {
        VY_LOG("HidD_GetPreparsedData failed.");
        if (!error.empty())
            VY_LOG("report descriptor of %s: %s", m_path.c_str(), error.c_str());
        return false;
    }
    // The parsed lengths already include the report-id byte.
    handles.inputLength = lengths.input;
    handles.outputLength = lengths.output;
    handles.readsReportId = lengths.usesReportIds;
    // The probe is closed before the working pair is opened.
    probe.Reset();

    CUniqueFd writeFd(::open(m_path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (writeFd.Get() < 0) {
        VY_LOG("CreateFile for write error.");
        return false;
    }
    // The read descriptor stays blocking; Read does its waiting in poll rather than in read.
    CUniqueFd readFd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (readFd.Get() < 0) {
        VY_LOG("CreateFile for write error.");
        return false;
    }
    // Released only after both have opened, so a failure closes whichever one did open.
    handles.writeFd = writeFd.Release();
    handles.readFd = readFd.Release();
    return true;
}

bool CHidBase::OpenDevice()
{
    // Either descriptor still being set means a device is open; CloseDevice has to come first.
    if (m_writeFd.load() >= 0 || m_readFd.load() >= 0) {
        VY_LOG("One device is already opened.");
        return false;
    }
    SHandles handles;
    if (!OpenHandles(handles))
        return false;
    // Owned at once, so every failure below closes both descriptors.
    CUniqueFd readFd(handles.readFd);
    CUniqueFd writeFd(handles.writeFd);
    // Each length must hold at least the report-id byte and fit the fixed buffers of
    // kMaxReportLength bytes.
    if (handles.inputLength < 1 || handles.inputLength > kMaxReportLength || handles.outputLength < 1
        || handles.outputLength > kMaxReportLength) {
        VY_LOG("invalide device report byte length.");
        return false;
    }
    // Writes never block (they wait in poll with a time-out), whatever the
    // open step made of the descriptor.
    const int writeFlags = ::fcntl(writeFd.Get(), F_GETFL);
    if (writeFlags < 0 || ::fcntl(writeFd.Get(), F_SETFL, writeFlags | O_NONBLOCK) < 0) {
        VY_LOG("cannot make the write descriptor non-blocking: %s", std::strerror(errno));
        return false;
    }
    // The eventfd is made with the object; an invalid one could never wake Read.
    if (!m_cancel.Valid()) {
        VY_LOG("CreateEvent failed.");
        return false;
    }
    m_cancel.Consume(); // a cancel meant for the closed device
    m_inputLength = handles.inputLength;
    m_outputLength = handles.outputLength;
    m_readsReportId = handles.readsReportId;
    // The next Read starts with the first half again.
    m_bufferSelector = 0;
    std::memset(m_recvBuffers, 0, sizeof m_recvBuffers);
    // Descriptors are published last, so IsOpen turns true only once the lengths and buffers are
    // set.
    m_writeFd = writeFd.Release();
    m_readFd = readFd.Release();
    return true;
}

void CHidBase::CloseDevice()
{
    CloseFd(m_writeFd);
    CloseFd(m_readFd);
    // With zero lengths, Write refuses every length until the next open.
    m_inputLength = 0;
    m_outputLength = 0;
}

int CHidBase::GetInputLength()
{
    // Leaves out the report-id byte: a 65-byte report gives 64. Gives -1 while closed.
    return IsOpen() ? m_inputLength - 1 : -1;
}

int CHidBase::GetOutputLength()
{
    return IsOpen() ? m_outputLength - 1 : -1;
}

bool CHidBase::Write(const uint8_t* data, int length)
{
    // length counts only the payload: with m_outputLength 65 it may be 1 to 64.
    if (!data || length <= 0 || length > m_outputLength - 1) {
        VY_LOG("invalide parameter.");
        return false;
    }
    const int fd = m_writeFd.load();
    if (fd < 0) {
        VY_LOG("Please OpenDevice before Write.");
        return false;
    }
    // Zeroing pads a short payload up to the full report, which is always written whole.
    std::memset(m_sendBuffer, 0, sizeof m_sendBuffer);
    m_sendBuffer[0] = 0; // report id
    std::memcpy(m_sendBuffer + 1, data, static_cast<size_t>(length));

    const int64_t deadline = NowMs() + kWriteTimeoutMs;
    for (;;) {
        const ssize_t written = ::write(fd, m_sendBuffer, static_cast<size_t>(m_outputLength));
        if (written == m_outputLength)
            return true;
        // A short write counts as EIO.
        int error = written < 0 ? errno : EIO;
        if (written < 0 && error == EINTR)
            continue;
        if (written < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            pollfd entry { fd, POLLOUT, 0 };
            const int left = Remaining(deadline);
            // Retries only while time is left and poll reports the descriptor writable with no
            // error flag.
            if (left > 0 && ::poll(&entry, 1, left) > 0 && !(entry.revents & (POLLERR | POLLHUP | POLLNVAL)))
                continue;
            // An error or hang-up flag becomes EPIPE; a deadline that has run out, or a failed
            // poll, becomes ETIMEDOUT.
            error = entry.revents & (POLLERR | POLLHUP) ? EPIPE : ETIMEDOUT;
        }
        VY_LOG("error code %ld", static_cast<long>(error));
        return false;
    }
}

bool CHidBase::Read(const uint8_t** packet, int timeoutMs)
{
    const int fd = m_readFd.load();
    if (fd < 0) {
        VY_LOG("Please OpenDevice before Read.");
        return false;
    }
    // Alternate halves: the packet handed out last stays intact while the
    // next read waits.
    uint8_t* half = m_recvBuffers + m_bufferSelector * kHalfSize;
    // Flips for the next call, so reads use halves 0, 1, 0, and so on.
    m_bufferSelector ^= 1;
    // Zeroed so that a cancel, or a report shorter than the half, leaves zeros behind the data.
    std::memset(half, 0, kHalfSize);

    // The deadline is fixed once, so EINTR retries do not stretch it; a negative timeoutMs waits
    // without end.
    const int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    for (;;) {
        // Watching the eventfd in the same poll lets CancelRead wake a Read that is waiting.
        pollfd entries[2] = { { fd, POLLIN, 0 }, { m_cancel.Fd(), POLLIN, 0 } };
        const int ready = ::poll(entries, 2, Remaining(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (ready == 0)
            return false; // time-out
        // A cancel wins over input when both are ready at once.
        if (entries[1].revents & POLLIN) {
            m_cancel.Consume();
            if (packet)
                *packet = half + 1;
            return true; // cancelled: a zeroed packet
        }
        // Without numbered reports, hidraw leaves the report-id byte out.
        uint8_t* target = m_readsReportId ? half : half + 1;
        // With report ids, the id lands at half[0]; without them, the data starts at half[1].
        // Either way the payload begins at half + 1.
        const size_t room = m_readsReportId ? kHalfSize : kHalfSize - 1;
        const ssize_t got = ::read(fd, target, room);
        if (got > 0) {
            if (packet)
                *packet = half + 1;
            return true;
        }
        // An interrupted or spurious wake-up polls again within the same deadline.
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // 0 bytes: the peer of a socket node closed; an error: the device is gone.
        return false;
    }
}

void CHidBase::CancelRead()
{
    // The eventfd stays readable until it is consumed, so a cancel made before a Read makes that
    // Read return at once.
    m_cancel.Signal();
}

} // namespace vy
