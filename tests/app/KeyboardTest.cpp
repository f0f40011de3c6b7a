// The program driven from the keyboard alone, against an emulated card: the
// focus chain of every page, the knobs' and the equaliser graph's keys, and
// what a screen reader reads.
#include "app/effect/DlgSaveEffect.h"
#include "tests/app/EffectFixture.h"
#include "tests/support/qt/WhenShown.h"
#include "ui/controls/VyEQ.h"
#include "ui/controls/VyRotaryKnob.h"
#include "ui/toolkit/AccessibleFocusChain.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <set>
#include <vector>

namespace vy::test {
namespace {

class KeyboardTest : public CEffectFixture {
protected:
    // A key as the window system delivers it: to the window, then to the
    // control that has the focus.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* window = m_app.MainDlg()->windowHandle();
        ASSERT_NE(window, nullptr);
        QTest::keyClick(window, key, modifiers);
    }

    void ShowPage(int index)
    {
        auto* tabs = dynamic_cast<STabCtrl*>(m_app.Find("tab_main"));
        ASSERT_NE(tabs, nullptr);
        tabs->SetCurSel(index);
        m_app.MainDlg()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_app.MainDlg()));
    }

    // Every control Tab may stop on: shown, enabled, taking Tab focus.
    std::set<QWidget*> Focusable()
    {
        std::set<QWidget*> all;
        for (QWidget* w : m_app.MainDlg()->findChildren<QWidget*>())
            if (w->window() == m_app.MainDlg() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
                && !w->focusProxy())
                all.insert(w);
        return all;
    }

    // Tab from the first control until the focus comes back to it.
    std::vector<QWidget*> TabCycle(QWidget* first)
    {
        first->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> visited { first };
        for (int i = 0; i < 400; ++i) {
            Press(Qt::Key_Tab);
            QWidget* at = QApplication::focusWidget();
            if (!at || at == first)
                break;
            visited.push_back(at);
        }
        return visited;
    }

    static std::string Describe(QWidget* w)
    {
        auto* sw = qobject_cast<SWindow*>(w);
        if (!sw)
            return w->metaObject()->className();
        return sw->GetName() + "#" + std::to_string(sw->GetID());
    }

    // Tab onto `control` from the control before it.
    void TabOnto(QWidget* control)
    {
        const std::vector<QWidget*> chain = FocusChain(m_app.MainDlg());
        const auto at = std::find(chain.begin(), chain.end(), control);
        ASSERT_NE(at, chain.end()) << "not in the focus chain";
        (at == chain.begin() ? chain.back() : *(at - 1))->setFocus(Qt::TabFocusReason);
        Press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), control);
    }

    QAccessibleInterface* Reader(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
};

