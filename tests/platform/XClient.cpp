/*
 * Wraps one xcb connection for tests that need a second X client: it looks up key codes, grabs
 * keys on the root window and waits for key presses. Each request whose effect the caller relies
 * on is followed by a reply or an error check. The server has therefore handled it before the
 * caller's next step.
 */
#include "tests/platform/XClient.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>

namespace vy::test {

CXClient::CXClient(const std::string& display)
    : m_connection(xcb_connect(display.c_str(), nullptr))
{
    // The root window of the first screen; every grab and ungrab goes on it.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

CXClient::~CXClient()
{
    xcb_disconnect(m_connection);
}

xcb_keycode_t CXClient::Keycode(uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    // Counts all key codes from min to max. For example, 8 to 255 gives 248, which fits the
    // uint8_t count.
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr);
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    // The reply lists keysyms_per_keycode entries per key code, in order, so entry i belongs to
    // min_keycode + i / keysyms_per_keycode. The first match wins.
    for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i) {
        if (syms[i] == keysym)
            found = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    std::free(map);
    return found;
}

bool CXClient::Grab(xcb_keycode_t keycode, std::initializer_list<uint16_t> modifiers)
{
    bool ok = true;
    for (const uint16_t mods : modifiers) {
        // A checked request waits for the server's answer, so a key another client holds comes
        // back as an error here. Every variant is still tried after one fails.
        xcb_generic_error_t* error = xcb_request_check(m_connection,
            xcb_grab_key_checked(m_connection, 1, m_root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        ok = ok && !error;
        std::free(error);
    }
    return ok;
}

void CXClient::UngrabAll()
{
    xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
    // A round trip: the server has done it before anyone else's next request.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

bool CXClient::WaitForKeyPress(xcb_keycode_t keycode, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The low 7 bits give the event type; the top bit marks events sent by another client.
            const bool press = (event->response_type & 0x7F) == XCB_KEY_PRESS
                && reinterpret_cast<xcb_key_press_event_t*>(event)->detail == keycode;
            std::free(event);
            if (press)
                return true;
        }
        // Time left until the deadline. poll sleeps at most this long waiting for more data.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        if (left <= 0 || xcb_connection_has_error(m_connection))
            return false;
        pollfd fd { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        poll(&fd, 1, static_cast<int>(left));
    }
}

} // namespace vy::test
