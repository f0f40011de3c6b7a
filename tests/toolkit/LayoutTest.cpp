/*
 * Widget tests on the toolkit fixture's test layout. A loaded window's controls are found by name
 * and id within a depth limit, and class tests accept their own and base class names. Attributes
 * come from element defaults, style classes and translations. Controls raise UI events that travel
 * through the host's handler chain. CRecordingHandler joins that chain, records every event it
 * sees and handles the ones its predicate picks, so a test can see how far an event went. Further
 * tests bound huge paddings and read decimal attributes under a comma locale.
 */
#include "tests/support/CommaDecimalLocale.h"
#include "tests/toolkit/ToolkitFixture.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ComboBox.h"
#include "ui/toolkit/Edit.h"
#include "ui/toolkit/SliderBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>

namespace vy::test {
namespace {

// A page in the host's chain that records what it saw and handles the
// events its predicate picks.
class CRecordingHandler : public IUiEventHandler {
public:
    // The predicate decides what OnUiEvent returns; true stops the event at this handler.
    explicit CRecordingHandler(std::function<bool(const CUiEvent&)> handles)
        : m_handles(std::move(handles))
    {
    }
    bool OnUiEvent(CUiEvent& event) override
    {
        // Each event is recorded before the predicate runs, so events passed on are seen as well
        // as handled ones.
        seen.push_back({ event.Id(), event.Name(), event.IdFrom(), event.NameFrom() });
        return m_handles(event);
    }
    // The event's id and name, and the id and name of the control it came from.
    struct Seen {
        uint32_t id;
        std::string name;
        int idFrom;
        std::string nameFrom;
    };
    std::vector<Seen> seen;

private:
    std::function<bool(const CUiEvent&)> m_handles;
};

TEST_F(ToolkitTest, LayoutLoadsAndControlsAreFoundByNameAndIdAtAnyDepth)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->size(), QSize(600, 400));
    EXPECT_EQ(wnd->windowTitle().toStdString(), "测试窗口");

    SWindow* deep = wnd->FindChildByName("btn_deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->GetID(), 1001); // "ID" and "NAME" in upper case
    EXPECT_EQ(wnd->FindChildByID(1001), deep);
    EXPECT_EQ(wnd->FindChildByID(4242), wnd->FindChildByName("btn_named")); // id from the named-id table
    EXPECT_EQ(wnd->FindChildByName("btn_named")->GetWindowText(), "Named"); // "Text"
    // The depth argument limits the search: btn_deep sits four levels below the window, so depth 2
    // misses it and depth 4 finds it; from "inner" it is one level down.
    EXPECT_EQ(wnd->FindChildByName("btn_deep", 2), nullptr); // four levels down
    EXPECT_EQ(wnd->FindChildByName("btn_deep", 4), deep);
    EXPECT_EQ(wnd->FindChildByName("inner")->FindChildByName("btn_deep", 1), deep);
    EXPECT_EQ(wnd->FindChildByName("no_such_control"), nullptr);
    EXPECT_EQ(wnd->FindChildByName("nothing"), nullptr); // unregistered element skipped
    // Geometry: "pos" with "@" sizes inside nested "-0" containers.
    EXPECT_EQ(deep->geometry(), QRect(10, 10, 100, 30));
    // outer ends 10 px before the window's right and bottom edges: 10 + 580 = 590 of 600, and 40 +
    // 350 = 390 of 400.
    EXPECT_EQ(wnd->FindChildByName("outer")->geometry(), QRect(10, 40, 580, 350));
    EXPECT_EQ(wnd->FindChildByName("middle")->size(), QSize(580, 350));
}

TEST_F(ToolkitTest, ClassTestAcceptsOwnAndBaseClassNames)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    struct Case {
        const char* control;
        const char* className;
        bool is;
    } cases[] = {
        { "btn_named", "imgbtn", true },
        { "btn_named", "button", true },
        { "btn_named", "WINDOW", true },
        { "btn_named", "check", false },
        { "slider_volume", "sliderbar", true },
        { "chk_one", "check", true },
        { "chk_one", "radio", false },
        { "edit_name", "edit", true },
        { "edit_name", "richedit", false },
        { "combo_type", "combobox", true },
    };
    for (const Case& c : cases) {
        SWindow* w = wnd->FindChildByName(c.control);
        ASSERT_NE(w, nullptr) << c.control;
        // IsClass matches the control's own class and those it derives from, so an imgbtn is also
        // a "button" and a "WINDOW" written in upper case, but a sibling class such as radio
        // against check does not match.
        EXPECT_EQ(w->IsClass(c.className), c.is) << c.control << " " << c.className;
    }
}

