/*
 * Makes global hotkeys on X11 by grabbing keys on the root window through xcb and posting their
 * presses to a message target as WM_HOTKEY. The constructor opens the connection, finds the
 * screen's root, the keysym table and the Caps, Num and Scroll Lock bits, and ties the
 * connection's socket to the Qt event loop so ReadEvents runs when data arrives. RegisterHotkey
 * grabs every keycode of a virtual key under each mix of lock bits; Deliver strips those bits to
 * match a press to its registration.
 */
#include "platform/X11Hotkeys.h"

#include "base/HotkeyText.h"
#include "base/Log.h"
#include "platform/X11KeyMap.h"

#include <QSocketNotifier>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace vy {

namespace {

// One grab the server granted: a keycode with its full modifier set, lock bits included.
struct Grab {
    xcb_keycode_t keycode;
    uint16_t modifiers;
};

// keycodes is every key that gives the hotkey's key and is used to match presses; grabs holds only
// the grabs that were granted, which is what gets released.
struct Registration {
    uint32_t hotkey = 0;
    uint16_t modifiers = 0; // X modifiers without the locks
    std::vector<xcb_keycode_t> keycodes;
    std::vector<Grab> grabs;
};

// Alt maps to Mod1, Ctrl to Control and Shift to Shift; any other bit of flags adds nothing to the
// X mask.
uint16_t XModifiers(uint32_t flags)
{
    uint16_t mods = 0;
    if (flags & kHotkeyAlt)
        mods |= XCB_MOD_MASK_1;
    if (flags & kHotkeyCtrl)
        mods |= XCB_MOD_MASK_CONTROL;
    if (flags & kHotkeyShift)
        mods |= XCB_MOD_MASK_SHIFT;
    return mods;
}

} // namespace

struct CX11Hotkeys::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* keySymbols = nullptr;
    QSocketNotifier* notifier = nullptr;
    // Every combination of the lock bits, starting with none; each hotkey is grabbed once per
    // entry so it fires whatever locks are on, and lockMask is their union.
    std::vector<uint16_t> lockVariants = { 0 };
    uint16_t lockMask = 0;
    std::map<int, Registration> registrations;
    IMessageTarget* target = nullptr;

    bool Usable() const { return connection && !xcb_connection_has_error(connection); }

    // The modifier bit the key of `keysym` sets (Num Lock is usually Mod2;
    // Scroll Lock often sets none).
    uint16_t ModifierOf(uint32_t keysym) const
    {
        xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(keySymbols, keysym);
        if (!keycodes)
            return 0;
        uint16_t mask = 0;
        xcb_get_modifier_mapping_reply_t* mapping
            = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
        if (mapping) {
            const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(mapping);
            const int perModifier = mapping->keycodes_per_modifier;
            // The mapping has 8 rows (Shift, Lock, Control, Mod1 to Mod5) of keycodes_per_modifier
            // keycodes, zero marking an empty slot; a row holding any keycode of the keysym sets
            // that row's bit, and a failed mapping request gives 0.
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t code = table[modifier * perModifier + i];
                    for (xcb_keycode_t* k = keycodes; code && *k != XCB_NO_SYMBOL; ++k) {
                        if (*k == code)
                            mask |= static_cast<uint16_t>(1u << modifier);
                    }
                }
            }
            std::free(mapping);
        }
        std::free(keycodes);
        return mask;
    }

    void FindLockModifiers()
    {
        const uint16_t locks[] = { XCB_MOD_MASK_LOCK, ModifierOf(XK_Num_Lock), ModifierOf(XK_Scroll_Lock) };
        lockVariants = { 0 };
        lockMask = 0;
        // Each new lock doubles the list: Lock 0x02 and Num Lock on Mod2 (0x10), with Scroll Lock
        // on none, give 0, 0x02, 0x10, 0x12; a lock with no bit, or sharing a bit already taken,
        // adds nothing.
        for (const uint16_t lock : locks) {
            if (!lock || (lockMask & lock))
                continue;
            lockMask |= lock;
            const size_t count = lockVariants.size();
            for (size_t i = 0; i < count; ++i)
                lockVariants.push_back(lockVariants[i] | lock);
        }
    }

    std::vector<xcb_keycode_t> KeycodesOf(uint32_t virtualKey) const
    {
        std::vector<xcb_keycode_t> out;
        // The union of the keycodes of all keysyms the virtual key maps to, each once, in the
        // order first seen.
        for (const uint32_t keysym : VirtualKeyKeysyms(virtualKey)) {
            xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(keySymbols, keysym);
            for (xcb_keycode_t* k = keycodes; k && *k != XCB_NO_SYMBOL; ++k) {
                if (std::find(out.begin(), out.end(), *k) == out.end())
                    out.push_back(*k);
            }
            std::free(keycodes);
        }
        return out;
    }

    void Ungrab(const std::vector<Grab>& grabs)
    {
        for (const Grab& grab : grabs)
            xcb_ungrab_key(connection, grab.keycode, root, grab.modifiers);
        xcb_flush(connection);
    }

    void Deliver(xcb_keycode_t keycode, uint16_t state)
    {
        // Lock bits are cleared so a press with Num Lock on still matches; RegisterHotkey refuses
        // two ids sharing a keycode and modifiers, so at most one entry matches.
        const uint16_t modifiers = state & ~lockMask;
        for (const auto& [id, registration] : registrations) {
            if (registration.modifiers != modifiers
                || std::find(registration.keycodes.begin(), registration.keycodes.end(), keycode)
                    == registration.keycodes.end())
                continue;
            if (target) {
                // Modifiers go in the low word and the virtual key in the high word: modifiers 0x3
                // with key 0x70 give 0x00700003.
                const intptr_t lParam = static_cast<intptr_t>(HotkeyModifiers(registration.hotkey) & 0xFFFF)
                    | static_cast<intptr_t>(HotkeyVirtualKey(registration.hotkey) << 16);
                target->PostMessage(WM_HOTKEY, static_cast<uintptr_t>(id), lParam);
            }
            return;
        }
    }

    // Everything the connection has read or can read now.
    void ReadEvents()
    {
        if (!connection)
            return;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The high bit only marks events sent by another client, so it is cleared before the
            // type is compared.
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                Deliver(press->detail, press->state);
            } else if (type == XCB_MAPPING_NOTIFY) {
                xcb_refresh_keyboard_mapping(keySymbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            }
            std::free(event);
        }
        // A broken connection disables the notifier so the dead socket stops waking the loop; the
        // isEnabled check makes this log only once.
        if (xcb_connection_has_error(connection) && notifier && notifier->isEnabled()) {
            VY_LOG("the X server connection broke: global hotkeys stop working");
            notifier->setEnabled(false);
        }
    }
};

