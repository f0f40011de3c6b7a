/*
 * Serves the emulated card over a Unix seqpacket socket from one thread. Start binds and publishes
 * the socket, then Run loops on ppoll over the listener, a wake eventfd and every connection. Each
 * received report goes through HandleReport, which lets the device answer it, applies random and
 * scripted faults, and queues the reply with a due time. SendDue sends what is due, ordered by due
 * time and then queue sequence. Other threads (Push, the fault setters, the waits) share the
 * device state, connections and outgoing queue under m_mutex, nudge the loop through Wake, and are
 * woken through m_changed.
 */
#include "emu/EmuServer.h"

#include "base/Log.h"
#include "base/UniqueFd.h"
#include "device/hid/ReportDescriptor.h"
#include "device/hid/SocketHello.h"
#include "emu/EmuLevelReporter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vy::emu {
namespace {

// Stop waits at most this long for the serving thread, and DisconnectAll at most this long for the
// loop to close the connections.
constexpr int kStopTimeoutMs = 2000;
// The largest report read in one recv; on a seqpacket socket the rest of a longer packet is
// discarded.
constexpr size_t kMaxIncoming = 512;

// Reply times are kept in microseconds, so that a latency of 1 ms is 1 ms
// and not anything from 0 to 2.
int64_t NowUs()
{
    // The steady clock keeps due times from jumping when the wall clock is changed.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Fails on an empty path or one that leaves no room for the terminating NUL in sun_path, which is
// copied with the path.
bool FillAddress(const std::string& path, sockaddr_un& address)
{
    address = sockaddr_un {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when something accepts connections at `path`.
bool SocketIsLive(const std::string& path)
{
    sockaddr_un address;
    if (!FillAddress(path, address))
        return false;
    // A connect that succeeds means a live listener; a stale file refuses it. The probe socket
    // closes on return.
    const CUniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    return probe.Valid() && ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

// The device may clamp the configured lengths, so the server's copy is re-read from it.
CEmuServer::CEmuServer(const SEmuConfig& config)
    : CThreadObject("px40-emu")
    , m_config(config)
    , m_device(config)
    , m_faults(config.faults)
    , m_faultRandom(config.seed)
{
    // The device clamps the lengths; keep the same figures everywhere.
    m_config = m_device.Config();
}

// Stops the thread, closes connections and removes the socket file when it is still this server's.
CEmuServer::~CEmuServer()
{
    Stop();
}

// Fails when already running or listening. The steps run in order: check the path, deal with an
// existing file, bind a temporary name, listen, rename into place, start the thread.
bool CEmuServer::Start(const std::string& socketPath)
{
    if (IsRunning() || m_listen.Valid())
        return false;
    sockaddr_un address;
    if (!FillAddress(socketPath, address)) {
        VY_LOG("socket path too long or empty: %s", socketPath.c_str());
        return false;
    }
    struct stat info { };
    // lstat does not follow a symlink, so a link at the path is refused as not a socket.
    if (::lstat(socketPath.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            VY_LOG("%s exists and is not a socket", socketPath.c_str());
            return false;
        }
        // A live socket is left alone; a stale one is unlinked so the rename can take its place.
        if (SocketIsLive(socketPath)) {
            VY_LOG("%s is in use by another emulator", socketPath.c_str());
            return false;
        }
        ::unlink(socketPath.c_str());
    }

    // Bind under a temporary name and rename into place once listening, so
    // that whoever sees the file appear can connect at once.
    // The temporary name starts with '.', which enumeration passes over.
    const size_t slash = socketPath.rfind('/');
    // For example "/run/vy/card.sock" gives the folder "/run/vy/", the name "card.sock" and the
    // temporary "/run/vy/.card.sock.part" followed by the process id, so two processes binding the
    // same path do not share a temporary name.
    const std::string folder = slash == std::string::npos ? std::string() : socketPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? socketPath : socketPath.substr(slash + 1);
    const std::string temporary = folder + "." + name + ".part" + std::to_string(::getpid());
    sockaddr_un temporaryAddress;
    // The temporary name is longer than the path, so it can be too long even when the path fit.
    if (!FillAddress(temporary, temporaryAddress)) {
        VY_LOG("socket path too long: %s", socketPath.c_str());
        return false;
    }
    // Non-blocking, so accept4 in the loop returns at once when no connection is waiting.
    CUniqueFd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.Valid()) {
        VY_LOG("socket: %s", std::strerror(errno));
        return false;
    }
    // Checked before anything is bound, since the loop cannot be woken without it.
    if (!m_wake.Valid()) {
        VY_LOG("eventfd: cannot be created");
        return false;
    }
    ::unlink(temporary.c_str());
    // rename replaces any file at the path in one step. If any step fails, the temporary file is
    // unlinked and the listener closes when it leaves scope.
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&temporaryAddress), sizeof temporaryAddress) < 0
        || ::listen(listener.Get(), 16) < 0 || ::rename(temporary.c_str(), socketPath.c_str()) < 0) {
        VY_LOG("cannot listen on %s: %s", socketPath.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    // The inode lets Stop remove the file only while it is still this socket and not one renamed
    // there later.
    if (::lstat(socketPath.c_str(), &info) == 0)
        m_socketInode = info.st_ino;
    m_wake.Consume(); // a wake-up of an earlier run
    m_listen = std::move(listener);
    m_socketPath = socketPath;
    // An earlier Stop left this true, and the loop would end at once.
    m_stopping = false;
    // Stop undoes the listener and the socket file.
    if (!CThreadObject::Start()) {
        Stop();
        return false;
    }
    return true;
}

// Level reports are stopped first so their thread pushes nothing more. The flag is set before the
// wake so the loop sees it when ppoll returns. The thread is joined before connections and
// listener are closed, so the loop never polls a closed fd.
void CEmuServer::Stop()
{
    SetLevelReports(0);
    m_stopping = true;
    Wake();
    CThreadObject::Stop(kStopTimeoutMs);
    CloseAllConnections();
    m_listen.Reset();
    if (!m_socketPath.empty()) {
        // Remove the file only if it is still ours.
        struct stat info { };
        if (::lstat(m_socketPath.c_str(), &info) == 0 && info.st_ino == m_socketInode)
            ::unlink(m_socketPath.c_str());
        m_socketPath.clear();
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Replies still queued from this run are dropped.
        m_outgoing = {};
    }
    // Wakes WaitUntil and WaitForConnections so they re-check.
    m_changed.notify_all();
}

void CEmuServer::Wake()
{
    m_wake.Signal();
}

// Under the lock, since handlers run on the serving thread under the same lock.
void CEmuServer::SetHandler(uint8_t code, CEmuDevice::Handler handler)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_device.SetHandler(code, std::move(handler));
}

void CEmuServer::SetTraceHook(TraceHook hook)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_trace = std::move(hook);
}

// The predicate is checked under the lock at the start and again on each notify of m_changed. The
// result is its last value when the timeout ends.
bool CEmuServer::WaitUntil(const std::function<bool(const SEmuState&)>& done, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(m_device.State()); });
}

