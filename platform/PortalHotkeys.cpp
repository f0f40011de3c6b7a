/*
 * Drives the desktop portal's GlobalShortcuts interface over a private D-Bus connection.
 * RegisterHotkey records the id and key in Impl, asks once for a session, then calls Bind to send
 * the whole set. A bind asked for before the session opens, or while another bind awaits its
 * answer, is only marked pending and goes out when that wait ends. CPortalReceiver takes the
 * Response signals of these requests and the Activated signal, which it maps back to a registered
 * id and posts to the target as WM_HOTKEY. Each request is answered on a path predicted from the
 * connection's unique name and a per-object token.
 */
#include "platform/PortalHotkeys.h"

#include "base/HotkeyText.h"
#include "base/Log.h"
#include "platform/PortalShortcut.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QObject>
#include <atomic>
#include <map>

namespace vy {

namespace {

const char* kPortalService = "org.freedesktop.portal.Desktop";
const char* kPortalPath = "/org/freedesktop/portal/desktop";
const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
const char* kRequestInterface = "org.freedesktop.portal.Request";

// An empty address means the session bus. Either way the connection carries `name`, so it can
// later be dropped by that name.
QDBusConnection ConnectBus(const std::string& address, const QString& name)
{
    return address.empty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                           : QDBusConnection::connectToBus(QString::fromStdString(address), name);
}

// Each connection needs its own name, because connecting under an existing name returns that
// existing connection. The counter is atomic so concurrent callers still get distinct numbers.
QString NextConnectionName()
{
    static std::atomic<int> count { 0 };
    return QString("vy-portal-hotkeys-%1").arg(++count);
}

} // namespace

// Receives the portal's signals (QtDBus delivers to slots only).
class CPortalReceiver : public QObject {
    Q_OBJECT
public:
    explicit CPortalReceiver(CPortalHotkeys::Impl& impl)
        : m_impl(impl)
    {
    }
public slots:
    void SessionResponse(uint response, const QVariantMap& results);
    void BindResponse(uint response, const QVariantMap& results);
    void Activated(
        const QDBusObjectPath& session, const QString& shortcutId, qulonglong timestamp, const QVariantMap& options);

private:
    CPortalHotkeys::Impl& m_impl;
};

struct CPortalHotkeys::Impl {
    QString connectionName;
    std::unique_ptr<QDBusConnection> bus;
    CPortalReceiver receiver { *this };
    // Holds the portal's object path of the open session; it stays empty until SessionResponse
    // accepts one.
    QString session;
    // Set by the first CreateSession so later registrations do not open a second session.
    bool sessionRequested = false;
    // bindInFlight means a BindShortcuts request awaits its Response or error; bindPending means
    // the set changed while a bind could not be sent.
    bool bindInFlight = false;
    bool bindPending = false;
    // Kept so FinishBind can drop the Response subscription of the current request.
    QString bindRequestPath;
    int bindsConfirmed = 0;
    int tokenCount = 0;
    // Maps id to hotkey value. The portal's shortcut ids are these ids written as decimal strings.
    std::map<int, uint32_t> registrations;
    IMessageTarget* target = nullptr;

    bool Connected() const { return bus && bus->isConnected(); }

    // Yields tokens vy1, vy2, and so on, unique per object so request paths do not collide.
    // CreateSession uses two of them.
    QString NextToken() { return QString("vy%1").arg(++tokenCount); }

    // Where the portal will answer a request made with `token`.
    QString RequestPath(const QString& token) const
    {
        // Example: the unique name ":1.42" becomes "1_42", so token "vy3" is answered at
        // .../request/1_42/vy3.
        QString sender = bus->baseService().mid(1);
        sender.replace('.', '_');
        return QString("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    }

    // Sends `call`; a failed call is logged and `onError` runs.
    void Send(const QDBusMessage& call, const char* what, std::function<void()> onError)
    {
        // Uses a 30000 ms timeout. Only the immediate reply is checked here; the real outcome
        // arrives later as a Response signal. The watcher deletes itself after reporting.
        auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call, 30000));
        QObject::connect(
            watcher, &QDBusPendingCallWatcher::finished, watcher, [what, onError](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    VY_LOG(
                        "the desktop portal refused %s: %s", what, reply.error().message().toLocal8Bit().constData());
                    onError();
                }
                finished->deleteLater();
            });
    }