CX11Hotkeys::CX11Hotkeys(const char* display)
    : m_impl(std::make_unique<Impl>())
{
    int screenNumber = 0;
    m_impl->connection = xcb_connect(display, &screenNumber);
    // xcb_connect returns a connection object even on failure, which must still be disconnected;
    // connection stays null so Usable is false from then on.
    if (xcb_connection_has_error(m_impl->connection)) {
        VY_LOG("cannot connect to the X display %s",
            display                      ? display
                : std::getenv("DISPLAY") ? std::getenv("DISPLAY")
                                         : "(unset)");
        xcb_disconnect(m_impl->connection);
        m_impl->connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_impl->connection));
    // screenNumber comes from the display name; the iterator is moved to that screen to take its
    // root window.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_impl->root = screens.data->root;
    m_impl->keySymbols = xcb_key_symbols_alloc(m_impl->connection);
    m_impl->FindLockModifiers();
    m_impl->notifier = new QSocketNotifier(xcb_get_file_descriptor(m_impl->connection), QSocketNotifier::Read);
    // The raw Impl pointer stays valid because the destructor deletes the notifier while the Impl
    // still exists.
    QObject::connect(m_impl->notifier, &QSocketNotifier::activated, m_impl->notifier,
        [impl = m_impl.get()]() { impl->ReadEvents(); });
}

CX11Hotkeys::~CX11Hotkeys()
{
    // Grabs are released while the connection is open, and the notifier goes before the connection
    // closes the socket it watches.
    UnregisterAll();
    delete m_impl->notifier;
    if (m_impl->keySymbols)
        xcb_key_symbols_free(m_impl->keySymbols);
    if (m_impl->connection)
        xcb_disconnect(m_impl->connection);
}

bool CX11Hotkeys::Connected() const
{
    return m_impl->Usable();
}

