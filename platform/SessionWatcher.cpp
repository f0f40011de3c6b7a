/*
 * Turns the end of the session and system sleep into window messages for a target. Start installs
 * handlers for SIGTERM, SIGHUP and SIGINT that only write to a self-pipe read on the UI thread,
 * connects Qt's commitDataRequest, and listens on the system bus for logind's PrepareForSleep
 * while holding a sleep delay lock. Stop undoes all three. The handlers and the pipe are
 * process-wide, so only one watcher can hold them at a time.
 */
#include "platform/SessionWatcher.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vy {

namespace {

// Previous handlers are saved per index of this array and restored in StopSignals.
constexpr int kSignals[] = { SIGTERM, SIGHUP, SIGINT };

// The self-pipe: the handler only writes the signal number; the UI thread
// reads it through a socket notifier.
int g_signalPipe[2] = { -1, -1 };
// Claimed by one watcher at a time, since the handlers and the pipe belong to the whole process.
std::atomic<bool> g_watching { false };

extern "C" void OnSignal(int signal)
{
    // errno is restored because the interrupted code may be reading it. write is permitted inside
    // a signal handler, and with the write end non-blocking a full pipe drops the byte instead of
    // stalling the handler.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

const char* kLogindService = "org.freedesktop.login1";
const char* kLogindPath = "/org/freedesktop/login1";
const char* kLogindManager = "org.freedesktop.login1.Manager";

} // namespace

// Receives logind's signal (QtDBus delivers to slots only).
class CSleepListener : public QObject {
    Q_OBJECT
public:
    explicit CSleepListener(CSessionWatcher& owner)
        : m_owner(owner)
    {
    }
public slots:
    void PrepareForSleep(bool suspending) { m_owner.NotifySleep(suspending); }

private:
    CSessionWatcher& m_owner;
};

struct CSessionWatcher::Impl {
    IMessageTarget* target = nullptr;
    bool started = false;
    bool ending = false;
    struct sigaction previous[std::size(kSignals)] {};
    QSocketNotifier* signalNotifier = nullptr;
    QMetaObject::Connection commitConnection;
    std::unique_ptr<CSleepListener> sleepListener;
    std::unique_ptr<QDBusConnection> bus;
    QString busName;
    // logind's delay lock: sleep waits until it is closed, so the device is
    // let go before the machine stops.
    QDBusUnixFileDescriptor sleepDelay;
    // Non-null while an Inhibit call is unanswered, so a second request is not sent.
    QDBusPendingCallWatcher* delayRequest = nullptr;

    bool StartSignals(CSessionWatcher& owner)
    {
        bool expected = false;
        // Fails without side effects when another watcher holds the signals.
        if (!g_watching.compare_exchange_strong(expected, true)) {
            VY_LOG("another session watcher already takes the signals");
            return false;
        }
        // Non-blocking, so the drain loop stops once the pipe is empty. Close-on-exec keeps the
        // descriptors out of child processes.
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            VY_LOG("cannot create the signal pipe: %s", std::strerror(errno));
            g_watching = false;
            return false;
        }
        signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier, &QSocketNotifier::activated, signalNotifier, [&owner]() {
            unsigned char bytes[16];
            int last = 0;
            ssize_t n;
            // Drains everything but reports only the last signal number read. Signal numbers are
            // nonzero, so last stays 0 only when nothing was read.
            while ((n = ::read(g_signalPipe[0], bytes, sizeof bytes)) > 0)
                last = bytes[n - 1];
            if (last) {
                VY_LOG("signal %d: the session ends", last);
                owner.NotifySessionEnding();
                // Queued: also ends the loop when the signal was served
                // before the application's loop started.
                if (QCoreApplication* app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                        app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            }
        });
        struct sigaction action { };
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART resumes system calls the signal interrupts instead of failing them with
        // EINTR.
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &previous[i]);
        return true;
    }

    void StopSignals()
    {
        if (!signalNotifier)
            return;
        // Handlers are restored before the pipe closes, so OnSignal no longer runs once the
        // descriptors are gone.
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &previous[i], nullptr);
        delete signalNotifier;
        signalNotifier = nullptr;
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
        g_watching = false;
    }

    // Asks for the lock without blocking the UI thread; the answer is kept
    // when it comes.
    void TakeSleepDelay()
    {
        // Does nothing without a bus, while the lock is held, or while a request is out.
        if (!bus || sleepDelay.isValid() || delayRequest)
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, "Inhibit");
        // A "delay" lock on "sleep" comes back as a descriptor, and sleep waits while that
        // descriptor stays open.
        call << QString("sleep") << QCoreApplication::applicationName()
             << QString("Let the sound card go before sleeping") << QString("delay");
        delayRequest = new QDBusPendingCallWatcher(bus->asyncCall(call, 5000));
        QObject::connect(
            delayRequest, &QDBusPendingCallWatcher::finished, delayRequest, [this](QDBusPendingCallWatcher* request) {
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *request;
                if (reply.isValid())
                    sleepDelay = reply.value();
                else
                    VY_LOG("no sleep delay lock: %s", reply.error().message().toLocal8Bit().constData());
                request->deleteLater();
                // Cleared so a later TakeSleepDelay may ask again, for example after a failed
                // request.
                delayRequest = nullptr;
            });
    }

    void StartSleep(CSessionWatcher& owner, const std::string& busAddress)
    {
        static std::atomic<int> connections { 0 };
        // A distinct name for each call keeps every watcher's connection separate and removable by
        // name.
        busName = QString("vy-session-watcher-%1").arg(++connections);
        bus = std::make_unique<QDBusConnection>(busAddress.empty()
                ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, busName)
                : QDBusConnection::connectToBus(QString::fromStdString(busAddress), busName));
        if (!bus->isConnected()) {
            VY_LOG("no system bus (%s): suspend and resume are not watched",
                bus->lastError().message().toLocal8Bit().constData());
            // On any failure the watcher runs without sleep watching; WatchesSleep then reads
            // false and Start still succeeds.
            StopSleep();
            return;
        }
        sleepListener = std::make_unique<CSleepListener>(owner);
        if (!bus->connect(kLogindService, kLogindPath, kLogindManager, "PrepareForSleep", sleepListener.get(),
                SLOT(PrepareForSleep(bool)))) {
            VY_LOG("cannot watch logind: %s", bus->lastError().message().toLocal8Bit().constData());
            StopSleep();
            return;
        }
        // The lock is taken only once the listener is in place, so a held lock always has a
        // listener to release it.
        TakeSleepDelay();
    }

    void StopSleep()
    {
        // Dropping the descriptor releases logind's lock.
        sleepDelay = QDBusUnixFileDescriptor();
        // Deleting the pending watcher keeps its finished handler from running.
        delete delayRequest;
        delayRequest = nullptr;
        if (bus) {
            if (sleepListener)
                bus->disconnect(kLogindService, kLogindPath, kLogindManager, "PrepareForSleep", sleepListener.get(),
                    SLOT(PrepareForSleep(bool)));
            bus.reset();
            QDBusConnection::disconnectFromBus(busName);
        }
        sleepListener.reset();
    }
};

