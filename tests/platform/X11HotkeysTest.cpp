/*
 * Tests the X11 global-hotkey backend: first the virtual-key to keysym table on its own, then the
 * backend that refuses everything, then CX11Hotkeys against a private Xvfb whose keys are pressed
 * with xdotool. Each fixture test starts its own server and points DISPLAY at it, so the xdotool
 * child reaches that server. The hotkeys post WM_HOTKEY messages to a CRecordingTarget, which the
 * tests count. A second raw X connection (OtherClient) acts as another program. It grabs keys
 * first to force refusals, and it probes which grabs are still held after unregistering. Waits
 * poll through CRecordingTarget::WaitUntil, so counts are first checked as at-least and then
 * checked exactly.
 */
#include "platform/X11Hotkeys.h"

#include "base/HotkeyText.h"
#include "platform/NullHotkeys.h"
#include "platform/X11KeyMap.h"
#include "tests/platform/RecordingTarget.h"
#include "tests/platform/XClient.h"
#include "tests/platform/XvfbServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

namespace vy {
namespace {

using test::CRecordingTarget;

// Both modifier bits. A delivered hotkey carries them in the low part of its lParam, with the
// virtual key shifted to bit 16.
constexpr uint32_t kCtrlAlt = kHotkeyCtrl | kHotkeyAlt;
// Numpad 1 gives KP_End with Num Lock off and KP_1 with it on, so the test presses this one hotkey
// both ways.
const uint32_t kCtrlAltNum1 = MakeHotkey(kCtrlAlt, VkNumpad(1));
// Not an F key: the X server keeps Ctrl+Alt+F1..F12 for switching consoles.
const uint32_t kCtrlAltP = MakeHotkey(kCtrlAlt, 'P');

// Every virtual key in the table must map to a nonzero keysym that maps back to it. Each extra
// keysym listed for the key, such as a shifted letter or a keypad alternate, must map back to it
// too.
TEST(X11KeyMap, EveryMappedCodeRoundTrips)
{
    const std::vector<uint32_t> codes = MappedVirtualKeys();
    // A lower bound summed from the sizes of groups of keys, so the test fails if a whole group
    // drops out of the table.
    EXPECT_GE(codes.size(), 26u + 10 + 24 + 16 + 11 + 7);
    for (const uint32_t vk : codes) {
        const uint32_t keysym = VirtualKeyToKeysym(vk);
        EXPECT_NE(keysym, 0u) << std::hex << vk;
        EXPECT_EQ(KeysymToVirtualKey(keysym), vk) << std::hex << vk << " " << keysym;
        for (const uint32_t other : VirtualKeyKeysyms(vk))
            EXPECT_EQ(KeysymToVirtualKey(other), vk) << std::hex << vk << " " << other;
    }
}

TEST(X11KeyMap, KeysOfTheUsLayout)
{
    struct Case {
        uint32_t vk;
        uint32_t keysym; // 0: not mapped
        std::optional<uint32_t> alt; // another keysym of the same key
    };
    const Case cases[] = {
        { 'A', XK_a, XK_A },
        { '7', XK_7, std::nullopt },
        { VkNumpad(1), XK_KP_1, XK_KP_End },
        { VkNumpad(0), XK_KP_0, XK_KP_Insert },
        { kVkDecimal, XK_KP_Decimal, XK_KP_Delete },
        { kVkMultiply, XK_KP_Multiply, std::nullopt },
        { kVkReturn, XK_Return, XK_KP_Enter },
        { VkFunction(1), XK_F1, std::nullopt },
        { VkFunction(24), XK_F24, std::nullopt },
        { kVkPrior, XK_Prior, std::nullopt },
        { kVkOem1, XK_semicolon, XK_colon },
        { kVkOem7, XK_apostrophe, XK_quotedbl },
        { kVkOem3, XK_grave, XK_asciitilde },
        { kVkVolumeUp, XF86XK_AudioRaiseVolume, std::nullopt },
        { kVkMediaPlayPause, XF86XK_AudioPlay, XF86XK_AudioPause },
        { kVkCapital, 0, std::nullopt },
        { 0xE2, 0, std::nullopt },
        { 0, 0, std::nullopt },
    };
    // The forward mapping is checked for every case. The reverse is checked only through alt, so
    // unmapped cases (keysym 0) never ask what keysym 0 maps back to.
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyToKeysym(c.vk), c.keysym) << std::hex << c.vk;
        if (c.alt) {
            EXPECT_EQ(KeysymToVirtualKey(*c.alt), c.vk) << std::hex << *c.alt;
        }
    }
    // The primary keysym comes first in the list, matching what VirtualKeyToKeysym returned for
    // kVkReturn above.
    EXPECT_EQ(VirtualKeyKeysyms(kVkReturn), (std::vector<uint32_t> { XK_Return, XK_KP_Enter }));
    EXPECT_TRUE(VirtualKeyKeysyms(0xE2).empty());
}

