#include "tests/toolkit/ToolkitFixture.h"
#include "ui/toolkit/Button.h"

#include <QApplication>
#include <QImage>

namespace vy::test {
namespace {

bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 48 && std::abs(a.green() - b.green()) < 48
        && std::abs(a.blue() - b.blue()) < 48;
}

// Buttons are reached with Tab in the layout's order, show where the keyboard
// is, and Space presses them; a click takes no focus and leaves no ring.
TEST_F(ToolkitTest, TabReachesTheButtonsInOrderShowsARingAndSpacePressesThem)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    SWindow* outer = wnd->FindChildByName("outer");
    SWindow* first = outer->CreateChildrenFromText(R"(<button name="tab_a" id="15101" text="A" pos="0,0,@60,@24"/>)");
    SWindow* second = outer->CreateChildrenFromText(R"(<button name="tab_b" id="15102" text="B" pos="70,0,@60,@24"/>)");
    ASSERT_TRUE(first && second);
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd));
    const QColor accent = CUiApp::Instance().ResolveColor("@color/accent").value_or(QColor(0x64, 0xE7, 0xDD));
    const QColor face = second->grab().toImage().pixel(1, second->height() / 2);
    ASSERT_FALSE(Near(face, accent)) << "the button's face is already the accent: the ring cannot be seen";

    Click(second);
    EXPECT_FALSE(second->hasFocus()) << "a click takes no focus";

    auto tab = [&] {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at ? at : wnd, Qt::Key_Tab);
    };
    for (int i = 0; i < 40 && !first->hasFocus(); ++i)
        tab();
    ASSERT_TRUE(first->hasFocus()) << "Tab never reached the button";
    tab();
    ASSERT_TRUE(second->hasFocus()) << "Tab follows the layout's order";
    EXPECT_TRUE(Near(second->grab().toImage().pixel(1, second->height() / 2), accent)) << "no focus ring";
    GrabToPng(second, "focus-ring-button.png");

    int commands = 0;
    second->SubscribeEvent("on_command", [&](CUiEvent&) {
        ++commands;
        return true;
    });
    QTest::keyClick(second, Qt::Key_Space);
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(commands, 2);
}

} // namespace
} // namespace vy::test
