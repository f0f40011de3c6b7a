/*
 * Marshals SBusPad as a D-Bus (iss) structure, with favorite, group and name in the same order
 * both ways, and registers the pad and its list with QtDBus.
 */
#include "app/bus/BusPad.h"

#include <QDBusMetaType>

namespace vy {

QDBusArgument& operator<<(QDBusArgument& out, const SBusPad& pad)
{
    out.beginStructure();
    out << pad.favorite << pad.group << pad.name;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, SBusPad& pad)
{
    in.beginStructure();
    in >> pad.favorite >> pad.group >> pad.name;
    in.endStructure();
    return in;
}

void RegisterBusPadType()
{
    qDBusRegisterMetaType<SBusPad>();
    qDBusRegisterMetaType<QList<SBusPad>>();
}

} // namespace vy
