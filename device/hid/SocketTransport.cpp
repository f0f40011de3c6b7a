/*
 * Stands in for a hidraw node with a Unix SOCK_SEQPACKET socket. OpenHandles connects, takes the
 * peer's first message and parses the report descriptor it carries. It then hands CHidBase the
 * socket as the read descriptor and a duplicate as the write descriptor. QueryIds runs the same
 * connect-and-greet step only to learn the vendor and product ids, and the socket closes when it
 * returns. Device paths with the emulator prefix are first cut down to the socket path.
 */
#include "device/hid/SocketTransport.h"

#include "base/Log.h"
#include "base/UniqueFd.h"
#include "device/hid/DevicePath.h"
#include "device/hid/ReportDescriptor.h"
#include "device/hid/SocketHello.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vy {
namespace {

// Connects and receives the first message; returns the socket (invalid on failure).
CUniqueFd ConnectAndGreet(const std::string& socketPath, int timeoutMs, SSocketHello& hello, bool logErrors)
{
    // Zero-filled, so together with the copied NUL the path stays terminated inside sun_path.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path plus its NUL has to fit sun_path; an empty path is refused as well.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        if (logErrors)
            VY_LOG("socket path too long or empty: %s", socketPath.c_str());
        return CUniqueFd();
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Non-blocking, so connect and recv never wait outside the poll time-out.
    CUniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.Valid())
        return CUniqueFd();
    const int fd = socket.Get();
    // Logs only when asked to, so QueryIds probes quietly; always yields an invalid socket.
    auto fail = [&](const char* what, int error) {
        if (logErrors)
            VY_LOG("%s %s: %s", what, socketPath.c_str(), std::strerror(error));
        return CUniqueFd();
    };
    // Connecting a Unix socket does not wait for the peer's accept.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 && errno != EINPROGRESS)
        return fail("cannot connect to", errno);
    pollfd entry { fd, POLLIN, 0 };
    // Waits only for the greeting; a negative timeoutMs waits without end.
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready <= 0)
        return fail("no greeting from", ready == 0 ? ETIMEDOUT : errno);
    // One recv on a SOCK_SEQPACKET socket takes exactly one message, and this buffer has room for
    // a greeting with the largest descriptor.
    uint8_t message[16 + kMaxDescriptorSize];
    const ssize_t got = ::recv(fd, message, sizeof message, 0);
    // Zero bytes means the peer closed before greeting, and this is reported as ECONNRESET.
    if (got <= 0)
        return fail("no greeting from", got == 0 ? ECONNRESET : errno);
    if (!DecodeSocketHello(message, static_cast<size_t>(got), hello))
        return fail("malformed greeting from", EPROTO);
    return socket;
}

} // namespace

// The socket path is worked out once, while GetDevicePath still returns path as it was given.
CSocketTransport::CSocketTransport(std::string path)
    : CHidBase(path)
    , m_socketPath(SocketPathOf(path))
{
}

std::string CSocketTransport::SocketPathOf(const std::string& devicePath)
{
    std::string path = devicePath;
    // A plain socket path passes through unchanged.
    if (IsEmuDevicePath(path)) {
        path.erase(0, std::strlen(kEmuPathPrefix));
        // The ids follow the last '#'; a '#' earlier on belongs to the path.
        const size_t hash = path.rfind('#');
        // After the prefix, '/tmp/a#b#VID_0001&PID_0002' becomes '/tmp/a#b'.
        if (hash != std::string::npos)
            path.resize(hash);
    }
    return path;
}

bool CSocketTransport::QueryIds(const std::string& socketPath, uint16_t& vendorId, uint16_t& productId, int timeoutMs)
{
    SSocketHello hello;
    // The temporary owner closes the socket at once, so the peer sees a hang-up right after
    // greeting.
    if (!ConnectAndGreet(socketPath, timeoutMs, hello, false).Valid())
        return false;
    vendorId = hello.vendorId;
    productId = hello.productId;
    return true;
}

bool CSocketTransport::OpenHandles(SHandles& handles)
{
    SSocketHello hello;
    // Unlike QueryIds, failures here are logged.
    CUniqueFd socket = ConnectAndGreet(m_socketPath, kHelloTimeoutMs, hello, true);
    if (!socket.Valid())
        return false;
    SReportLengths lengths;
    std::string error;
    // The report lengths come from the peer's own descriptor.
    if (!ParseReportDescriptor(hello.descriptor.data(), hello.descriptor.size(), lengths, &error)) {
        VY_LOG("HidD_GetPreparsedData failed.");
        VY_LOG("report descriptor from %s: %s", m_socketPath.c_str(), error.c_str());
        return false;
    }
    // Separate write and read descriptors, as on a hidraw node.
    CUniqueFd writeFd(::fcntl(socket.Get(), F_DUPFD_CLOEXEC, 0));
    if (!writeFd.Valid()) {
        VY_LOG("CreateFile for write error.");
        return false;
    }
    // The ids are kept only when the open gets this far.
    m_vendorId = hello.vendorId;
    m_productId = hello.productId;
    handles.readFd = socket.Release();
    handles.writeFd = writeFd.Release();
    handles.inputLength = lengths.input;
    handles.outputLength = lengths.output;
    // The peer always sends the report-id byte first, so Read stores it at byte 0 of its half.
    handles.readsReportId = true;
    return true;
}

} // namespace vy
