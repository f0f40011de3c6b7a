#pragma once

#include <xcb/xcb.h>

#include <initializer_list>
#include <string>

namespace vy::test {

// A raw connection to a test's X server: another program as far as the
// program's hotkeys can tell. It grabs keys the way a desktop's shortcuts do
// and sees the presses of the keys it holds.
class CXClient {
public:
    explicit CXClient(const std::string& display);
    ~CXClient();
    CXClient(const CXClient&) = delete;
    CXClient& operator=(const CXClient&) = delete;

    // The key code that carries `keysym`; 0 when the keyboard has none.
    xcb_keycode_t Keycode(uint32_t keysym);
    // True when every given grab was granted.
    bool Grab(xcb_keycode_t keycode, std::initializer_list<uint16_t> modifiers);
    void UngrabAll();
    // Waits for a press of `keycode` among the events this client gets.
    bool WaitForKeyPress(xcb_keycode_t keycode, int timeoutMs = 10000);

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};

} // namespace vy::test
