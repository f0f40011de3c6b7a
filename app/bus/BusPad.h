#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

namespace vy {

// One sound pad in a ListPads answer, D-Bus type (iss): its favorite number
// (0 when it is not a favorite), its grid and its name.
struct SBusPad {
    int favorite = 0;
    QString group;
    QString name;
};

QDBusArgument& operator<<(QDBusArgument& out, const SBusPad& pad);
const QDBusArgument& operator>>(const QDBusArgument& in, SBusPad& pad);

// Makes SBusPad and its list known to QtDBus; once, before the object is served.
void RegisterBusPadType();

} // namespace vy

Q_DECLARE_METATYPE(vy::SBusPad)