    void CreateSession()
    {
        const QString token = NextToken();
        const QString path = RequestPath(token);
        // The subscription is made before the call goes out, so a Response sent before the reply
        // arrives is not missed.
        bus->connect(
            kPortalService, path, kRequestInterface, "Response", &receiver, SLOT(SessionResponse(uint, QVariantMap)));
        QDBusMessage call
            = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface, "CreateSession");
        // handle_token fixes the request path used above; session_handle_token takes the next
        // token.
        call << QVariantMap { { "handle_token", token }, { "session_handle_token", NextToken() } };
        sessionRequested = true;
        // A refused call brings no Response, so its subscription is dropped.
        Send(call, "to open a shortcuts session", [this, path]() {
            bus->disconnect(kPortalService, path, kRequestInterface, "Response", &receiver,
                SLOT(SessionResponse(uint, QVariantMap)));
        });
    }

    void Bind()
    {
        // Without a session, or with a bind still unanswered, the request folds into one later
        // bind sent by SessionResponse or FinishBind. For example, three quick registrations
        // before the session opens produce a single BindShortcuts carrying all three.
        if (session.isEmpty() || bindInFlight) {
            bindPending = true;
            return;
        }
        bindPending = false;
        PortalShortcutList shortcuts;
        // The whole current set is sent each time, each entry with a description and a preferred
        // trigger built from its key.
        for (const auto& [id, hotkey] : registrations) {
            shortcuts.append({ QString::number(id),
                { { "description", QString::fromStdString("Hotkey " + HotkeyText(hotkey)) },
                    { "preferred_trigger", QString::fromStdString(PortalTrigger(hotkey)) } } });
        }
        const QString token = NextToken();
        bindRequestPath = RequestPath(token);
        bus->connect(kPortalService, bindRequestPath, kRequestInterface, "Response", &receiver,
            SLOT(BindResponse(uint, QVariantMap)));
        QDBusMessage call
            = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface, "BindShortcuts");
        // The arguments are the session handle, the shortcuts, an empty parent window, and options
        // holding the token.
        call << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts) << QString()
             << QVariantMap { { "handle_token", token } };
        bindInFlight = true;
        // A refused call ends the bind just as a Response would.
        Send(call, "to bind the hotkeys", [this]() { FinishBind(); });
    }

    // Ends the current bind, whether by answer or by error. Any change that arrived meanwhile is
    // bound now.
    void FinishBind()
    {
        bus->disconnect(kPortalService, bindRequestPath, kRequestInterface, "Response", &receiver,
            SLOT(BindResponse(uint, QVariantMap)));
        bindInFlight = false;
        if (bindPending)
            Bind();
    }
};

