/*
 * Runs a thread that polls a stop eventfd, a udev monitor for hidraw devices and an inotify watch
 * on the emulator folder, and turns what they report into arrival and removal notices posted to
 * the UI loop. Start opens whichever sources it can, records the sockets already present, then
 * starts the thread; Stop signals the eventfd, waits for the thread and releases the sources. Each
 * notice carries a shared SDelivery whose live flag Stop clears, so notices still queued after
 * Stop do nothing. m_known maps each announced socket to its path so its removal repeats that
 * path.
 */
#include "device/hid/DevicePnpMonitor.h"

#include "base/Log.h"
#include "base/UiLoop.h"
#include "device/hid/DeviceEnum.h"
#include "device/hid/DevicePath.h"
#include "device/hid/SocketTransport.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <libudev.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vy {
namespace {

constexpr int kStopTimeoutMs = 2000;
constexpr uint32_t kWatchMask = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF;

// The udev handles are kept as void*; these cast them back at each use.
udev* Udev(void* p)
{
    return static_cast<udev*>(p);
}
udev_monitor* Monitor(void* p)
{
    return static_cast<udev_monitor*>(p);
}

} // namespace

CDevicePnpMonitor::CDevicePnpMonitor(IUiLoop& loop)
    : CThreadObject("DevicePnpMonitor")
    , m_loop(loop)
{
}

CDevicePnpMonitor::~CDevicePnpMonitor()
{
    Stop();
}

// Also set on the current delivery, so notices already queued reach the new receiver.
void CDevicePnpMonitor::SetReceiver(IDevicePnpNotificationReceiver* receiver)
{
    m_receiver = receiver;
    if (m_delivery)
        m_delivery->receiver = receiver;
}

bool CDevicePnpMonitor::Start()
{
    // A running monitor is left as it is.
    if (IsRunning())
        return true;
    if (!m_stop.Valid()) {
        VY_LOG("eventfd: cannot be created");
        return false;
    }
    // Clears a signal left by an earlier Stop; otherwise the new thread's poll would find the
    // eventfd readable and end at once.
    m_stop.Consume(); // a stop of an earlier run

    // hidraw nodes through udev. Without a udev daemon the monitor is quiet.
    m_udev = udev_new();
    if (m_udev) {
        udev_monitor* monitor = udev_monitor_new_from_netlink(Udev(m_udev), "udev");
        // On any failing step the monitor is freed and m_udevMonitor stays null, so Run never
        // polls a udev descriptor.
        if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) >= 0
            && udev_monitor_enable_receiving(monitor) >= 0) {
            m_udevMonitor = monitor;
        } else {
            if (monitor)
                udev_monitor_unref(monitor);
            VY_LOG("no udev monitor: hidraw arrivals and removals will not be seen");
        }
    }

    // Emulators through their folder.
    m_folder = EmulatorFolder();
    std::error_code error;
    // A folder made here is private; one that exists is left as it is.
    if (std::filesystem::create_directories(m_folder, error))
        ::chmod(m_folder.c_str(), 0700);
    m_inotify.Reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (m_inotify.Valid())
        m_watch = ::inotify_add_watch(m_inotify.Get(), m_folder.c_str(), kWatchMask);
    // m_watch stays -1 when inotify_init1 failed as well, so that case is logged here too.
    if (m_watch < 0) {
        VY_LOG("cannot watch the emulator folder %s: %s", m_folder.c_str(), std::strerror(errno));
        m_inotify.Reset();
    }

    // Stop frees the udev context opened above even though no thread runs.
    if (!m_udevMonitor && !m_inotify.Valid()) {
        Stop();
        return false;
    }
    // A fresh SDelivery for each run: notices from an earlier run hold the old one, whose live
    // flag Stop cleared.
    m_delivery = std::make_shared<SDelivery>();
    m_delivery->receiver = m_receiver.load();
    // The sockets present now are known before any change is read, so that
    // their removal carries the path enumeration gave them.
    m_known.clear();
    // Sockets found here are recorded but not announced.
    if (m_inotify.Valid())
        ScanFolder();
    if (!CThreadObject::Start()) {
        Stop();
        return false;
    }
    return true;
}

void CDevicePnpMonitor::Stop()
{
    // Signalled before waiting, so a thread blocked in poll wakes and leaves its loop.
    m_stop.Signal();
    CThreadObject::Stop(kStopTimeoutMs);
    if (m_delivery) {
        // Cleared before dropping the pointer, so queued lambdas that still hold this SDelivery
        // return without calling the receiver.
        m_delivery->live = false;
        m_delivery.reset();
    }
    if (m_udevMonitor) {
        udev_monitor_unref(Monitor(m_udevMonitor));
        m_udevMonitor = nullptr;
    }
    if (m_udev) {
        udev_unref(Udev(m_udev));
        m_udev = nullptr;
    }
    m_inotify.Reset();
    m_watch = -1;
}