TEST_F(ToolkitTest, AttributesDefaultsStylesAndTranslation)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    // Default attributes of <check> from the UI definition.
    EXPECT_EQ(wnd->FindChildByName("chk_one")->TextColor(), QColor(0x64, 0xE7, 0xDD));
    // A text in the window's translation context.
    EXPECT_EQ(wnd->FindChildByName("txt_record")->GetWindowText(), "录音");
    EXPECT_EQ(wnd->FindChildByName("txt_title")->GetWindowText(), "音效测试");

    SWindow* slider = wnd->FindChildByName("slider_volume");
    // Attribute names match whatever their case. A value that does not parse is refused and leaves
    // the previous colour in place.
    EXPECT_TRUE(slider->SetAttribute("COLORTEXT", "#112233"));
    EXPECT_EQ(slider->TextColor(), QColor(0x11, 0x22, 0x33));
    EXPECT_FALSE(slider->SetAttribute("colorText", "not a colour"));
    EXPECT_EQ(slider->TextColor(), QColor(0x11, 0x22, 0x33));
    // Unknown attributes are kept for whoever asks.
    EXPECT_FALSE(slider->SetAttribute("colorCircle", "#f0f0f0"));
    // The unknown attribute is still stored, and GetAttribute finds it under a name written in
    // another case.
    EXPECT_EQ(slider->GetAttribute("COLORCIRCLE"), "#f0f0f0");
    // A style class applies its attributes; the element's own come after.
    SWindow* made = wnd->FindChildByName("outer")->CreateChildrenFromText(
        R"(<imgbtn id="15000" class="cls_sound_btn" text="鼓掌" height="50"/>)");
    ASSERT_NE(made, nullptr);
    // The element gives only id, text and height, so the white text, the width of 90 and the skin
    // do not come from the element itself.
    EXPECT_EQ(made->TextColor(), QColor(255, 255, 255));
    EXPECT_EQ(made->sizeHint(), QSize(90, 50));
    EXPECT_NE(made->Skin(), nullptr);
    // Malformed XML creates nothing and returns null.
    EXPECT_EQ(wnd->FindChildByName("outer")->CreateChildrenFromText("<imgbtn"), nullptr);
}

// A drop-down list in a dark layout is drawn in the layout's colours, not in
// the desktop's light button colours.
TEST_F(ToolkitTest, ComboBoxIsDrawnInTheLayoutsColours)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    auto* combo = dynamic_cast<SComboBox*>(wnd->FindChildByName("combo_type"));
    ASSERT_NE(combo, nullptr);
    combo->resize(120, 28);
    EXPECT_TRUE(combo->SetAttribute("colorBkgnd", "#202020"));
    EXPECT_TRUE(combo->SetAttribute("colorText", "#e0e0e0"));
    EXPECT_TRUE(combo->SetAttribute("colorItemHover", "#2ecbc6"));
    EXPECT_FALSE(combo->SetAttribute("colorBorder", "not a colour"));
    const QImage image = combo->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Left of the text, inside the frame.
    EXPECT_LT(image.pixelColor(6, image.height() / 2).lightness(), 80);
    EXPECT_EQ(combo->Combo()->view()->palette().color(QPalette::Highlight), QColor(0x2e, 0xcb, 0xc6));
}