void CEmuServer::SetFaults(const SEmuFaults& faults)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_faults = faults;
}

// A count of zero or less queues nothing. Each entry is consumed by one matching request.
void CEmuServer::InjectFault(EEmuFault fault, int count, int code)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (int i = 0; i < count; ++i)
        m_scripted.push_back(SScripted { fault, code });
}

void CEmuServer::SetStopAnswering(bool stop)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stopAnswering = stop;
}

// With no thread running, the connections are closed here. Otherwise the loop closes them itself,
// so no fd is closed while it is being polled, and this waits up to kStopTimeoutMs for the loop to
// clear the flag.
void CEmuServer::DisconnectAll()
{
    if (!IsRunning()) {
        CloseAllConnections();
        return;
    }
    m_disconnectRequested = true;
    Wake();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(
        lock, std::chrono::milliseconds(kStopTimeoutMs), [this] { return !m_disconnectRequested.load(); });
}

// The packet is copied into 256 zero bytes: a shorter packet is padded and a longer one cut.
// Sealing changes only the copy. Entries are due now and go out on the next SendDue after the
// wake. Returns 0 for a null or empty packet.
int CEmuServer::Push(const uint8_t* packet, int length, bool seal)
{
    if (!packet || length <= 0)
        return 0;
    std::vector<uint8_t> copy(256, 0);
    std::memcpy(copy.data(), packet, static_cast<size_t>(std::min(length, 256)));
    int queued = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (seal)
            m_device.Seal(copy.data());
        const int64_t now = NowUs();
        for (const auto& entry : m_connections) {
            // Every queued report has the device's reply length, whatever `length` was.
            QueueLocked(entry.first, copy.data(), m_device.ReplyLength(), now);
            ++queued;
        }
    }
    Wake();
    return queued;
}

int CEmuServer::ConnectionCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(m_connections.size());
}

bool CEmuServer::WaitForConnections(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return static_cast<int>(m_connections.size()) >= count; });
}

uint64_t CEmuServer::OverflowCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_overflows;
}

// The caller holds m_mutex. The report gets a leading zero report-id byte. The growing sequence
// breaks ties in operator>, so two reports due in the same microsecond leave in the order queued.
void CEmuServer::QueueLocked(uint64_t connection, const uint8_t* packet, int length, int64_t due)
{
    SOutgoing outgoing;
    outgoing.due = due;
    outgoing.sequence = m_nextSequence++;
    outgoing.connection = connection;
    outgoing.report.assign(static_cast<size_t>(length) + 1, 0);
    std::memcpy(outgoing.report.data() + 1, packet, static_cast<size_t>(length));
    m_outgoing.push(std::move(outgoing));
}

