// A stand-in for the desktop portal's GlobalShortcuts on a private bus (the
// address is the argument). Prints "ready", "session <path>" and, for each
// BindShortcuts, "bind <id> <preferred trigger>" per shortcut and "bound";
// the tests press a shortcut with org.vyaudio.FakePortal.Activate(id).
#include "platform/PortalShortcut.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>
#include <cstdio>

namespace {

// Flushes every line, so a test reading the pipe sees it at once.
void Print(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Serves the GlobalShortcuts calls the program makes. Each call returns a request path at once,
// and the Response signal for that request follows from the event loop.
class FakeShortcuts : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit FakeShortcuts(QDBusConnection bus)
        : m_bus(bus)
    {
    }
    uint version() const { return 1; }
    // The path of the most recently created session. BindShortcuts compares against it and
    // Activated names it.
    QString session;

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        const QString sender = SenderPart();
        // The path is built from the caller's unique name and its token. For example, sender :1.42
        // with token t gives .../session/1_42/t.
        session = QString("/org/freedesktop/portal/desktop/session/%1/%2")
                      .arg(sender, options.value("session_handle_token").toString());
        Print("session " + session);
        return Respond(options, { { "session_handle", session } });
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionHandle, const vy::PortalShortcutList& shortcuts,
        const QString&, const QVariantMap& options)
    {
        // A mismatch is only printed; the bind is still answered.
        if (sessionHandle.path() != session)
            Print("bind for an unknown session " + sessionHandle.path());
        for (const vy::PortalShortcut& shortcut : shortcuts)
            Print("bind " + shortcut.id + " " + shortcut.properties.value("preferred_trigger").toString());
        Print("bound");
        return Respond(options, { { "shortcuts", QVariant::fromValue(shortcuts) } });
    }

private:
    QString SenderPart() const
    {
        // The unique name without its leading colon, with its dots turned into underscores.
        QString sender = message().service().mid(1);
        sender.replace('.', '_');
        return sender;
    }
    // The request object and, once the call has been answered, its Response.
    QDBusObjectPath Respond(const QVariantMap& options, const QVariantMap& results)
    {
        const QString path = QString("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(SenderPart(), options.value("handle_token").toString());
        // A zero timer sends the signal after this method's reply, so the caller has the request
        // path before the Response arrives. Response code 0 means success.
        QTimer::singleShot(0, this, [this, path, results]() {
            QDBusMessage response = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            response << 0u << results;
            m_bus.send(response);
        });
        return QDBusObjectPath(path);
    }

    QDBusConnection m_bus;
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vyaudio.FakePortal")
public:
    Control(QDBusConnection bus, FakeShortcuts& shortcuts)
        : m_bus(bus)
        , m_shortcuts(shortcuts)
    {
    }
public slots:
    // Emits Activated for the current session, with timestamp 1 and empty options, as if the user
    // had pressed shortcut `id`.
    void Activate(const QString& id)
    {
        QDBusMessage activated = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.GlobalShortcuts", "Activated");
        activated << QVariant::fromValue(QDBusObjectPath(m_shortcuts.session)) << id << qulonglong(1) << QVariantMap();
        m_bus.send(activated);
    }

private:
    QDBusConnection m_bus;
    FakeShortcuts& m_shortcuts;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    vy::RegisterPortalShortcutTypes();
    // Connects to the bus at the address given on the command line, under the connection name
    // "fake-portal".
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), "fake-portal");
    FakeShortcuts shortcuts(bus);
    Control control(bus, shortcuts);
    // The objects are exported before the well-known name is taken, so a client that sees the name
    // finds the interfaces already there.
    if (!bus.registerObject("/org/freedesktop/portal/desktop", &shortcuts,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        || !bus.registerObject("/control", &control, QDBusConnection::ExportAllSlots)
        || !bus.registerService("org.freedesktop.portal.Desktop")) {
        Print("cannot register: " + bus.lastError().message());
        return 1;
    }
    Print("ready");
    return app.exec();
}

#include "main.moc"
