#pragma once

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <string>

namespace vy {

// One shortcut as the desktop portal's GlobalShortcuts interface passes it:
// (s id, a{sv} properties), e.g. "description" and "preferred_trigger".
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// Makes the types known to QtDBus (idempotent).
void RegisterPortalShortcutTypes();

// A hotkey value as a shortcut trigger in the portal's text form: "CTRL+ALT+KP_1";
// empty for a virtual-key code without a keysym.
std::string PortalTrigger(uint32_t hotkey);

} // namespace vy

Q_DECLARE_METATYPE(vy::PortalShortcut)
Q_DECLARE_METATYPE(vy::PortalShortcutList)