// Tab goes round every control of the page and the window's caption, each
// once, and comes back to where it started; Shift+Tab goes the other way.
TEST_F(KeyboardTest, TabVisitsEveryControlOfEachPageOnceAndComesBack)
{
    struct Case {
        int page;
        const char* mustVisit; // a control of that page the chain has to reach
    } cases[] = { { 0, "eq_curve" }, { 1, nullptr }, { 2, "btn_record" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ShowPage(c.page);
        QWidget* first = m_app.Find("chk_hotkey_switch");
        ASSERT_NE(first, nullptr);
        const std::set<QWidget*> focusable = Focusable();
        const std::vector<QWidget*> cycle = TabCycle(first);
        ASSERT_EQ(QApplication::focusWidget(), first) << "Tab never came back";
        std::set<QWidget*> seen;
        for (QWidget* w : cycle) {
            EXPECT_TRUE(seen.insert(w).second) << Describe(w) << " visited twice";
            EXPECT_TRUE(focusable.count(w)) << Describe(w) << " is not a control the user can see";
        }
        for (QWidget* w : focusable)
            EXPECT_TRUE(seen.count(w)) << Describe(w) << " is never reached with Tab";
        if (c.mustVisit) {
            EXPECT_TRUE(seen.count(m_app.Find(c.mustVisit))) << c.mustVisit;
        }
        // The way back: Shift+Tab visits the same controls in reverse.
        std::vector<QWidget*> back { first };
        for (size_t i = 1; i < cycle.size(); ++i) {
            Press(Qt::Key_Backtab, Qt::ShiftModifier);
            back.push_back(QApplication::focusWidget());
        }
        std::reverse(back.begin() + 1, back.end());
        EXPECT_EQ(back, cycle);
    }
}

// 保存音效 pressed with Space: Tab stays inside the dialog and goes round
// its controls, Esc closes it.
TEST_F(KeyboardTest, DialogOpenedWithSpaceGoesRoundItsControlsAndEscCloses)
{
    ShowPage(0);
    SWindow* button = m_app.Find("effect_save_as_btn");
    ASSERT_NE(button, nullptr);
    TabOnto(button);
    bool shown = false;
    bool stayed = true;
    std::set<QWidget*> seen;
    QPointer<CDlgSaveEffect> opened;
    WhenShown<CDlgSaveEffect>([&](CDlgSaveEffect* dialog) {
        shown = true;
        opened = dialog;
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog))
            return;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Tab);
            QWidget* at = QApplication::focusWidget();
            if (!at || at->window() != dialog)
                stayed = false;
            else
                seen.insert(at);
        }
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    });
    Press(Qt::Key_Space);
    ASSERT_TRUE(m_app.WaitFor([&] { return shown; }));
    EXPECT_TRUE(stayed) << "Tab left the dialog";
    EXPECT_GE(seen.size(), 2u) << "Tab reaches the dialog's controls";
    EXPECT_TRUE(m_app.WaitFor([&] { return !opened || !opened->isVisible(); })) << "Esc did not close the dialog";
}

// A knob reached with Tab: arrows one step, Page Up/Down ten, Home/End the
// ends; the card receives each value and a screen reader reads it.
TEST_F(KeyboardTest, KnobKeysReachTheCardAndAreRead)
{
    // 唱歌 opens the reverb.
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6001)));
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(0) != 0; }));
    auto* knob = dynamic_cast<VyRotaryKnob*>(m_app.FindById(8003));
    ASSERT_NE(knob, nullptr);
    ShowPage(0);
    knob->SetValue(30);
    TabOnto(knob);
    Shot("keyboard_focus_on_knob");

    QAccessibleInterface* reader = Reader(knob);
    ASSERT_NE(reader, nullptr);
    struct Case {
        Qt::Key key;
        int value;
    } cases[] = { { Qt::Key_Up, 31 }, { Qt::Key_PageUp, 41 }, { Qt::Key_Down, 40 }, { Qt::Key_PageDown, 30 },
        { Qt::Key_Home, 100 }, { Qt::Key_End, 0 }, { Qt::Key_Right, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ClearPackets();
        Press(c.key);
        EXPECT_EQ(knob->GetValue(), c.value);
        EXPECT_TRUE(m_app.WaitFor([&] { return Items().count(5) && Items()[5] == c.value; }));
        EXPECT_EQ(reader->text(QAccessible::Value), QString::number(c.value) + "%");
    }
    EXPECT_EQ(reader->role(), QAccessible::Dial);
    EXPECT_EQ(reader->text(QAccessible::Name), "混响音量");
    EXPECT_EQ(reader->text(QAccessible::Value), "1%");
    ASSERT_NE(reader->valueInterface(), nullptr);
    EXPECT_EQ(reader->valueInterface()->currentValue().toInt(), 1);
}