bool CX11Hotkeys::RegisterHotkey(int id, uint32_t hotkey)
{
    // A change of key takes the new one before it lets the old one go: when
    // another program holds the new key, the old one keeps working.
    const auto previous = m_impl->registrations.find(id);
    // Registering the same hotkey again under its id does nothing when the connection works.
    if (previous != m_impl->registrations.end() && previous->second.hotkey == hotkey && m_impl->Usable())
        return true;
    const std::string text = HotkeyText(hotkey);
    if (!m_impl->Usable()) {
        VY_LOG("no X server: hotkey %s (id %d) not registered", text.c_str(), id);
        return false;
    }
    const uint32_t virtualKey = HotkeyVirtualKey(hotkey);
    if (!VirtualKeyToKeysym(virtualKey)) {
        VY_LOG("virtual-key 0x%02X has no X key: hotkey %s (id %d) not registered", virtualKey, text.c_str(), id);
        return false;
    }
    Registration registration;
    registration.hotkey = hotkey;
    registration.modifiers = XModifiers(HotkeyModifiers(hotkey));
    registration.keycodes = m_impl->KeycodesOf(virtualKey);
    if (registration.keycodes.empty()) {
        VY_LOG("the keyboard has no key for %s (id %d)", text.c_str(), id);
        return false;
    }
    // Another id with the same modifiers on any shared keycode would make a press ambiguous, so
    // the new hotkey is refused before anything is grabbed.
    for (const auto& [otherId, other] : m_impl->registrations) {
        if (otherId == id)
            continue;
        for (const xcb_keycode_t keycode : registration.keycodes) {
            if (other.modifiers == registration.modifiers
                && std::find(other.keycodes.begin(), other.keycodes.end(), keycode) != other.keycodes.end()) {
                VY_LOG("hotkey %s (id %d) is already registered as id %d", text.c_str(), id, otherId);
                return false;
            }
        }
    }
    // The old registration's grabs: one the new key shares (the same key
    // code and modifiers) is granted again and must survive the release of
    // whichever of the two goes.
    const std::vector<Grab> held
        = previous != m_impl->registrations.end() ? previous->second.grabs : std::vector<Grab> {};
    const auto isHeld = [](const std::vector<Grab>& grabs, const Grab& grab) {
        return std::any_of(grabs.begin(), grabs.end(),
            [&](const Grab& g) { return g.keycode == grab.keycode && g.modifiers == grab.modifiers; });
    };
    // Send every grab, then look at each answer.
    std::vector<std::pair<Grab, xcb_void_cookie_t>> requests;
    // All grab requests go out before any answer is checked, so the set costs one round trip: two
    // keycodes under four lock variants make eight requests.
    for (const xcb_keycode_t keycode : registration.keycodes) {
        for (const uint16_t locks : m_impl->lockVariants) {
            const Grab grab { keycode, static_cast<uint16_t>(registration.modifiers | locks) };
            requests.emplace_back(grab,
                xcb_grab_key_checked(m_impl->connection, 1, m_impl->root, grab.modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                    XCB_GRAB_MODE_ASYNC));
        }
    }
    bool refused = false;
    for (const auto& [grab, cookie] : requests) {
        // Any error, such as another client already grabbing that key, marks the registration
        // refused; granted grabs are still recorded so they can be undone.
        if (xcb_generic_error_t* error = xcb_request_check(m_impl->connection, cookie)) {
            refused = true;
            std::free(error);
        } else {
            registration.grabs.push_back(grab);
        }
    }
    std::vector<Grab> release;
    // On refusal the newly granted grabs go and the old ones stay; on success the old ones go; a
    // grab present in both lists is left in place.
    const std::vector<Grab>& dropped = refused ? registration.grabs : held;
    const std::vector<Grab>& kept = refused ? held : registration.grabs;
    for (const Grab& grab : dropped) {
        if (!isHeld(kept, grab))
            release.push_back(grab);
    }
    m_impl->Ungrab(release);
    // The previous registration stays in the map untouched, so the old key keeps working.
    if (refused) {
        VY_LOG("hotkey %s (id %d) is held by another program", text.c_str(), id);
        // xcb_request_check may have pulled events into xcb's queue, which the socket notifier
        // will not report, so they are handled here.
        m_impl->ReadEvents();
        return false;
    }
    m_impl->registrations[id] = std::move(registration);
    m_impl->ReadEvents();
    return true;
}

void CX11Hotkeys::UnregisterHotkey(int id)
{
    const auto found = m_impl->registrations.find(id);
    if (found == m_impl->registrations.end())
        return;
    // Without a usable connection the ungrabs cannot be sent and only the entry is dropped.
    if (m_impl->Usable())
        m_impl->Ungrab(found->second.grabs);
    m_impl->registrations.erase(found);
}

void CX11Hotkeys::SetTarget(IMessageTarget* target)
{
    m_impl->target = target;
}

void CX11Hotkeys::UnregisterAll()
{
    while (!m_impl->registrations.empty())
        UnregisterHotkey(m_impl->registrations.begin()->first);
}

size_t CX11Hotkeys::GrabCount() const
{
    // Counts granted grabs, not hotkeys: one hotkey on one keycode under four lock variants counts
    // 4.
    size_t count = 0;
    for (const auto& entry : m_impl->registrations)
        count += entry.second.grabs.size();
    return count;
}

} // namespace vy