CSessionWatcher::CSessionWatcher()
    : m_impl(std::make_unique<Impl>())
{
}

CSessionWatcher::~CSessionWatcher()
{
    Stop();
}

bool CSessionWatcher::Start(IMessageTarget* target)
{
    return Start(target, {});
}

bool CSessionWatcher::Start(IMessageTarget* target, const std::string& systemBusAddress)
{
    // Start may be called again; it first undoes any earlier start.
    Stop();
    m_impl->target = target;
    // Without the signals, Start fails and nothing else is set up, though the target stays set.
    if (!m_impl->StartSignals(*this))
        return false;
    // Only a QGuiApplication has a session manager that asks for saved data.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_impl->commitConnection = QObject::connect(
            app, &QGuiApplication::commitDataRequest, app, [this](QSessionManager&) { NotifySaveRequest(); });
    }
    // Sleep watching is optional: its failure is logged, not returned.
    m_impl->StartSleep(*this, systemBusAddress);
    m_impl->started = true;
    return true;
}

void CSessionWatcher::Stop()
{
    if (!m_impl->started)
        return;
    QObject::disconnect(m_impl->commitConnection);
    m_impl->StopSleep();
    m_impl->StopSignals();
    m_impl->started = false;
}

bool CSessionWatcher::WatchesSleep() const
{
    // True only while logind's signal is being listened to.
    return m_impl->sleepListener != nullptr;
}

void CSessionWatcher::NotifySessionEnding()
{
    // Once: the session manager and a signal may both announce the end.
    if (m_impl->ending)
        return;
    m_impl->ending = true;
    if (!m_impl->target)
        return;
    // Both messages go out in this order, with wParam 1 on WM_ENDSESSION.
    m_impl->target->SendMessage(WM_QUERYENDSESSION, 0, 0);
    m_impl->target->SendMessage(WM_ENDSESSION, 1, 0);
}

void CSessionWatcher::NotifySaveRequest()
{
    // Save requests that arrive after the end was announced are ignored.
    if (m_impl->target && !m_impl->ending)
        m_impl->target->SendMessage(WMU_APP_NOTIFY, kAppNotifySaveState, 0);
}

void CSessionWatcher::NotifySleep(bool suspending)
{
    // On suspend the target hears first, then the lock is released so sleep can proceed. On resume
    // a new lock is requested, ready for the next sleep.
    if (m_impl->target)
        m_impl->target->SendMessage(WM_POWERBROADCAST, suspending ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, 0);
    if (suspending)
        m_impl->sleepDelay = QDBusUnixFileDescriptor(); // handled: sleep may go on
    else
        m_impl->TakeSleepDelay();
}

} // namespace vy

#include "SessionWatcher.moc"
