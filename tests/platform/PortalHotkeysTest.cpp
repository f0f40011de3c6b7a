/*
 * Tests CPortalHotkeys against the fake_portal child process on a private D-Bus bus. PortalTrigger
 * turns a packed hotkey into the portal's trigger text. The fixture starts the fake, waits for its
 * "ready" line in portal.out, and reads that file for the bind calls the backend made. Activations
 * are injected through the fake's /control object on a separate named connection, and they reach a
 * CRecordingTarget as WM_HOTKEY messages, counted per id.
 */
#include "platform/PortalHotkeys.h"

#include "base/HotkeyText.h"
#include "platform/PortalShortcut.h"
#include "tests/platform/PrivateBus.h"
#include "tests/platform/RecordingTarget.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>

namespace vy {
namespace {

using test::CRecordingTarget;

TEST(PortalShortcut, TriggersOfHotkeys)
{
    // Letters come out in lower case ('Q' gives "ALT+q"), and an empty trigger marks a key that
    // has no trigger text.
    const std::pair<uint32_t, const char*> cases[] = {
        { MakeHotkey(kHotkeyCtrl | kHotkeyAlt, VkNumpad(1)), "CTRL+ALT+KP_1" },
        { MakeHotkey(kHotkeyCtrl | kHotkeyShift, VkFunction(12)), "CTRL+SHIFT+F12" },
        { MakeHotkey(kHotkeyAlt, 'Q'), "ALT+q" },
        { MakeHotkey(0, kVkOem1), "semicolon" },
        { MakeHotkey(kHotkeyShift, kVkVolumeUp), "SHIFT+XF86AudioRaiseVolume" },
        { MakeHotkey(kHotkeyCtrl, 0xE2), "" },
    };
    // HotkeyText of the hotkey is printed on failure to show which case broke.
    for (const auto& [hotkey, trigger] : cases)
        EXPECT_EQ(PortalTrigger(hotkey), trigger) << HotkeyText(hotkey);
}

// A private session bus with the fake portal on it.
class PortalHotkeysTest : public ::testing::Test {
protected:
    // An empty address means dbus-daemon did not start, and every test here needs that bus.
    void SetUp() override { ASSERT_FALSE(m_bus.Address().empty()) << "dbus-daemon did not start"; }
    void TearDown() override
    {
        // The portal is stopped first. Qt reuses a connection by name, so dropping
        // "portal-test-control" lets the next test connect afresh to its own bus.
        m_portal.reset();
        QDBusConnection::disconnectFromBus("portal-test-control");
    }
    void StartPortal()
    {
        m_portal = std::make_unique<test::CChildProcess>(
            std::vector<std::string> { test::BuiltProgram("tests/platform/portal/fake_portal"), m_bus.Address() },
            m_dir.File("portal.out"));
        ASSERT_TRUE(WaitForOutput("ready\n")) << Output();
    }
    std::string Output() const { return test::ReadFileBytes(m_dir.File("portal.out")); }
    bool WaitForOutput(const std::string& text)
    {
        // Polls portal.out for up to 15 s while serving the Qt event loop.
        return CRecordingTarget::WaitUntil([&] { return Output().find(text) != std::string::npos; }, 15000);
    }
    // A press of the shortcut, as the desktop reports it.
    void Activate(const std::string& id)
    {
        QDBusConnection control
            = QDBusConnection::connectToBus(QString::fromStdString(m_bus.Address()), "portal-test-control");
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.portal.Desktop", "/control", "org.vyaudio.FakePortal", "Activate");
        call << QString::fromStdString(id);
        // The call blocks for up to 10 s. An error reply (for example an id the fake rejects)
        // fails the test with its message.
        const QDBusMessage reply = control.call(call, QDBus::Block, 10000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    size_t HotkeysWithId(uintptr_t id) const
    {
        size_t count = 0;
        for (const auto& m : m_target.Messages())
            count += m.msg == WM_HOTKEY && m.wParam == id;
        return count;
    }

    test::CTempDir m_dir;
    test::CPrivateBus m_bus;
    std::unique_ptr<test::CChildProcess> m_portal;
    CRecordingTarget m_target;
};

TEST_F(PortalHotkeysTest, AvailableOnlyWithThePortal)
{
    // The bus exists but has no portal on it yet, so Available is false, as it is for a bus that
    // cannot be reached.
    EXPECT_FALSE(CPortalHotkeys::Available(m_bus.Address()));
    EXPECT_FALSE(CPortalHotkeys::Available("unix:path=/nonexistent/bus"));
    StartPortal();
    EXPECT_TRUE(CPortalHotkeys::Available(m_bus.Address()));
}

TEST_F(PortalHotkeysTest, BindsAndDeliversActivations)
{
    StartPortal();
    CPortalHotkeys hotkeys(m_bus.Address());
    EXPECT_EQ(hotkeys.BackendName(), "portal");
    hotkeys.SetTarget(&m_target);
    const uint32_t ctrlAltNum1 = MakeHotkey(kHotkeyCtrl | kHotkeyAlt, VkNumpad(1));
    ASSERT_TRUE(hotkeys.RegisterHotkey(7010, ctrlAltNum1));
    ASSERT_TRUE(hotkeys.RegisterHotkey(14000, MakeHotkey(kHotkeyCtrl | kHotkeyShift, VkFunction(2))));
    // The same hotkey twice is refused; a key without a trigger too.
    EXPECT_FALSE(hotkeys.RegisterHotkey(14001, ctrlAltNum1));
    test::CLogCapture log;
    EXPECT_FALSE(hotkeys.RegisterHotkey(14002, MakeHotkey(kHotkeyCtrl, 0xE2)));
    EXPECT_TRUE(log.Contains("no shortcut trigger"));

    // Both end up bound, the later bind carrying the whole set.
    ASSERT_TRUE(WaitForOutput("bind 7010 CTRL+ALT+KP_1\nbind 14000 CTRL+SHIFT+F2\nbound\n")) << Output();
    // Activations are sent only once the library side sees the session open and at least one bind
    // confirmed.
    ASSERT_TRUE(CRecordingTarget::WaitUntil([&] { return hotkeys.SessionOpen() && hotkeys.BindsConfirmed() >= 1; }));

    Activate("7010");
    ASSERT_TRUE(CRecordingTarget::WaitUntil([&] { return HotkeysWithId(7010) == 1; }));
    const auto message = m_target.Messages().back();
    // lParam carries the modifier flags in the low bits and the virtual key shifted left by 16.
    EXPECT_EQ(message.lParam, static_cast<intptr_t>((kHotkeyCtrl | kHotkeyAlt) | (VkNumpad(1) << 16)));
    // The activation is delivered on the Qt application's thread.
    EXPECT_TRUE(message.onUiThread);

    // After unregister the id is no longer delivered; signals keep their
    // order, so once 14000 is here 7010 would have been too.
    hotkeys.UnregisterHotkey(7010);
    Activate("7010");
    // An id never registered produces no message, which the total of two WM_HOTKEY messages below
    // confirms.
    Activate("unknown");
    Activate("14000");
    ASSERT_TRUE(CRecordingTarget::WaitUntil([&] { return HotkeysWithId(14000) == 1; }));
    EXPECT_EQ(HotkeysWithId(7010), 1u);
    EXPECT_EQ(m_target.Count(WM_HOTKEY), 2u);
}

TEST_F(PortalHotkeysTest, WithoutPortalTheBindFailsWithALogLine)
{
    test::CLogCapture log;
    CPortalHotkeys hotkeys(m_bus.Address());
    // Registering succeeds at first; the refusal comes later, asynchronously, as a log line.
    EXPECT_TRUE(hotkeys.RegisterHotkey(1, MakeHotkey(kHotkeyCtrl, 'A')));
    EXPECT_TRUE(CRecordingTarget::WaitUntil([&] { return log.Contains("the desktop portal refused"); }));
    EXPECT_FALSE(hotkeys.SessionOpen());
    CPortalHotkeys noBus("unix:path=/nonexistent/bus");
    // With a bus that cannot be reached, registration itself fails.
    EXPECT_FALSE(noBus.RegisterHotkey(1, MakeHotkey(kHotkeyCtrl, 'A')));
}

} // namespace
} // namespace vy