// Capped at 60 s; a reply already due gives 0, so ppoll returns at once.
int64_t CEmuServer::NextTimeoutUs()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_outgoing.empty())
        return -1;
    const int64_t wait = m_outgoing.top().due - NowUs();
    return wait > 0 ? std::min<int64_t>(wait, 60000000) : 0;
}

int CEmuServer::Run()
{
    // Reply latencies of a millisecond must not be stretched by the
    // default 50 us timer slack of every wait.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    // Rebuilt on every pass because connections come and go. ids[i - 2] maps entry i back to its
    // connection, since the first two entries are the listener and the wake fd.
    std::vector<pollfd> entries;
    std::vector<uint64_t> ids;
    while (!m_stopping) {
        entries.clear();
        ids.clear();
        entries.push_back({ m_listen.Get(), POLLIN, 0 });
        entries.push_back({ m_wake.Fd(), POLLIN, 0 });
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (const auto& entry : m_connections) {
                entries.push_back({ entry.second.Get(), POLLIN, 0 });
                ids.push_back(entry.first);
            }
        }
        // A reply queued later by another thread shortens the wait through Wake.
        const int64_t waitUs = NextTimeoutUs();
        // For example, 1500000 us becomes 1 s and 500000000 ns. It is unused when waitUs is -1.
        timespec timeout { static_cast<time_t>(waitUs / 1000000), static_cast<long>(waitUs % 1000000) * 1000 };
        // A null timeout blocks until some fd is ready.
        const int ready = ::ppoll(entries.data(), entries.size(), waitUs < 0 ? nullptr : &timeout, nullptr);
        // On EINTR the revents stay 0 from the rebuild, so nothing below is handled except
        // SendDue.
        if (ready < 0 && errno != EINTR) {
            VY_LOG("poll: %s", std::strerror(errno));
            break;
        }
        if (m_stopping)
            break;
        // Consumed so the eventfd does not keep ppoll returning at once.
        if (entries[1].revents & POLLIN)
            m_wake.Consume();
        // The loop closes the connections itself. The continue skips the entries below, whose fds
        // are now closed.
        if (m_disconnectRequested) {
            CloseAllConnections();
            m_disconnectRequested = false;
            m_changed.notify_all();
            continue;
        }
        if (entries[0].revents & POLLIN)
            AcceptConnection();
        // POLLHUP and POLLERR also lead to recv, whose 0 or error closes the connection.
        for (size_t i = 2; i < entries.size(); ++i) {
            if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            uint8_t buffer[kMaxIncoming];
            // One packet per connection per pass; further packets are read after the next ppoll.
            const ssize_t got = ::recv(entries[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0)
                HandleReport(ids[i - 2], buffer, static_cast<size_t>(got));
            else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                CloseConnection(ids[i - 2]);
        }
        // Runs every pass, including when ppoll timed out for a due reply.
        SendDue();
    }
    return 0;
}

