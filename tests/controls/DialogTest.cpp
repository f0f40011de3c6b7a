/*
 * Tests the input-text check and the input dialog built on it, the mapping from Qt keys to hotkey
 * codes, the hotkey dialog, and the tip window's placement and lifetime. Dialog tests register
 * their steps with WhenShown and then call DoModal, so the steps run inside the modal loop and end
 * it by clicking OK or a cancel button. TipTest swaps in a fake loop through LoopForTest, so tip
 * timeouts fire only when Advance moves time forward.
 */
#include "base/HotkeyRegistrar.h"
#include "base/HotkeyText.h"
#include "tests/controls/ControlsFixture.h"
#include "tests/support/FakeUiLoop.h"
#include "tests/support/qt/WhenShown.h"
#include "ui/controls/HotKeyCtrl.h"
#include "ui/controls/InputDialogs.h"
#include "ui/controls/KeyMapping.h"
#include "ui/controls/TipWnd.h"
#include "ui/toolkit/Edit.h"
#include "ui/toolkit/Skin.h"

#include <QApplication>
#include <QTimer>

namespace vy::test {
namespace {

TEST(InputChecks, RefusalsAndTrimming)
{
    // Whitespace-only text counts as empty unless allowEmpty is set, and then no trimming happens
    // either, as " x " shows; maxLength -1 means no limit and counts characters, not bytes, so the
    // six-character text of 18 UTF-8 bytes passes a limit of 6 while the seven-character one is
    // refused.
    struct Case {
        const char* text;
        bool allowEmpty;
        int maxLength;
        const char* forbidden;
        std::optional<std::string> refusal;
        const char* result;
    } cases[] = {
        { "   ", false, -1, "", "输入文本不能为空！", "" },
        { "\t\r\n", false, -1, "", "输入文本不能为空！", "" },
        { "  空灵 \n", false, -1, "", std::nullopt, "空灵" },
        { "abcdefghijklmnopqrst", false, -1, "", std::nullopt, "abcdefghijklmnopqrst" },
        { "一二三四五六七", false, 6, "", "输入的字符个数大于6！", "" },
        { "一二三四五六", false, 6, "", std::nullopt, "一二三四五六" },
        { "a/b", false, -1, "\\/:*?", "不能包含字符“\\/:*?”", "" },
        { "", true, -1, "", std::nullopt, "" },
        { " x ", true, -1, "", std::nullopt, " x " },
    };
    for (const Case& c : cases) {
        // result starts as "unchanged" and is compared only when no refusal is expected.
        std::string result = "unchanged";
        auto refusal = CheckInputText(c.text, c.allowEmpty, c.maxLength, c.forbidden, result);
        EXPECT_EQ(refusal, c.refusal) << c.text;
        if (!c.refusal) {
            EXPECT_EQ(result, c.result) << c.text;
        }
    }
}

TEST_F(ControlsTest, InputDialogRefusesAndStaysOpenThenAccepts)
{
    SDlgInput dlg;
    dlg.m_maxLength = 6; // typing stops at 6; the check still guards
    dlg.m_forbidden = "\\/:*?";
    dlg.m_text = "旧名字";
    std::vector<std::string> steps;
    WhenShown<SDlgInput>([&](SDlgInput* d) {
        auto* input = d->FindChildByName2<SEdit>("txt_input");
        steps.push_back(d->FindChildByName("txt_title")->GetWindowText());
        steps.push_back(input->GetWindowText());
        // The first OK carries a forbidden slash, so the refusal is recorded, the dialog stays
        // open, the tip shows the same message and focus returns to the input box.
        input->SetWindowText("a/b");
        ClickAt(d->FindChildByName("btnOK"), QPoint(5, 5));
        steps.push_back(d->LastRefusal());
        steps.push_back(d->IsModalRunning() ? "open" : "closed");
        steps.push_back(CTipWnd::Current() ? CTipWnd::Current()->TipText() : "no tip");
        // The tip rises from the input box but leaves the dialog's title readable.
        if (CTipWnd* tip = CTipWnd::Current()) {
            SWindow* title = d->FindChildByName("txt_title");
            const QRect titleRect(title->mapToGlobal(QPoint(0, 0)), title->size());
            EXPECT_FALSE(tip->geometry().intersects(titleRect)) << tip->geometry().y() << " " << titleRect.bottom();
        }
        steps.push_back(d->focusWidget() == input->LineEdit() ? "focus" : "no focus");
        // The second OK passes, and the surrounding spaces are trimmed before m_text is set.
        input->SetWindowText(" 新名字 ");
        ClickAt(d->FindChildByName("btnOK"), QPoint(5, 5));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_text, "新名字");
    EXPECT_EQ(steps,
        (std::vector<std::string> {
            "修改音效名称", "旧名字", "不能包含字符“\\/:*?”", "open", "不能包含字符“\\/:*?”", "focus" }));
}

TEST_F(ControlsTest, InputDialogDefaultsLiftTheLayoutLimitAndCancel)
{
    SDlgInput dlg;
    // An empty title falls back to "Input", and the default length limit of -1 lets all 20 typed
    // letters through.
    dlg.m_title = "";
    std::string title;
    int limit = 0;
    WhenShown<SDlgInput>([&](SDlgInput* d) {
        title = d->FindChildByName("txt_title")->GetWindowText();
        auto* input = d->FindChildByName2<SEdit>("txt_input");
        limit = input->GetLimitText();
        QTest::keyClicks(input->LineEdit(), "abcdefghijklmnopqrst");
        ClickAt(d->FindChildByName("btnOK"), QPoint(5, 5));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(title, "Input");
    EXPECT_EQ(limit, -1);
    EXPECT_EQ(dlg.m_text, "abcdefghijklmnopqrst");

    // Both the cancel button and the close button end the modal loop with IDCANCEL.
    for (const char* button : { "btnCancel", "btn_close" }) {
        SDlgInput cancelled;
        std::string name = button;
        WhenShown<SDlgInput>([name](SDlgInput* d) { ClickAt(d->FindChildByName(name), QPoint(5, 5)); });
        EXPECT_EQ(cancelled.DoModal(), IDCANCEL) << button;
    }
}

TEST(KeyMapping, QtKeysToVirtualKeys)
{
    // The keypad modifier picks a separate code for the same Qt key, 0x61 for keypad 1 against
    // 0x31 and 0x6A for keypad asterisk against 0x38; shifted Colon shares Semicolon's code; a
    // modifier key alone and an unknown key give no code.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<uint32_t> vk;
    } cases[] = {
        { Qt::Key_A, Qt::NoModifier, 0x41 },
        { Qt::Key_Z, Qt::ShiftModifier, 0x5A },
        { Qt::Key_1, Qt::NoModifier, 0x31 },
        { Qt::Key_1, Qt::KeypadModifier, 0x61 },
        { Qt::Key_Asterisk, Qt::KeypadModifier, 0x6A },
        { Qt::Key_Asterisk, Qt::NoModifier, 0x38 },
        { Qt::Key_F5, Qt::NoModifier, 0x74 },
        { Qt::Key_F24, Qt::NoModifier, 0x87 },
        { Qt::Key_Space, Qt::NoModifier, 0x20 },
        { Qt::Key_PageUp, Qt::NoModifier, 0x21 },
        { Qt::Key_Semicolon, Qt::NoModifier, 0xBA },
        { Qt::Key_Colon, Qt::ShiftModifier, 0xBA },
        { Qt::Key_Control, Qt::ControlModifier, std::nullopt },
        { Qt::Key_unknown, Qt::NoModifier, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFromQt(c.key, c.modifiers), c.vk) << c.key;
    EXPECT_EQ(HotkeyModifiersFromQt(Qt::ControlModifier | Qt::AltModifier), kHotkeyCtrl | kHotkeyAlt);
    // The keypad flag is not a hotkey modifier; it only changes the key code above.
    EXPECT_EQ(HotkeyModifiersFromQt(Qt::ShiftModifier | Qt::KeypadModifier), kHotkeyShift);
}

TEST_F(ControlsTest, HotkeyDialogRecordsACombinationOrNothing)
{
    SInputHotKeyDlg dlg("LAYOUT:XML_HOTKEYDLG", MakeHotkey(kHotkeyShift, 0x74), "");
    std::string initial;
    WhenShown<SInputHotKeyDlg>([&](SInputHotKeyDlg* d) {
        auto* control = d->FindChildByName2<SHotKeyCtrl>("txt_hotkey_input");
        initial = control->HotKeyText();
        QTest::keyClick(control, Qt::Key_Control, Qt::ControlModifier); // a modifier alone records nothing
        // Keypad 1 with Ctrl and Alt is recorded as Ctrl|Alt with key 0x61, shown as "Ctrl+Alt+Num
        // 1".
        QTest::keyClick(control, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
        ClickAt(d->FindChildByName("btnOK"), QPoint(5, 5));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(initial, "Shift+F5");
    EXPECT_EQ(dlg.Hotkey(), MakeHotkey(kHotkeyCtrl | kHotkeyAlt, 0x61));
    EXPECT_EQ(dlg.HotkeyText(), "Ctrl+Alt+Num 1");

    // Starting from 0 with nothing pressed, OK returns an empty hotkey and empty text.
    SInputHotKeyDlg empty("LAYOUT:XML_HOTKEYDLG", 0, "设置热键");
    WhenShown<SInputHotKeyDlg>([](SInputHotKeyDlg* d) { ClickAt(d->FindChildByName("btnOK"), QPoint(5, 5)); });
    EXPECT_EQ(empty.DoModal(), IDOK);
    EXPECT_EQ(empty.Hotkey(), 0u);
    EXPECT_EQ(empty.HotkeyText(), "");

    SInputHotKeyDlg cleared("LAYOUT:XML_HOTKEYDLG", MakeHotkey(kHotkeyCtrl, 0x41), "");
    WhenShown<SInputHotKeyDlg>([](SInputHotKeyDlg* d) {
        // Backspace clears the control, yet cancelling leaves the dialog's hotkey at its starting
        // value.
        QTest::keyClick(d->FindChildByName("txt_hotkey_input"), Qt::Key_Backspace);
        ClickAt(d->FindChildByName("btnCancel"), QPoint(5, 5));
    });
    EXPECT_EQ(cleared.DoModal(), IDCANCEL);
    EXPECT_EQ(cleared.Hotkey(), MakeHotkey(kHotkeyCtrl, 0x41)); // cancel keeps the old value
}

TEST(TipPlacement, ModesPlaceTheWindowAroundTheAnchor)
{
    QPoint anchor(500, 300);
    QSize size(200, 60);
    QPoint current(1, 2);
    // For an anchor at (500,300) and a 200x60 tip, mode 1 puts the tip above the anchor (y
    // 300-60=240), mode 2 left of it (x 500-200=300), mode 3 both, mode 4 centres it horizontally
    // (x 500-100=400), and an unknown mode such as 9 keeps the current position.
    struct Case {
        int mode;
        QPoint expected;
    } cases[] = { { 0, { 500, 300 } }, { 1, { 500, 240 } }, { 2, { 300, 300 } }, { 3, { 300, 240 } },
        { 4, { 400, 300 } }, { 9, { 1, 2 } } };
    for (const Case& c : cases)
        EXPECT_EQ(TipPlacement(anchor, size, c.mode, current), c.expected) << c.mode;
}

TEST(TipPlacement, KeepsClearOfDialogCaptions)
{
    const QRect caption(100, 100, 300, 40); // a dialog's title row
    const QRect lower(100, 200, 300, 40); // another dialog's, further down
    // The tip (150,90,200,70) spans y 90 to 160 and overlaps the caption's rows 100 to 140 within
    // its x range 100 to 400, so it moves down to the caption's bottom at 140; at x 410 it is past
    // the caption's right edge and stays put; once at 140 it overlaps the lower caption (y 200 to
    // 240) and moves to 240, even though that caption is listed first.
    struct Case {
        const char* what;
        QRect tip;
        std::vector<QRect> captions;
        QPoint expected;
    } cases[] = {
        { "no dialog", { 150, 90, 200, 70 }, {}, { 150, 90 } },
        { "over the caption", { 150, 90, 200, 70 }, { caption }, { 150, 140 } },
        { "below the caption", { 150, 140, 200, 70 }, { caption }, { 150, 140 } },
        { "beside the caption", { 410, 90, 200, 70 }, { caption }, { 410, 90 } },
        { "pushed onto a second caption", { 150, 90, 200, 70 }, { lower, caption }, { 150, 240 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TipClearOfCaptions(c.tip, c.captions), c.expected) << c.what;
}

// Tips on the deterministic loop: time moves only when the test says so.
class TipTest : public ControlsTest {
protected:
    IUiLoop* LoopForTest() override
    {
        // The fake loop adopts the test thread before the app is built on it.
        m_loop.AdoptCurrentThread();
        return &m_loop;
    }
    void TearDown() override
    {
        // The tip is destroyed and its deferred delete delivered before the base tear-down removes
        // the app.
        if (CTipWnd* tip = CTipWnd::Current())
            tip->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ControlsTest::TearDown();
    }
    CFakeUiLoop m_loop;
};

TEST_F(TipTest, TwoTipsInARowTheSecondReplacesTheFirstForItsOwnTime)
{
    SHostWnd* wnd = Build(R"(<SOUI width="400" height="300"><root/></SOUI>)");
    ASSERT_EQ(ShowTipOnWindow("操作成功！", wnd, false, 2000), 1);
    CTipWnd* first = CTipWnd::Current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->TipText(), "操作成功！");
    EXPECT_FALSE(first->IconShown());
    EXPECT_TRUE(first->isVisible());
    // ShowTipOnWindow uses mode 4, which centres the tip horizontally on its anchor.
    EXPECT_EQ(first->Mode(), 4);

    m_loop.Advance(1500);
    // At 1500 ms the second tip reuses the window and restarts the timer, so it now runs to 1500 +
    // 2000 = 3500 ms.
    ASSERT_EQ(ShowTipOnWindow("使用音效失败！", wnd, true, 2000), 1);
    EXPECT_EQ(CTipWnd::Current(), first); // the same window, replaced at once
    EXPECT_EQ(first->TipText(), "使用音效失败！");
    EXPECT_TRUE(first->IconShown());

    m_loop.Advance(1999);
    ASSERT_EQ(CTipWnd::Current(), first); // the first tip's time has passed, the second's not
    EXPECT_TRUE(first->isVisible());
    // Reaching 3500 ms closes the tip; the window itself goes with the posted deferred deletes.
    m_loop.Advance(1);
    EXPECT_EQ(CTipWnd::Current(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A later tip makes a new window.
    ASSERT_EQ(ShowTip("已发送到设备！", 100, 100, 0, 2000, false), 1);
    ASSERT_NE(CTipWnd::Current(), nullptr);
    // Mode 0 places the window at its anchor.
    EXPECT_EQ(CTipWnd::Current()->pos(), CTipWnd::Current()->Anchor());
}

TEST_F(TipTest, EmptyTextOrNoWindowShowsNothingAndLeavesTheVisibleTip)
{
    SHostWnd* wnd = Build(R"(<SOUI width="400" height="300"><root/></SOUI>)");
    EXPECT_EQ(ShowTipOnWindow("", wnd, false, 2000), 0);
    EXPECT_EQ(CTipWnd::Current(), nullptr);
    ASSERT_EQ(ShowTipOnWindow("保存成功！", wnd, false, 2000), 1);
    // Empty text or a null window returns 0 and leaves the visible tip and its text as they were.
    EXPECT_EQ(ShowTipOnWindow("", wnd, true, 2000), 0);
    EXPECT_EQ(ShowTipOnWindow("x", nullptr, true, 2000), 0);
    ASSERT_NE(CTipWnd::Current(), nullptr);
    EXPECT_EQ(CTipWnd::Current()->TipText(), "保存成功！");
    // Centred horizontally on the window.
    QPoint centre = wnd->mapToGlobal(QPoint(200, 150));
    EXPECT_EQ(CTipWnd::Current()->Anchor().x(), centre.x());
    // QRect::center rounds down on an even width: a 200-wide tip anchored at x 500 spans 400 to
    // 599 and has centre 499, hence the one-pixel allowance.
    EXPECT_EQ(CTipWnd::Current()->geometry().center().x(), centre.x() - (CTipWnd::Current()->width() % 2 == 0 ? 1 : 0));
}

TEST_F(ControlsTest, RegistrationFollowsTheStartUpOrder)
{
    std::vector<std::string> expected = { "vyprogress", "vyslider", "vycheckbtn", "vyradiobtn", "moveThumb",
        "vyeqcurve", "vyeqgrid", "vyeq", "edit2", "gifplayer", "gif", "vscrollbar", "vyslider3", "vyvumeter",
        "vyvugroup", "vyrotaryknob", "vycombobtn", "vyprogressex", "vyprogressex1", "imageMask" };
    // Only the first 20 registrations must match in order; the size check allows more after them.
    const auto& order = m_app->RegistrationOrder();
    ASSERT_GE(order.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + static_cast<long>(expected.size())), expected);
    // The upper-case name finds the "moveThumb" registration, and "gif" also creates a skin.
    EXPECT_TRUE(m_app->HasWidget("MOVETHUMB"));
    EXPECT_NE(m_app->CreateSkin("gif"), nullptr);
}

} // namespace
} // namespace vy::test