void CDevicePnpMonitor::Post(int removed, const std::string& path)
{
    // The lambda holds its own copy of the shared pointer, keeping the SDelivery alive after Stop
    // resets m_delivery.
    std::shared_ptr<SDelivery> delivery = m_delivery;
    m_loop.Post([delivery, removed, path] {
        if (!delivery->live)
            return;
        if (IDevicePnpNotificationReceiver* receiver = delivery->receiver.load())
            receiver->OnDevicePnp(removed, path);
    });
}

int CDevicePnpMonitor::Run()
{
    while (!IsStopRequested()) {
        // Entry 0 is the stop signal, 1 udev and 2 inotify; poll ignores an entry with a negative
        // fd, so entry 1 stays -1 without a udev monitor.
        pollfd entries[3] = { { m_stop.Fd(), POLLIN, 0 }, { -1, POLLIN, 0 }, { -1, POLLIN, 0 } };
        if (m_udevMonitor)
            entries[1].fd = udev_monitor_get_fd(Monitor(m_udevMonitor));
        entries[2].fd = m_inotify.Get();
        // No time-out: the thread wakes only for an event or the stop signal, and an interrupted
        // poll is retried.
        if (::poll(entries, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            VY_LOG("poll: %s", std::strerror(errno));
            break;
        }
        // Any flag on the stop entry ends the loop before the other entries are handled.
        if (entries[0].revents)
            break;
        if (entries[1].revents & POLLIN)
            HandleUdev();
        if (entries[2].revents & POLLIN)
            HandleInotify();
    }
    return 0;
}

void CDevicePnpMonitor::HandleUdev()
{
    // One device per wake-up; further queued devices leave the descriptor readable and wake the
    // next poll.
    udev_device* device = udev_monitor_receive_device(Monitor(m_udevMonitor));
    if (!device)
        return;
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    // Only add and remove actions are posted; the device is unreferenced on every path.
    if (action && node) {
        if (std::strcmp(action, "add") == 0)
            Post(0, node);
        else if (std::strcmp(action, "remove") == 0)
            Post(1, node);
    }
    udev_device_unref(device);
}

std::string CDevicePnpMonitor::QuerySocket(const std::string& socketPath, int attempts)
{
    // A new socket may appear an instant before it listens; give it a moment.
    for (int attempt = 0; attempt < attempts && !IsStopRequested(); ++attempt) {
        // Up to `attempts` tries 20 ms apart, ending early on a stop request; with 5 attempts that
        // is four sleeps. A path that is gone or not a socket returns "" at once.
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        struct stat info { };
        if (::lstat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
            return {};
        uint16_t vendor = 0, product = 0;
        if (CSocketTransport::QueryIds(socketPath, vendor, product, CSocketTransport::kQueryTimeoutMs))
            return EmuDevicePath(socketPath, vendor, product);
    }
    return {};
}

void CDevicePnpMonitor::ScanFolder()
{
    for (const std::string& socket : EmulatorSockets(m_folder)) {
        const std::string path = QuerySocket(socket, 1);
        if (!path.empty())
            m_known[socket] = path;
    }
}

void CDevicePnpMonitor::HandleInotify()
{
    // Aligned so each record can be read in place as an inotify_event; the outer loop reads until
    // the non-blocking descriptor has nothing left.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(m_inotify.Get(), buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Each record is the header plus `len` bytes of padded name, so this moves to the next
            // record.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The folder itself went away: every emulator in it is gone.
                for (const auto& known : m_known)
                    Post(1, known.second);
                m_known.clear();
                VY_LOG("emulator folder %s removed; no longer watched", m_folder.c_str());
                continue;
            }
            // Events without a name and hidden names are skipped.
            if (event->len == 0 || event->name[0] == '.')
                continue;
            const std::string socket = m_folder + "/" + event->name;
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                // A socket already known, from ScanFolder or an earlier event, is not announced
                // twice.
                if (m_known.count(socket))
                    continue;
                // Five tries give a new emulator time to start listening before it is given up.
                const std::string path = QuerySocket(socket, 5);
                if (path.empty())
                    continue;
                m_known[socket] = path;
                Post(0, path);
            } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                auto found = m_known.find(socket);
                // A removal of a socket never announced posts nothing.
                if (found == m_known.end())
                    continue;
                Post(1, found->second);
                m_known.erase(found);
            }
        }
    }
}

} // namespace vy