TEST_F(ToolkitTest, ClickRaisesCommandThatStopsAtTheFirstHandlerThatHandlesIt)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    // effect records but never handles, while sound and record both handle commands, in that order
    // in the chain.
    auto isCommand = [](const CUiEvent& e) { return e.Id() == EventCmd::kId; };
    CRecordingHandler effect([](const CUiEvent&) { return false; });
    CRecordingHandler sound(isCommand);
    CRecordingHandler record(isCommand);
    wnd->AddEventHandler(&effect);
    wnd->AddEventHandler(&sound);
    wnd->AddEventHandler(&record);

    // Handlers run in the order they were added. effect sees the command and passes it on, and
    // sound handles it, so record never sees a command.
    Click(wnd->FindChildByName("btn_deep"));

    auto commands = [](const CRecordingHandler& h) {
        std::vector<CRecordingHandler::Seen> out;
        for (const auto& s : h.seen)
            if (s.id == EventCmd::kId)
                out.push_back(s);
        return out;
    };
    ASSERT_EQ(commands(effect).size(), 1u);
    EXPECT_EQ(commands(effect)[0].idFrom, 1001);
    EXPECT_EQ(commands(effect)[0].nameFrom, "btn_deep");
    EXPECT_EQ(commands(effect)[0].name, "on_command");
    EXPECT_EQ(commands(sound).size(), 1u);
    EXPECT_TRUE(commands(record).empty());
    // The press came first, as "on_mouse_lbutton_down".
    ASSERT_FALSE(effect.seen.empty());
    EXPECT_EQ(effect.seen.front().name, "on_mouse_lbutton_down");

    // A subscription on the control itself handles it before the chain.
    int direct = 0;
    // The subscriber returns true, so the chain gets no second command and effect's count stays at
    // 1.
    wnd->FindChildByName("btn_deep")->SubscribeEvent("on_command", [&](CUiEvent& e) {
        ++direct;
        EXPECT_EQ(e.IdFrom(), 1001);
        return true;
    });
    Click(wnd->FindChildByName("btn_deep"));
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(commands(effect).size(), 1u);
    // The handlers live on the stack, so they are taken out of the chain before they go out of
    // scope.
    wnd->RemoveEventHandler(&effect);
    wnd->RemoveEventHandler(&sound);
    wnd->RemoveEventHandler(&record);
}