// The handle may arrive as an object path or as a string, and both are read. A nonzero response or
// a missing handle leaves the session empty, and pending binds stay pending.
void CPortalReceiver::SessionResponse(uint response, const QVariantMap& results)
{
    const QVariant handle = results.value("session_handle");
    const QString session
        = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    if (response != 0 || session.isEmpty()) {
        VY_LOG("the desktop portal did not open a shortcuts session (response %u)", response);
        return;
    }
    m_impl.session = session;
    // Activated is listened to only once a session exists; presses from other sessions are
    // filtered in Activated.
    m_impl.bus->connect(kPortalService, kPortalPath, kShortcutsInterface, "Activated", this,
        SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // Registrations made while the session was opening are bound now.
    if (m_impl.bindPending)
        m_impl.Bind();
}

// Only successful answers are counted. In every case the subscription is dropped and a pending
// bind may go out.
void CPortalReceiver::BindResponse(uint response, const QVariantMap&)
{
    if (response == 0)
        ++m_impl.bindsConfirmed;
    else
        VY_LOG("the desktop did not bind the hotkeys (response %u)", response);
    m_impl.FinishBind();
}

void CPortalReceiver::Activated(
    const QDBusObjectPath& session, const QString& shortcutId, qulonglong, const QVariantMap&)
{
    // Signals for another session on the same bus are ignored.
    if (session.path() != m_impl.session)
        return;
    bool ok = false;
    // Ids go out as decimal strings. A non-number, or an id no longer in the map (such as one
    // unregistered locally while the portal keeps it bound), is dropped, and so is any press
    // without a target.
    const int id = shortcutId.toInt(&ok);
    const auto found = ok ? m_impl.registrations.find(id) : m_impl.registrations.end();
    if (found == m_impl.registrations.end() || !m_impl.target)
        return;
    const uint32_t hotkey = found->second;
    // Example: modifier bits 0x0003 with virtual-key 0x41 give an lParam of 0x00410003.
    const intptr_t lParam = static_cast<intptr_t>(HotkeyModifiers(hotkey) & 0xFFFF)
        | static_cast<intptr_t>(HotkeyVirtualKey(hotkey) << 16);
    m_impl.target->PostMessage(WM_HOTKEY, static_cast<uintptr_t>(id), lParam);
}

CPortalHotkeys::CPortalHotkeys(const std::string& busAddress)
    : m_impl(std::make_unique<Impl>())
{
    // The types are registered before any BindShortcuts argument is marshalled.
    RegisterPortalShortcutTypes();
    m_impl->connectionName = NextConnectionName();
    // A failed connection is still kept; Connected() then reports false and RegisterHotkey
    // refuses.
    m_impl->bus = std::make_unique<QDBusConnection>(ConnectBus(busAddress, m_impl->connectionName));
    if (!m_impl->Connected())
        VY_LOG(
            "no session bus for the desktop portal: %s", m_impl->bus->lastError().message().toLocal8Bit().constData());
}

CPortalHotkeys::~CPortalHotkeys()
{
    // Closes the portal session without waiting for a reply.
    if (m_impl->Connected() && !m_impl->session.isEmpty()) {
        m_impl->bus->call(
            QDBusMessage::createMethodCall(kPortalService, m_impl->session, "org.freedesktop.portal.Session", "Close"),
            QDBus::NoBlock);
    }
    // The connection object is released before its named connection is dropped.
    m_impl->bus.reset();
    QDBusConnection::disconnectFromBus(m_impl->connectionName);
}

bool CPortalHotkeys::Available(const std::string& busAddress)
{
    const QString name = NextConnectionName();
    bool available = false;
    {
        QDBusConnection bus = ConnectBus(busAddress, name);
        if (bus.isConnected()) {
            // Reads the interface's version property. A valid reply within 3000 ms means the
            // portal offers GlobalShortcuts. The enclosing scope ensures the connection object is
            // gone before disconnectFromBus releases the name.
            QDBusMessage call
                = QDBusMessage::createMethodCall(kPortalService, kPortalPath, "org.freedesktop.DBus.Properties", "Get");
            call << QString(kShortcutsInterface) << QString("version");
            const QDBusReply<QVariant> reply = bus.call(call, QDBus::Block, 3000);
            available = reply.isValid();
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return available;
}

bool CPortalHotkeys::RegisterHotkey(int id, uint32_t hotkey)
{
    // A refused change leaves the old key registered.
    const auto previous = m_impl->registrations.find(id);
    // The same key for the same id has nothing to rebind.
    if (previous != m_impl->registrations.end() && previous->second == hotkey && m_impl->Connected())
        return true;
    const std::string text = HotkeyText(hotkey);
    if (PortalTrigger(hotkey).empty()) {
        VY_LOG("virtual-key 0x%02X has no shortcut trigger: hotkey %s (id %d) not registered", HotkeyVirtualKey(hotkey),
            text.c_str(), id);
        return false;
    }
    if (!m_impl->Connected()) {
        VY_LOG("no desktop portal: hotkey %s (id %d) not registered", text.c_str(), id);
        return false;
    }
    // One key cannot serve two ids. Re-registering the same id with a new key is allowed and
    // replaces the old key.
    for (const auto& [otherId, other] : m_impl->registrations) {
        if (otherId != id && other == hotkey) {
            VY_LOG("hotkey %s (id %d) is already registered as id %d", text.c_str(), id, otherId);
            return false;
        }
    }
    // Success here means only that the request is queued; the desktop's answer is logged when it
    // comes.
    m_impl->registrations[id] = hotkey;
    if (!m_impl->sessionRequested)
        m_impl->CreateSession();
    m_impl->Bind();
    return true;
}

void CPortalHotkeys::UnregisterHotkey(int id)
{
    // Only the local map changes. The portal keeps the binding, and Activated drops presses for
    // this id.
    m_impl->registrations.erase(id);
}

void CPortalHotkeys::SetTarget(IMessageTarget* target)
{
    m_impl->target = target;
}

void CPortalHotkeys::UnregisterAll()
{
    // Clears the local set only; presses for the old ids are dropped in Activated.
    m_impl->registrations.clear();
}

bool CPortalHotkeys::SessionOpen() const
{
    return !m_impl->session.isEmpty();
}

int CPortalHotkeys::BindsConfirmed() const
{
    // Used by tests to see whether the portal accepted a bind.
    return m_impl->bindsConfirmed;
}

} // namespace vy

#include "PortalHotkeys.moc"