// The equaliser graph: Left/Right choose a band, Up/Down move it one dB,
// Page Up/Down ten; the card receives the band and the graph redraws.
TEST_F(KeyboardTest, EqualiserBandsAreChosenAndMovedFromTheKeyboard)
{
    auto* eq = dynamic_cast<VyEQ*>(m_app.Find("eq_curve"));
    ASSERT_NE(eq, nullptr);
    ShowPage(0);
    ASSERT_TRUE(m_app.WaitFor([&] { return eq->Data().BandCount() >= 4; }));
    TabOnto(eq);
    const int eqFirstParam = Workspace().EqFirstParam();

    QAccessibleInterface* reader = Reader(eq);
    ASSERT_NE(reader, nullptr);
    for (int i = 0; i < eq->Data().BandCount(); ++i)
        Press(Qt::Key_Left); // to the first band
    Press(Qt::Key_Home); // and to the top
    ASSERT_EQ(eq->KeyBand(), 0);
    for (Qt::Key key : { Qt::Key_Right, Qt::Key_End, Qt::Key_Right, Qt::Key_End, Qt::Key_Left, Qt::Key_Left })
        Press(key); // the next two bands to the bottom, back on the first
    ASSERT_EQ(eq->KeyBand(), 0);
    struct Case {
        Qt::Key key;
        int band;
        int gain;
    } cases[] = { { Qt::Key_Right, 1, -12 }, { Qt::Key_Right, 2, -12 }, { Qt::Key_Up, 2, -11 }, { Qt::Key_Up, 2, -10 },
        { Qt::Key_PageUp, 2, 0 }, { Qt::Key_PageUp, 2, 10 }, { Qt::Key_PageUp, 2, 12 }, { Qt::Key_PageDown, 2, 2 },
        { Qt::Key_Down, 2, 1 }, { Qt::Key_Left, 1, -12 }, { Qt::Key_Home, 1, 12 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ClearPackets();
        Press(c.key);
        EXPECT_EQ(eq->KeyBand(), c.band);
        EXPECT_EQ(eq->Data().Band(c.band).gain, c.gain);
        if (c.key != Qt::Key_Left && c.key != Qt::Key_Right) {
            EXPECT_TRUE(m_app.WaitFor([&] {
                auto items = Items();
                return items.count(eqFirstParam + c.band) && items[eqFirstParam + c.band] == c.gain + 12;
            }));
        }
        EXPECT_EQ(reader->text(QAccessible::Value), eq->BandText(c.band));
    }
    EXPECT_EQ(eq->Data().Band(0).gain, 12);
    Shot("keyboard_focus_on_eq");
    EXPECT_EQ(reader->role(), QAccessible::Slider);
    EXPECT_TRUE(reader->text(QAccessible::Value).endsWith(" +12 dB")) << reader->text(QAccessible::Value).toStdString();
    EXPECT_TRUE(reader->text(QAccessible::Value).contains("Hz")) << reader->text(QAccessible::Value).toStdString();
}

// Buttons, toggles and the level meter tell a screen reader their name,
// role and state.
TEST_F(KeyboardTest, ScreenReaderNamesRolesAndStatesOfTheControls)
{
    struct Case {
        const char* name;
        QAccessible::Role role;
        const char* readName;
    } cases[] = {
        { "chk_hotkey_switch", QAccessible::CheckBox, nullptr },
        { "btn_close", QAccessible::Button, nullptr },
        { "btn_record", QAccessible::CheckBox, "录音" }, // a toggle: on while recording
        { "channel_volume", QAccessible::ProgressBar, "录音电平" },
        { "eq_curve", QAccessible::Slider, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SWindow* w = m_app.Find(c.name);
        ASSERT_NE(w, nullptr);
        QAccessibleInterface* reader = Reader(w);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->role(), c.role);
        EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty());
        if (c.readName) {
            EXPECT_EQ(reader->text(QAccessible::Name), QString::fromUtf8(c.readName));
        }
    }
    SWindow* toggle = m_app.Find("chk_hotkey_switch");
    const bool was = toggle->IsChecked();
    EXPECT_EQ(Reader(toggle)->state().checked, was);
    toggle->SetCheck(!was);
    EXPECT_EQ(Reader(toggle)->state().checked, !was);
    toggle->SetCheck(was);
}

} // namespace
} // namespace vy::test