TEST_F(ToolkitTest, CheckComboFocusSliderAndContextMenuEvents)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    CRecordingHandler all([](const CUiEvent&) { return false; });
    wnd->AddEventHandler(&all);
    auto count = [&](uint32_t id) {
        int n = 0;
        for (const auto& s : all.seen)
            n += s.id == id;
        return n;
    };

    SWindow* check = wnd->FindChildByName("chk_one");
    // A click toggles the check and raises one state-changed and one command event.
    Click(check);
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(count(EventStateChanged::kId), 1);
    EXPECT_EQ(count(EventCmd::kId), 1);
    // Setting the check to the state it already has raises nothing.
    check->SetCheck(true); // no change, no event
    EXPECT_EQ(count(EventStateChanged::kId), 1);

    auto* combo = wnd->FindChildByName2<SComboBox>("combo_type");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 2);
    // Before any choice the selection is -1. SetCurSel(1) raises one selection change, while
    // ResetContent raises none.
    EXPECT_EQ(combo->GetCurSel(), -1);
    combo->SetCurSel(1);
    ASSERT_EQ(count(EventCBSelChange::kId), 1);
    EXPECT_EQ(combo->GetWindowText(), "我的音效");
    combo->ResetContent();
    EXPECT_EQ(count(EventCBSelChange::kId), 1);

    auto* edit = wnd->FindChildByName2<SEdit>("edit_name");
    ASSERT_NE(edit, nullptr);
    // With a limit of 7, ten typed characters keep only the first seven.
    EXPECT_EQ(edit->GetLimitText(), 7);
    QApplication::setActiveWindow(wnd);
    edit->FocusInput();
    QTest::keyClicks(edit->LineEdit(), "1234567890");
    EXPECT_EQ(edit->GetWindowText(), "1234567");
    check->setFocus();
    check->setFocusPolicy(Qt::StrongFocus);
    wnd->FindChildByName("slider_volume")->setFocus();
    // Moving focus away raises at least one kill-focus event, and one of them must come from the
    // control with id 3001.
    EXPECT_GE(count(EventKillFocus::kId), 1);
    bool killFromEdit = false;
    for (const auto& s : all.seen)
        killFromEdit = killFromEdit || (s.id == EventKillFocus::kId && s.idFrom == 3001);
    EXPECT_TRUE(killFromEdit);

    auto* slider = wnd->FindChildByName2<SSliderBar>("slider_volume");
    // A value above the range is clamped to 100 and a set from code raises no event; a Left key
    // steps down by one and raises one slider-position event.
    slider->SetValue(1000); // clamped, no event
    EXPECT_EQ(slider->GetValue(), 100);
    EXPECT_EQ(count(EventSliderPos::kId), 0);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(slider->GetValue(), 99);
    EXPECT_EQ(count(EventSliderPos::kId), 1);

    // A context-menu event sent straight to a control reaches the chain as one context-menu event.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 4), QPoint(3, 4));
    QCoreApplication::sendEvent(wnd->FindChildByName("btn_deep"), &menu);
    EXPECT_EQ(count(EventCtxMenu::kId), 1);
    wnd->RemoveEventHandler(&all);
}

TEST_F(ToolkitTest, HugePaddingIsBoundedInsteadOfOverflowing)
{
    // Found by fuzzing: a padding near the int limit overflowed the sizes.
    for (const char* kind : { "vbox", "absolute" }) {
        SCOPED_TRACE(kind);
        // This runs for both a vbox and an absolute layout. The right padding of INT_MAX is stored
        // as kMaxCoordinate, and the size hint is at least that wide and at least 26 + 12 + 14 =
        // 52 high, the child's height plus top and bottom padding.
        pugi::xml_document doc;
        const std::string xml = std::string(R"(<SOUI width="340"><root><window name="box" layout=")") + kind
            + R"(" padding="18,12,2147483647,14"><window pos="0,0" width="40" height="26"/></window></root></SOUI>)";
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        SHostWnd wnd;
        ASSERT_TRUE(wnd.CreateFromXml(doc.document_element()));
        SWindow* box = wnd.FindChildByName("box");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Padding(), QMargins(18, 12, layout::kMaxCoordinate, 14));
        EXPECT_GE(box->sizeHint().width(), layout::kMaxCoordinate);
        EXPECT_GE(box->sizeHint().height(), 26 + 12 + 14);
    }
}

} // namespace
} // namespace vy::test

namespace vy::test {

TEST_F(ToolkitTest, DecimalAttributesReadTheSameUnderACommaLocale)
{
    // Under a comma-decimal locale the offset -0.5,-0.5 must still read as halves, so point 100,50
    // minus half of 40x20 gives 80,40.
    CCommaDecimalLocale comma;
    ASSERT_TRUE(comma.Active()) << comma.Error();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<SOUI width="200" height="100"><root>
        <window name="centred" pos="100,50" width="40" height="20" offset="-0.5,-0.5"/>
      </root></SOUI>)"));
    SHostWnd wnd;
    ASSERT_TRUE(wnd.CreateFromXml(doc.document_element()));
    EXPECT_EQ(wnd.FindChildByName("centred")->geometry(), QRect(80, 40, 40, 20));
}

} // namespace vy::test
