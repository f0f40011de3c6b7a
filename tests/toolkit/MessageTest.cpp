/*
 * Tests the toolkit's message plumbing by opening host windows from the XML_DLG layout and
 * watching what reaches them: timers by id, messages posted from a worker thread through the
 * application's filters and a window's handlers, close and destroy order, modal dialog results,
 * message boxes, popup menus and the bare Qt UI loop. CRecordingWnd and CCountingWnd override the
 * toolkit's hooks to log traffic before handing it on to SHostWnd, and the tests assert on those
 * logs. Timing checks wait with QTest::qWaitFor, whose 5 s ceiling only delays a slow run. Dialogs
 * and menus that block are driven by callbacks queued before the blocking call, through WhenShown
 * or a single-shot timer.
 */
#include "tests/support/qt/WhenShown.h"
#include "tests/toolkit/ToolkitFixture.h"
#include "ui/toolkit/HostDialog.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/QtUiLoop.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QTimer>

#include <atomic>
#include <map>
#include <thread>

namespace vy::test {
namespace {

// A window that records its timers, commands and other messages.
class CRecordingWnd : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    // Timer ids in firing order, one entry per tick, so repeated ids are expected and are counted
    // with Count.
    std::vector<uint32_t> timers;
    std::vector<int> commands;
    // Each message HandleMessage saw, as message and wParam; lParam is not kept, so tests can
    // match only on those two.
    std::vector<std::pair<uint32_t, uintptr_t>> messages;

protected:
    void OnTimer(uint32_t id) override { timers.push_back(id); }
    void OnCommand(int id) override { commands.push_back(id); }
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        // Logged before the base class runs, so WM_DESTROY is still recorded, as the close test
        // relies on.
        messages.emplace_back(msg, wParam);
        return SHostWnd::HandleMessage(msg, wParam, lParam);
    }
};

// Number of entries equal to x; ticks accumulate, so the tests compare counts rather than
// positions.
int Count(const std::vector<uint32_t>& v, uint32_t x)
{
    return static_cast<int>(std::count(v.begin(), v.end(), x));
}

TEST_F(ToolkitTest, TimersByIdFireAndStop)
{
    auto* wnd = Open<CRecordingWnd>("LAYOUT:XML_DLG");
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(wnd->SetTimer(100, 10));
    ASSERT_TRUE(wnd->SetTimer(105, 15));
    // Waits for at least 3 ticks of the 10 ms timer and 2 of the 15 ms timer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count(wnd->timers, 100) >= 3 && Count(wnd->timers, 105) >= 2; }, 5000));
    EXPECT_TRUE(wnd->KillTimer(100));
    // A second kill of the same id reports false, showing the first kill removed it.
    EXPECT_FALSE(wnd->KillTimer(100));
    EXPECT_FALSE(wnd->HasTimer(100));
    // Counts taken after the kill; waiting for three more ticks of 105 gives timer 100 time to
    // fire if it were still running.
    int before = Count(wnd->timers, 100);
    int before105 = Count(wnd->timers, 105);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count(wnd->timers, 105) >= before105 + 3; }, 5000));
    EXPECT_EQ(Count(wnd->timers, 100), before);
    // Re-setting a timer restarts it rather than adding a second one.
    wnd->SetTimer(105, 15);
    wnd->SetTimer(105, 15);
    // One successful KillTimer followed by HasTimer being false shows that only one timer 105 was
    // registered after the two sets.
    EXPECT_TRUE(wnd->KillTimer(105));
    EXPECT_FALSE(wnd->HasTimer(105));
}

// Consumes hotkeys and counts what it saw.
class CHotkeyFilter : public IMessageFilter {
public:
    // Returning true consumes WM_HOTKEY, so the window's HandleMessage never logs it; every other
    // message returns false and goes on.
    bool PreTranslateMessage(SHostWnd*, uint32_t msg, uintptr_t wParam, intptr_t) override
    {
        if (msg != WM_HOTKEY)
            return false;
        hotkeys.push_back(static_cast<int>(wParam));
        return true;
    }
    std::vector<int> hotkeys;
};

class CNoticeHandler : public IHostMessageHandler {
public:
    // Claims only WMU_APP_NOTIFY with wParam 2, counts it and sets result to 77, which SendMessage
    // hands back to its caller.
    bool OnHostMessage(SHostWnd*, uint32_t msg, uintptr_t wParam, intptr_t, intptr_t& result) override
    {
        if (msg != WMU_APP_NOTIFY || wParam != 2)
            return false;
        ++heartbeatLost;
        result = 77;
        return true;
    }
    int heartbeatLost = 0;
};