// With neither X11 nor a portal, every registration fails. The reason given to the constructor and
// the readable hotkey text both reach the log, and unregistering afterwards must still be
// harmless.
TEST(NullHotkeys, RefusesAndLogs)
{
    test::CLogCapture log;
    CNullHotkeys hotkeys("no X11 and no portal");
    EXPECT_EQ(hotkeys.BackendName(), "none");
    EXPECT_FALSE(hotkeys.RegisterHotkey(7010, kCtrlAltNum1));
    EXPECT_TRUE(log.Contains("no X11 and no portal"));
    EXPECT_TRUE(log.Contains("Ctrl+Alt+Num 1"));
    hotkeys.UnregisterHotkey(7010);
    hotkeys.UnregisterAll();
}

using OtherClient = test::CXClient;

// Every combination of Ctrl+Alt with Caps Lock, Num Lock (Mod2 on Xvfb) and
// Mod3/Mod5.
const std::initializer_list<uint16_t> kCtrlAltVariants = {
    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK,
    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2,
    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK,
};

// An Xvfb of the test's own, with DISPLAY pointing at it for xdotool.
class X11HotkeysTest : public ::testing::Test {
protected:
    // DISPLAY is replaced before the hotkeys connect. The ASSERTs end the test early when Xvfb or
    // the connection failed, and TearDown still runs after a fatal failure here.
    void SetUp() override
    {
        ASSERT_FALSE(m_server.Display().empty()) << "Xvfb did not start";
        const char* display = std::getenv("DISPLAY");
        // Records whether DISPLAY was set at all, so TearDown can unset it again instead of
        // leaving a value behind.
        m_savedDisplay = display ? std::optional<std::string>(display) : std::nullopt;
        setenv("DISPLAY", m_server.Display().c_str(), 1);
        m_hotkeys = std::make_unique<CX11Hotkeys>(m_server.Display().c_str());
        ASSERT_TRUE(m_hotkeys->Connected());
        m_hotkeys->SetTarget(&m_target);
    }
    void TearDown() override
    {
        // The hotkeys go first, so their connection and grabs end while the server still runs.
        // m_target is declared before m_hotkeys, so the target also outlives the object that posts
        // to it.
        m_hotkeys.reset();
        if (m_savedDisplay)
            setenv("DISPLAY", m_savedDisplay->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    // Runs xdotool against the DISPLAY inherited from the environment and fails unless it exits
    // with status 0 within 15 s. A failed ASSERT returns only from this helper, so the calling
    // test goes on and then fails at its next wait.
    static void Xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = { "/usr/bin/xdotool" };
        argv.insert(argv.end(), args.begin(), args.end());
        test::CChildProcess xdotool(argv);
        int status = -1;
        ASSERT_TRUE(xdotool.WaitForExit(15000, status));
        ASSERT_EQ(status, 0);
    }
    // Counts only WM_HOTKEY messages whose wParam is the given id; the target's other messages are
    // ignored.
    size_t HotkeysWithId(uintptr_t id) const
    {
        size_t count = 0;
        for (const auto& m : m_target.Messages())
            count += m.msg == WM_HOTKEY && m.wParam == id;
        return count;
    }
    // Waits until at least `count` hotkeys with this id have arrived, within WaitUntil's own
    // limit. Using at-least lets a later exact check catch extra deliveries.
    bool WaitForHotkeys(uintptr_t id, size_t count)
    {
        return CRecordingTarget::WaitUntil([&] { return HotkeysWithId(id) >= count; });
    }

    // The first member, so it is constructed before the other members and destroyed after them.
    // SetUp fails the test when it got no display.
    test::CXvfbServer m_server;
    CRecordingTarget m_target;
    std::unique_ptr<CX11Hotkeys> m_hotkeys;
    // DISPLAY as it was before SetUp, or nullopt when it was unset.
    std::optional<std::string> m_savedDisplay;
};

// One registration must fire however Num Lock and Caps Lock stand, which needs one grab per lock
// combination.
TEST_F(X11HotkeysTest, DeliversWithItsIdWhateverTheLocks)
{
    EXPECT_EQ(m_hotkeys->BackendName(), "x11");
    ASSERT_TRUE(m_hotkeys->RegisterHotkey(7010, kCtrlAltNum1));
    Xdotool({ "key", "ctrl+alt+KP_End" });
    ASSERT_TRUE(WaitForHotkeys(7010, 1));
    const auto first = m_target.Messages().back();
    // lParam packs the modifiers low and the virtual key at bit 16, giving kCtrlAlt | (VkNumpad(1)
    // << 16). It holds the virtual key, not the keysym that X reported.
    EXPECT_EQ(first.lParam, static_cast<intptr_t>(kCtrlAlt | (VkNumpad(1) << 16)));
    EXPECT_TRUE(first.onUiThread);

    // With Num Lock on, the same key sends KP_1 and carries Mod2. Only a grab that includes Mod2
    // catches it.
    Xdotool({ "key", "Num_Lock" }); // NumLock on
    Xdotool({ "key", "ctrl+alt+KP_1" });
    ASSERT_TRUE(WaitForHotkeys(7010, 2));
    Xdotool({ "key", "Caps_Lock" }); // and Caps Lock
    Xdotool({ "key", "ctrl+alt+KP_1" });
    ASSERT_TRUE(WaitForHotkeys(7010, 3));
    // Other modifiers are another hotkey.
    ASSERT_TRUE(m_hotkeys->RegisterHotkey(5, kCtrlAltP));
    // ctrl+p lacks Alt and must not fire id 5, so only ctrl+alt+p counts.
    Xdotool({ "key", "ctrl+p", "ctrl+alt+p" });
    ASSERT_TRUE(WaitForHotkeys(5, 1));
    EXPECT_EQ(HotkeysWithId(5), 1u);
    // Three deliveries for id 7010 plus one for id 5. Any extra delivery from a lock variant would
    // raise this count.
    EXPECT_EQ(m_target.Count(WM_HOTKEY), 4u);
}

TEST_F(X11HotkeysTest, NothingAfterUnregisterAndTheKeyIsFree)
{
    ASSERT_TRUE(m_hotkeys->RegisterHotkey(7010, kCtrlAltNum1));
    ASSERT_TRUE(m_hotkeys->RegisterHotkey(5, kCtrlAltP));
    const size_t grabs = m_hotkeys->GrabCount();
    EXPECT_GE(grabs, 2u * 4); // two keys, at least Caps Lock and Num Lock variants
    // The same key under another id is refused; the first keeps it.
    EXPECT_FALSE(m_hotkeys->RegisterHotkey(6, kCtrlAltP));
    // The refused call took no grabs of its own.
    EXPECT_EQ(m_hotkeys->GrabCount(), grabs);

    m_hotkeys->UnregisterHotkey(7010);
    // Both keys hold the same number of grabs, so releasing one of them halves the count.
    EXPECT_EQ(m_hotkeys->GrabCount(), grabs / 2);
    // The press of the released key, then one still registered: X keeps the
    // order, so once the second has arrived the first would have too.
    Xdotool({ "key", "ctrl+alt+KP_End", "ctrl+alt+p" });
    ASSERT_TRUE(WaitForHotkeys(5, 1));
    // The KP_End press came first, so had it fired it would already have arrived.
    EXPECT_EQ(HotkeysWithId(7010), 0u);

    OtherClient other(m_server.Display());
    // X refuses a grab that another client holds. Another client can take every Ctrl+Alt lock
    // variant of KP_1 only if all of this client's grabs on it are gone.
    EXPECT_TRUE(other.Grab(other.Keycode(XK_KP_1), kCtrlAltVariants)) << "a grab of the released key remains";
    // p is still registered, so even the plain Ctrl+Alt grab is refused.
    EXPECT_FALSE(other.Grab(other.Keycode(XK_p), { XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 }));
    m_hotkeys->UnregisterAll();
    EXPECT_EQ(m_hotkeys->GrabCount(), 0u);
    // After UnregisterAll, every lock variant of p is free as well.
    EXPECT_TRUE(other.Grab(other.Keycode(XK_p), kCtrlAltVariants));
}

TEST_F(X11HotkeysTest, KeyHeldByAnotherClientIsRefusedWithNothingLeftGrabbed)
{
    OtherClient other(m_server.Display());
    const xcb_keycode_t k = other.Keycode(XK_k);
    ASSERT_NE(k, 0);
    // Only the NumLock variant is taken, so the earlier grabs succeed first.
    ASSERT_TRUE(other.Grab(k, { XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 }));
    test::CLogCapture log;
    // The registration meets the conflict partway through its variants and must undo the grabs it
    // had already made.
    EXPECT_FALSE(m_hotkeys->RegisterHotkey(9, MakeHotkey(kCtrlAlt, 'K')));
    EXPECT_TRUE(log.Contains("held by another program"));
    EXPECT_EQ(m_hotkeys->GrabCount(), 0u);

    other.UngrabAll();
    OtherClient third(m_server.Display());
    // This probe needs a client of its own: the new client's grabs succeed only if none of this
    // client's grabs on k remain.
    EXPECT_TRUE(third.Grab(k, kCtrlAltVariants)) << "part of the refused registration stayed grabbed";
    third.UngrabAll();
    // With the conflict gone the same registration succeeds, so the refusal left no state behind.
    EXPECT_TRUE(m_hotkeys->RegisterHotkey(9, MakeHotkey(kCtrlAlt, 'K')));
}

// Changing a hotkey to a key another program holds fails and leaves the old
// key registered and firing; a change that succeeds lets the old key go.
TEST_F(X11HotkeysTest, ARefusedChangeKeepsTheOldKey)
{
    const uint32_t ctrlAltK = MakeHotkey(kCtrlAlt, 'K');
    const uint32_t ctrlAltJ = MakeHotkey(kCtrlAlt, 'J');
    ASSERT_TRUE(m_hotkeys->RegisterHotkey(9, ctrlAltK));
    const size_t grabs = m_hotkeys->GrabCount();
    OtherClient other(m_server.Display());
    // Only the Caps Lock variant of J is held elsewhere.
    ASSERT_TRUE(other.Grab(other.Keycode(XK_j), { XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK }));
    test::CLogCapture log;
    EXPECT_FALSE(m_hotkeys->RegisterHotkey(9, ctrlAltJ));
    EXPECT_TRUE(log.Contains("held by another program"));
    // The refused change neither added grabs for J nor dropped any for K.
    EXPECT_EQ(m_hotkeys->GrabCount(), grabs);
    Xdotool({ "key", "ctrl+alt+k" });
    ASSERT_TRUE(WaitForHotkeys(9, 1)) << "the old key stopped working";
    // The message still carries K in its lParam, so the old key is what fired.
    EXPECT_EQ(m_target.Messages().back().lParam, static_cast<intptr_t>(kCtrlAlt | ('K' << 16)));
    // Registering the same key again changes nothing.
    EXPECT_TRUE(m_hotkeys->RegisterHotkey(9, ctrlAltK));
    EXPECT_EQ(m_hotkeys->GrabCount(), grabs);

    other.UngrabAll();
    ASSERT_TRUE(m_hotkeys->RegisterHotkey(9, ctrlAltJ));
    // The count is unchanged because K's grabs were released as J's were taken.
    EXPECT_EQ(m_hotkeys->GrabCount(), grabs);
    OtherClient third(m_server.Display());
    EXPECT_TRUE(third.Grab(third.Keycode(XK_k), kCtrlAltVariants)) << "the old key stayed grabbed";
    Xdotool({ "key", "ctrl+alt+j" });
    ASSERT_TRUE(WaitForHotkeys(9, 2));
    EXPECT_EQ(m_target.Messages().back().lParam, static_cast<intptr_t>(kCtrlAlt | ('J' << 16)));
}

TEST_F(X11HotkeysTest, EveryMappedCodeCanBeGrabbed)
{
    test::CLogCapture log;
    // 0xE2 is not in the table, so this fails before any grab, and the log names the code.
    EXPECT_FALSE(m_hotkeys->RegisterHotkey(1, MakeHotkey(kHotkeyCtrl, 0xE2)));
    EXPECT_TRUE(log.Contains("virtual-key 0xE2 has no X key"));
    // Xvfb's keyboard lacks a few keys (F13-F24 among them): those fail
    // with a log line, all others are grabbed.
    OtherClient keyboard(m_server.Display());
    // The same three modifiers for every key, so each key needs one registration.
    const uint32_t modifiers = kHotkeyCtrl | kHotkeyAlt | kHotkeyShift;
    size_t registered = 0;
    for (const uint32_t vk : MappedVirtualKeys()) {
        const uint32_t hotkey = MakeHotkey(modifiers, vk);
        // Whether the server's keyboard has a key for the primary keysym decides the expected
        // result.
        const bool onKeyboard = keyboard.Keycode(VirtualKeyToKeysym(vk)) != 0;
        // Cleared for each key, so the log check below sees only this registration's line.
        log.Clear();
        // The virtual key doubles as the id, so no two registrations share an id.
        EXPECT_EQ(m_hotkeys->RegisterHotkey(static_cast<int>(vk), hotkey), onKeyboard) << HotkeyText(hotkey);
        if (onKeyboard)
            ++registered;
        else
            EXPECT_TRUE(log.Contains("the keyboard has no key for " + HotkeyText(hotkey)));
    }
    EXPECT_GE(registered, 90u);
    m_hotkeys->UnregisterAll();
    EXPECT_EQ(m_hotkeys->GrabCount(), 0u);
}

// No server answers on this display number. The constructor must return unconnected, and a later
// registration must refuse with a log line.
TEST(X11Hotkeys, WithoutServerRefuses)
{
    test::CLogCapture log;
    CX11Hotkeys hotkeys(":99999");
    EXPECT_FALSE(hotkeys.Connected());
    EXPECT_FALSE(hotkeys.RegisterHotkey(1, kCtrlAltNum1));
    EXPECT_TRUE(log.Contains("no X server"));
}

} // namespace
} // namespace vy
