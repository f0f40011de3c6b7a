#include "platform/GlobalHotkeys.h"

#include "tests/support/LogCapture.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace vy {
namespace {

TEST(GlobalHotkeys, OffscreenPlatformGetsTheNullBackend)
{
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    test::CLogCapture log;
    const auto hotkeys = CreateGlobalHotkeys();
    ASSERT_NE(hotkeys, nullptr);
    EXPECT_EQ(hotkeys->BackendName(), "none");
    EXPECT_TRUE(log.Contains("global hotkeys: none"));
    EXPECT_FALSE(hotkeys->RegisterHotkey(7010, MakeHotkey(kHotkeyCtrl | kHotkeyAlt, 0x61)));
    EXPECT_TRUE(log.Contains("\"offscreen\" platform has none"));
}

} // namespace
} // namespace vy