TEST_F(ToolkitTest, PostedMessagesFromOtherThreadsPassFiltersAndHandlers)
{
    auto* wnd = Open<CRecordingWnd>("LAYOUT:XML_DLG");
    ASSERT_NE(wnd, nullptr);
    CHotkeyFilter filter;
    CNoticeHandler handler;
    m_app->AddMessageFilter(&filter);
    wnd->AddMessageHandler(&handler);
    // All 52 posts come from a worker thread, and the test thread blocks in join, so every post is
    // made before the test thread can deliver any of them.
    std::thread worker([wnd] {
        for (int i = 0; i < 50; ++i)
            wnd->PostMessage(WMU_APP_NOTIFY, 7, i);
        wnd->PostMessage(WM_HOTKEY, 7010, 0);
        wnd->PostMessage(WMU_APP_NOTIFY, 2, 0);
    });
    worker.join();
    // The heartbeat notice is posted last, so the checks below take its arrival as a sign that the
    // earlier 51 posts have been delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler.heartbeatLost == 1; }, 5000));
    EXPECT_EQ(filter.hotkeys, std::vector<int> { 7010 });
    int notices = 0;
    for (const auto& [msg, w] : wnd->messages) {
        EXPECT_NE(msg, WM_HOTKEY); // consumed by the filter
        // The 50 notices with wParam 7 are not claimed by the handler, so each one is expected to
        // reach HandleMessage.
        notices += msg == WMU_APP_NOTIFY && w == 7;
    }
    EXPECT_EQ(notices, 50);
    // Sent rather than posted, so the handler's result comes back directly as the return value.
    EXPECT_EQ(wnd->SendMessage(WMU_APP_NOTIFY, 2, 0), 77);
    m_app->RemoveMessageFilter(&filter);
    wnd->RemoveMessageHandler(&handler);
    // With the filter and handler removed, a sent hotkey now reaches HandleMessage and is the last
    // message logged.
    wnd->SendMessage(WM_HOTKEY, 1, 0);
    EXPECT_EQ(wnd->messages.back().first, WM_HOTKEY);
}

// Counts its messages in a counter that outlives it.
class CCountingWnd : public SHostWnd {
public:
    // counter points to an int owned by the test, so the count can still be read after the window
    // is destroyed.
    CCountingWnd(const std::string& layout, int* counter)
        : SHostWnd(layout)
        , m_counter(counter)
    {
    }

protected:
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        ++*m_counter;
        return SHostWnd::HandleMessage(msg, wParam, lParam);
    }

private:
    int* m_counter;
};

TEST_F(ToolkitTest, MessagesToADestroyedWindowAreDropped)
{
    int received = 0;
    auto wnd = std::make_unique<CCountingWnd>("LAYOUT:XML_DLG", &received);
    ASSERT_TRUE(wnd->Create());
    wnd->PostMessage(WMU_APP_NOTIFY, 5, 0);
    wnd->SetTimer(100, 1);
    // The window is destroyed with a posted message and a 1 ms timer pending; the 20 ms wait gives
    // both a chance to arrive, and received staying 0 shows that neither reached HandleMessage.
    wnd.reset();
    QTest::qWait(20);
    EXPECT_EQ(received, 0);
}

TEST_F(ToolkitTest, CloseRequestBecomesWmCloseAndDestroys)
{
    auto* wnd = Open<CRecordingWnd>("LAYOUT:XML_DLG");
    ASSERT_NE(wnd, nullptr);
    wnd->close();
    ASSERT_GE(wnd->messages.size(), 2u);
    // close() is the Qt-level request; it shows up in the log as WM_CLOSE and then WM_DESTROY, the
    // last two messages.
    EXPECT_EQ(wnd->messages[wnd->messages.size() - 2].first, WM_CLOSE);
    EXPECT_EQ(wnd->messages.back().first, WM_DESTROY);
    EXPECT_TRUE(wnd->IsDestroyed());
    EXPECT_FALSE(wnd->isVisible());
}

