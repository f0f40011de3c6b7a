/*
 * Marshals one portal shortcut as a D-Bus (s a{sv}) structure, registers the types with QtDBus
 * once, and builds the portal's trigger text from a hotkey value.
 */
#include "platform/PortalShortcut.h"

#include "base/HotkeyRegistrar.h"
#include "platform/X11KeyMap.h"

#include <QDBusMetaType>
#include <xkbcommon/xkbcommon.h>

namespace vy {

// Field order must match the structure signature; operator>> reads the fields back in the same
// order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void RegisterPortalShortcutTypes()
{
    // The function-local static runs the registration once, even when the first calls come
    // concurrently.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcutList>();
        return true;
    }();
    (void)registered;
}

std::string PortalTrigger(uint32_t hotkey)
{
    const uint32_t keysym = VirtualKeyToKeysym(HotkeyVirtualKey(hotkey));
    char name[64];
    // A key with no keysym, or a keysym with no name, gives an empty trigger, which RegisterHotkey
    // treats as unregistrable.
    if (!keysym || xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
        return {};
    const uint32_t modifiers = HotkeyModifiers(hotkey);
    std::string trigger;
    // Only Ctrl, Alt and Shift are written, in that order. For example, Ctrl+Shift with the keysym
    // name "KP_1" gives "CTRL+SHIFT+KP_1".
    if (modifiers & kHotkeyCtrl)
        trigger += "CTRL+";
    if (modifiers & kHotkeyAlt)
        trigger += "ALT+";
    if (modifiers & kHotkeyShift)
        trigger += "SHIFT+";
    return trigger + name;
}

} // namespace vy
