#include "tests/toolkit/ToolkitFixture.h"
#include "ui/toolkit/AccessibleFocusChain.h"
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

// The layout name of a control in the chain (a combo box's or an edit's
// inner widget counts as its control).
std::string ChainName(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* sw = qobject_cast<SWindow*>(w))
            return sw->GetName();
    return "?";
}

// Tab goes round the window in reading order whatever order the layout made
// the controls in, takes in controls added later, skips hidden and disabled
// ones, and Shift+Tab goes back.
TEST_F(ToolkitTest, TabGoesRoundTheWindowInReadingOrder)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    SWindow* outer = wnd->FindChildByName("outer");
    // Made right to left and bottom first: the order of making is not the order of reading.
    outer->CreateChildrenFromText(R"(<button name="row_right" text="R" pos="480,60,@60,@24"/>)");
    outer->CreateChildrenFromText(R"(<button name="row_left" text="L" pos="400,60,@60,@24"/>)");
    outer->CreateChildrenFromText(R"(<button name="top_right" text="T" pos="480,0,@60,@24"/>)");
    outer->CreateChildrenFromText(R"(<button name="hidden" text="H" pos="400,0,@60,@24" visible="0"/>)");
    outer->CreateChildrenFromText(R"(<button name="disabled" text="D" pos="400,30,@60,@24"/>)")->EnableWindow(false);
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd));

    const std::vector<std::string> expected = { "btn_deep", "btn_named", "chk_one", "top_right", "row_left",
        "row_right", "slider_volume", "combo_type", "edit_name" };
    std::vector<std::string> chain;
    for (QWidget* w : FocusChain(wnd))
        chain.push_back(ChainName(w));
    ASSERT_EQ(chain, expected);

    // The keys follow the chain, round and back.
    QWidget* first = FocusChain(wnd).front();
    first->setFocus(Qt::TabFocusReason);
    for (size_t i = 1; i <= expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(ChainName(QApplication::focusWidget()), expected[i % expected.size()]) << i;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(ChainName(QApplication::focusWidget()), expected.back());
}

} // namespace
} // namespace vy::test