TEST_F(ToolkitTest, ModalDialogEndsWithTheButtonsCode)
{
    struct Case {
        const char* button;
        int expected;
    } cases[] = { { "btnOK", IDOK }, { "btnCancel", IDCANCEL } };
    // Each case builds a fresh dialog; WhenShown is registered before DoModal blocks, and DoModal
    // returns the code of the clicked button.
    for (const Case& c : cases) {
        SHostDialog dlg("LAYOUT:XML_DLG");
        std::string button = c.button;
        // The callback runs once the dialog is shown, while DoModal is still blocking.
        WhenShown<SHostDialog>([button](SHostDialog* d) { Click(d->FindChildByName(button)); });
        EXPECT_EQ(dlg.DoModal(), c.expected) << c.button;
    }
    SHostDialog closed("LAYOUT:XML_DLG");
    WhenShown<SHostDialog>([](SHostDialog* d) { d->close(); });
    // Closing the window without pressing a button counts as IDCANCEL.
    EXPECT_EQ(closed.DoModal(), IDCANCEL);
    SHostDialog missing("LAYOUT:XML_NOT_THERE");
    // A layout that cannot be loaded makes DoModal return -1, so no WhenShown callback is queued
    // for it.
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(ToolkitTest, MessageBoxShowsTextAndTitleAndAnswers)
{
    // Message boxes are built from this template; the cases depend on its children msgtitle,
    // msgtext and the btn_ names.
    ASSERT_TRUE(m_app->SetMessageBoxTemplate("LAYOUT:XML_MSGBOX"));
    struct Case {
        unsigned type;
        const char* caption;
        int click;
        int expected;
        std::vector<int> shown;
        std::vector<int> hidden;
    } cases[] = {
        { MB_OK, "提示", IDOK, IDOK, { IDOK }, { IDYES, IDNO, IDCANCEL } },
        { MB_YESNO | MB_ICONQUESTION, "提示", IDNO, IDNO, { IDYES, IDNO }, { IDOK, IDCANCEL } },
        { MB_OKCANCEL | MB_ICONERROR, "错误", IDOK, IDOK, { IDOK, IDCANCEL }, { IDYES } },
        { MB_OKCANCEL, "错误", IDCANCEL, IDCANCEL, { IDOK, IDCANCEL }, { IDYES } },
        { MB_YESNOCANCEL, "提示", IDCANCEL, IDCANCEL, { IDYES, IDNO, IDCANCEL }, { IDOK } },
    };
    // For each case, the title, the text and the visibility of the four role buttons are captured
    // inside the shown box, then the button for c.click is pressed so that SMessageBox returns.
    for (const Case& c : cases) {
        std::string title, text;
        std::vector<int> shown, hidden;
        WhenShown<SMessageBoxImpl>([&](SMessageBoxImpl* box) {
            title = box->FindChildByName("msgtitle")->GetWindowText();
            text = box->FindChildByName("msgtext")->GetWindowText();
            // The buttons by role: the caption's close button carries
            // IDCANCEL too and is found first by id.
            const std::map<int, const char*> names
                = { { IDOK, "btn_ok" }, { IDYES, "btn_yes" }, { IDNO, "btn_no" }, { IDCANCEL, "btn_cancel" } };
            // A button missing from the template counts as hidden, and so does one that is present
            // but not visible itself.
            for (const auto& [id, name] : names) {
                SWindow* b = box->FindChildByName(name);
                (b && b->IsVisibleSelf() ? shown : hidden).push_back(id);
            }
            // names.at throws for a click id outside the four roles; every case uses one of them.
            Click(box->FindChildByName(names.at(c.click)));
        });
        int answer = SMessageBox(nullptr, "当前音效参数已改变，是否保存？", c.caption, c.type);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(title, c.caption);
        EXPECT_EQ(text, "当前音效参数已改变，是否保存？");
        // Only the listed ids are checked, so a case can leave a button unchecked; for example,
        // the MB_OKCANCEL cases say nothing about IDNO.
        for (int id : c.shown)
            EXPECT_NE(std::find(shown.begin(), shown.end(), id), shown.end()) << id;
        for (int id : c.hidden)
            EXPECT_NE(std::find(hidden.begin(), hidden.end(), id), hidden.end()) << id;
    }
}

TEST_F(ToolkitTest, MessageBoxTextIsMeasuredAtItsRealWidth)
{
    ASSERT_TRUE(m_app->SetMessageBoxTemplate("LAYOUT:XML_MSGBOX"));
    const std::string text = "声卡固件需要更新才能使用云音效。更新过程中请不要拔出声卡，也不要关闭程序，"
                             "否则声卡可能无法再次启动。更新大约需要两分钟，完成后声卡会自动重新连接。";
    QRect textRect, boxRect;
    int needed = 0;
    WhenShown<SMessageBoxImpl>([&](SMessageBoxImpl* box) {
        SWindow* shown = box->FindChildByName("msgtext");
        textRect = QRect(shown->mapTo(box, QPoint(0, 0)), shown->size());
        boxRect = box->rect();
        // needed is the height Qt wraps the text to at the label's real width, measured in a box
        // 100000 pixels tall so that the height never limits it.
        needed = QFontMetrics(shown->font())
                     .boundingRect(QRect(0, 0, shown->width(), 100000), Qt::TextWordWrap, ToQString(text))
                     .height();
        // Saves a screenshot for inspection by eye; no assertion reads it.
        GrabToPng(box, "message-box-long-text.png");
        Click(box->FindChildByName("btn_ok"));
    });
    EXPECT_EQ(SMessageBox(nullptr, text, "提示", MB_OK), IDOK);
    EXPECT_LT(textRect.width(), 400); // narrower than the old measuring width, so more lines
    EXPECT_GE(textRect.height(), needed); // every wrapped line fits
    // The label must lie wholly inside the box, so the extra wrapped lines cannot spill out of the
    // dialog.
    EXPECT_TRUE(boxRect.contains(textRect));
}

TEST_F(ToolkitTest, MenuItemsAreTranslatedCheckedAndBecomeCommands)
{
    auto* owner = Open<CRecordingWnd>("LAYOUT:XML_DLG");
    ASSERT_NE(owner, nullptr);
    SMenu menu;
    ASSERT_TRUE(menu.LoadMenu("SMENU:menu_test"));
    EXPECT_EQ(menu.ItemText(7), "显示窗口");
    EXPECT_EQ(menu.ItemText(10), "退出");
    EXPECT_EQ(menu.ItemText(20), "中文"); // in a sub-menu
    EXPECT_TRUE(menu.IsItemChecked(8));
    // CheckMenuItem returns true for an existing id, here unchecking 8; an unknown id such as 99
    // returns false.
    EXPECT_TRUE(menu.CheckMenuItem(8, false));
    EXPECT_FALSE(menu.IsItemChecked(8));
    EXPECT_FALSE(menu.CheckMenuItem(99, true));

    struct Case {
        int pick;
        unsigned flags;
        int expectedCommands;
    } cases[] = { { 10, 0, 1 }, { 7, TPM_RETURNCMD, 0 } };
    for (const Case& c : cases) {
        owner->commands.clear();
        // Fires while TrackPopupMenu is blocking with the popup open; it makes the action whose
        // data equals the wanted id active and presses Return.
        QTimer::singleShot(20, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            auto* qmenu = qobject_cast<QMenu*>(popup);
            for (QAction* a : qmenu->actions())
                if (a->data().toInt() == c.pick)
                    qmenu->setActiveAction(a);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        // The picked id is returned in both cases; with flags 0 it is also delivered to owner as
        // one command, while with TPM_RETURNCMD it is only returned.
        EXPECT_EQ(menu.TrackPopupMenu(c.flags, 100, 100, owner), c.pick);
        EXPECT_EQ(static_cast<int>(owner->commands.size()), c.expectedCommands);
        if (c.expectedCommands) {
            EXPECT_EQ(owner->commands[0], c.pick);
        }
    }
    // Dismissed: no command.
    QTimer::singleShot(20, [] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape); });
    owner->commands.clear();
    EXPECT_EQ(menu.TrackPopupMenu(0, 10, 10, owner), 0);
    EXPECT_TRUE(owner->commands.empty());
    SMenu missing;
    EXPECT_FALSE(missing.LoadMenu("SMENU:no_menu"));
    // A menu that failed to load returns 0 straight away; no timer is queued to dismiss a popup
    // here.
    EXPECT_EQ(missing.TrackPopupMenu(0, 0, 0, owner), 0);
}