// The hello goes first. If it is not sent whole, the fd closes on return and the connection is
// never registered. Ids start at 1 and are not reused.
void CEmuServer::AcceptConnection()
{
    CUniqueFd connection(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!connection.Valid())
        return;
    SSocketHello hello;
    hello.vendorId = m_config.vendorId;
    hello.productId = m_config.productId;
    // Built from the clamped lengths.
    hello.descriptor = BuildVendorReportDescriptor(m_config.inputReportLength, m_config.outputReportLength);
    const std::vector<uint8_t> message = EncodeSocketHello(hello);
    if (::send(connection.Get(), message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
        return;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_connections[m_nextConnection++] = std::move(connection);
        ++m_device.State().connectionsAccepted;
    }
    m_changed.notify_all();
}

// A report of 0 or 1 byte leaves the packet all zero; a payload over 256 bytes is cut.
void CEmuServer::HandleReport(uint64_t connection, const uint8_t* data, size_t size)
{
    // Drop the report-id byte; a short report reads as zero-padded.
    uint8_t packet[256] = {};
    if (size > 1)
        std::memcpy(packet, data + 1, std::min<size_t>(size - 1, sizeof packet));
    bool disconnect = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const int length = m_device.PacketLength();
        if (m_trace)
            m_trace('>', packet, length);

        // Every request draws the same numbers, so that a seed replays a run
        // whatever the rates are.
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // Every draw is made on every request, even one that is scripted or not answered.
        const double dropDraw = unit(m_faultRandom);
        const double rejectDraw = unit(m_faultRandom);
        const double corruptDraw = unit(m_faultRandom);
        const int jitter = m_faults.latencyJitterMs > 0
            ? std::uniform_int_distribution<int>(0, m_faults.latencyJitterMs)(m_faultRandom)
            : 0;

        bool scriptedDrop = false, scriptedReject = false, scriptedCorrupt = false;
        // Only the first entry matching the request code, or any entry with a negative code, is
        // consumed; the others stay queued.
        for (auto it = m_scripted.begin(); it != m_scripted.end(); ++it) {
            if (it->code < 0 || it->code == packet[kPacketCode]) {
                scriptedDrop = it->fault == EEmuFault::Drop;
                scriptedReject = it->fault == EEmuFault::Reject;
                scriptedCorrupt = it->fault == EEmuFault::Corrupt;
                disconnect = it->fault == EEmuFault::Disconnect;
                m_scripted.erase(it);
                break;
            }
        }

        SEmuState& state = m_device.State();
        // The request is counted and logged but no handler runs and nothing is queued.
        if (m_stopAnswering || disconnect) {
            ++state.requests;
            ++state.requestsByCode[packet[kPacketCode]];
            if (state.requestLog.size() < SEmuState::kMaxLoggedCodes)
                state.requestLog.push_back(packet[kPacketCode]);
        } else {
            SEmuExchange exchange;
            exchange.request = packet;
            exchange.requestLength = length;
            m_device.Process(exchange);
            // For example, latencyMs 5 with a jitter of 2 puts the reply 7000 us after now.
            int64_t due = NowUs() + 1000 * static_cast<int64_t>(m_faults.latencyMs + jitter);
            if (m_config.replyFrameUs > 0) {
                // The reply waits for the host's next poll of the endpoint.
                const int64_t frame = m_config.replyFrameUs;
                // For example, with a 1000 us frame, 12345 becomes 13000, and an exact 12000 also
                // moves to 13000.
                due = (due / frame + 1) * frame;
            }
            // A drop removes the reply only; follow-ups are still queued.
            const bool drop = scriptedDrop || dropDraw < m_faults.dropRate;
            if (exchange.sendReply && !drop) {
                // Cleared before sealing, so the seal covers the rejected status.
                if (scriptedReject || rejectDraw < m_faults.rejectRate)
                    exchange.reply[kPacketStatus] = 0x00;
                m_device.Seal(exchange.reply.data());
                // Applied after sealing, so the sent reply differs from what was sealed.
                if ((scriptedCorrupt || corruptDraw < m_faults.corruptRate) && length >= 1)
                    exchange.reply[static_cast<size_t>(length - 1)] ^= 0xFF;
                QueueLocked(connection, exchange.reply.data(), m_device.ReplyLength(), due);
            }
            // Follow-ups are padded, sealed and given the reply's due time. Queued after it, they
            // leave after it.
            for (std::vector<uint8_t>& report : exchange.followUps) {
                report.resize(256, 0);
                m_device.Seal(report.data());
                QueueLocked(connection, report.data(), m_device.ReplyLength(), due);
            }
        }
    }
    // After the lock is released, since CloseConnection takes it itself.
    if (disconnect)
        CloseConnection(connection);
    // Notified after every request so WaitUntil re-checks its predicate.
    m_changed.notify_all();
}

void CEmuServer::SendDue()
{
    const int64_t now = NowUs();
    std::vector<uint64_t> broken;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Every due entry is popped. One for a closed connection is discarded; EAGAIN means the
        // host has not read, so the report is dropped and counted.
        while (!m_outgoing.empty() && m_outgoing.top().due <= now) {
            const SOutgoing& outgoing = m_outgoing.top();
            auto found = m_connections.find(outgoing.connection);
            if (found != m_connections.end()) {
                const ssize_t sent = ::send(
                    found->second.Get(), outgoing.report.data(), outgoing.report.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                if (sent == static_cast<ssize_t>(outgoing.report.size())) {
                    if (m_trace)
                        m_trace('<', outgoing.report.data() + 1, static_cast<int>(outgoing.report.size() - 1));
                } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    ++m_overflows;
                } else {
                    // Closed after the lock is released. A connection can appear twice; the second
                    // close finds nothing.
                    broken.push_back(outgoing.connection);
                }
            }
            m_outgoing.pop();
        }
    }
    for (uint64_t connection : broken)
        CloseConnection(connection);
}

// Erasing the entry closes its fd. An unknown id returns without notifying.
void CEmuServer::CloseConnection(uint64_t connection)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto found = m_connections.find(connection);
        if (found == m_connections.end())
            return;
        m_connections.erase(found);
    }
    m_changed.notify_all();
}

void CEmuServer::CloseAllConnections()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_connections.clear();
    }
    m_changed.notify_all();
}

} // namespace vy::emu