// Runs CQtUiLoop without the fixture; the thread that constructs it counts as the loop thread.
TEST(QtUiLoop, PostsRunInOrderFromAnyThreadAndTimersStop)
{
    CQtUiLoop loop;
    EXPECT_TRUE(loop.IsLoopThread());
    std::vector<int> order;
    std::atomic<bool> offThread { true };
    std::thread worker([&] {
        // offThread starts true, so a worker that never assigned it would fail the check below.
        offThread = loop.IsLoopThread();
        for (int i = 0; i < 100; ++i)
            loop.Post([&order, i] { order.push_back(i); });
    });
    worker.join();
    EXPECT_FALSE(offThread.load());
    // One worker posts 0 to 99 in sequence, so the run order must match exactly.
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 100; }, 5000));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(order[static_cast<size_t>(i)], i);

    int ticks = 0;
    IUiLoop::TimerHandle handle = 0;
    // The lambda captures handle by reference, so it sees the value assigned from StartTimer's
    // return when it stops itself.
    handle = loop.StartTimer(5, [&] {
        if (++ticks == 3)
            loop.StopTimer(handle); // stopping from inside its own tick
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 3; }, 5000));
    // An extra 30 ms, six periods, would let further ticks through if the timer were still running
    // after the stop.
    QTest::qWait(30);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(loop.TimerCount(), 0u);
    int64_t t0 = loop.NowMs();
    QTest::qWait(15);
    // NowMs is checked against a 15 ms wait with 5 ms of slack for timer granularity.
    EXPECT_GE(loop.NowMs(), t0 + 10);
}

} // namespace
} // namespace vy::test
