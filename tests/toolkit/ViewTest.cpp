/*
 * Tests the toolkit's container views on layouts from the fixture folder: a grid scroll view
 * filled from an XML template, the escaping of template values, a tab control whose pages come
 * from templates, and a tree view and a multi-column list fed by adapters. The adapters follow the
 * pattern the views call. InitView wires the buttons of a new row widget once. GetView fills a row
 * for one item. notifyDataSetChanged makes the view refresh its rows. The button handlers read
 * each row's item back from its user data.
 */
#include "tests/toolkit/ToolkitFixture.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/ItemView.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/toolkit/TabCtrl.h"

namespace vy::test {
namespace {

// FormatXmlTemplate fills %d and %s, and the hostile-name test shows that a %s value ends up as
// attribute text.
constexpr const char* kPadTemplate = R"(<button id="%d" class="cls_sound_btn" text="%s"/>)";

TEST_F(ToolkitTest, GridScrollViewLaysOutTwentyButtonsInThreeColumns)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    auto* grid = wnd->FindChildByName2<SScrollView>("scrollview_sound_common");
    ASSERT_NE(grid, nullptr);
    // This creates buttons with ids 14000 to 14019, each with a numbered name.
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(
            grid->CreateChildrenFromText(FormatXmlTemplate(kPadTemplate, { 14000LL + i, "音效" + std::to_string(i) })),
            nullptr);
    // rowCount is the ceiling of 20 / 3: (20 + 2) / 3 = 7.
    grid->SetAttribute("rowCount", std::to_string((20 + 3 - 1) / 3));
    EXPECT_EQ(grid->GridColumns(), 3);
    EXPECT_EQ(grid->GridRows(), 7);
    // Cells of 90 x 40 (the style) with a gap of 4, row after row.
    struct Case {
        int index;
        int row;
        int col;
    } cases[] = { { 0, 0, 0 }, { 2, 0, 2 }, { 3, 1, 0 }, { 19, 6, 1 } };
    for (const Case& c : cases) {
        SWindow* b = wnd->FindChildByID(14000 + c.index);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->geometry(), QRect(c.col * 94, c.row * 44, 90, 40)) << c.index;
    }
    // The content is 3 * 90 + 2 * 4 = 278 wide and 7 * 40 + 6 * 4 = 304 tall, with gaps only
    // between cells.
    EXPECT_EQ(grid->ContentSizeNow(), QSize(3 * 90 + 2 * 4, 7 * 40 + 6 * 4));
    // 304 pixels of content in a 180-pixel view scroll.
    grid->SetScrollPos(50);
    EXPECT_EQ(grid->ScrollPos(), 50);
    // Scrolling moves the content widget up by the scroll position.
    EXPECT_EQ(grid->Content()->y(), -50);
    grid->DestroyAllChildren();
    // The children are deleted through posted deferred-delete events, which must be delivered
    // before they are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(grid->Content()->ChildWindows().empty());
}

TEST_F(ToolkitTest, TemplateWithHostileNameShowsItAsText)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    auto* grid = wnd->FindChildByName2<SScrollView>("scrollview_sound_common");
    // The value tries to close the attribute and the element and add a second button. Escaping
    // must keep it as the text of a single button.
    const std::string hostile = R"(x"/><button name="evil" id="666"/><text text="<&>')";
    SWindow* made = grid->CreateChildrenFromText(FormatXmlTemplate(kPadTemplate, { 15009LL, hostile }));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetWindowText(), hostile);
    EXPECT_EQ(wnd->FindChildByName("evil"), nullptr);
    EXPECT_EQ(wnd->FindChildByID(666), nullptr);
    // Exactly one window was made, so no injected element was created.
    EXPECT_EQ(grid->Content()->ChildWindows().size(), 1u);
}

TEST_F(ToolkitTest, TabControlInsertsPagesFromTemplatesAndReportsChanges)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    auto* tab = wnd->FindChildByName2<STabCtrl>("tab_sound");
    ASSERT_NE(tab, nullptr);
    // The layout defines two pages, and the first is selected.
    EXPECT_EQ(tab->GetItemCount(), 2);
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_EQ(tab->GetItem(1)->Title(), "本地");
    EXPECT_TRUE(wnd->FindChildByName("txt_page0")->isVisible());
    EXPECT_FALSE(wnd->FindChildByName("txt_page1")->isVisible());

    std::vector<std::pair<int, int>> changes;
    // Records each selection change as an (old, new) pair.
    tab->SubscribeEvent(EventTabSelChanged::kId, [&](CUiEvent& e) {
        auto& t = static_cast<EventTabSelChanged&>(e);
        changes.emplace_back(t.uOldSel, t.uNewSel);
        return true;
    });
    // Each inserted page holds a named scroll view, so the page's contents can be found by name.
    const char* pageTemplate = R"(<page title="%s"><scrollview name="%s" pos="0,0,-0,-0" rowCount="1"/></page>)";
    for (int p = 0; p < 3; ++p) {
        std::string name = "scrollview_sound_cloud_" + std::to_string(p);
        // Positions 2, 3 and 4 append after the two existing pages, with titles numbered by p.
        ASSERT_NE(tab->InsertItem(FormatXmlTemplate(pageTemplate, { "云" + std::to_string(p), name }), p + 2), nullptr);
    }
    EXPECT_EQ(tab->GetItemCount(), 5);
    EXPECT_NE(wnd->FindChildByName("scrollview_sound_cloud_2"), nullptr);
    EXPECT_EQ(tab->GetItem(4)->Title(), "云2");
    EXPECT_TRUE(tab->SetCurSel(3));
    // An index past the last page is refused.
    EXPECT_FALSE(tab->SetCurSel(9));
    // Only the successful SetCurSel is reported. Inserting pages and the refused index fire no
    // change.
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>> { { 0, 3 } }));
    EXPECT_TRUE(wnd->FindChildByName("scrollview_sound_cloud_1")->isVisible());

    // Clicking a header selects its page; a hidden header takes no room.
    Click(tab); // centre of the control: below the headers, nothing changes
    EXPECT_EQ(tab->GetCurSel(), 3);
    // HeaderRect gives a header's area in the control's coordinates, so its centre is a point on
    // that header.
    QRect second = tab->HeaderRect(1);
    QTest::mouseClick(tab, Qt::LeftButton, {}, second.center());
    EXPECT_EQ(tab->GetCurSel(), 1);
    tab->SetItemHeaderVisible(0, false);
    // A hidden header gets an empty rectangle, and the next header moves to the left edge.
    EXPECT_TRUE(tab->HeaderRect(0).isEmpty());
    EXPECT_EQ(tab->HeaderRect(1).left(), 0);

    // Removing the pages after the first three.
    while (tab->GetItemCount() > 3)
        tab->RemoveItem(3);
    EXPECT_EQ(tab->GetItemCount(), 3);
    // The selection on page 1 stays, because the removed pages come after it.
    EXPECT_EQ(tab->GetCurSel(), 1);
    // Malformed XML makes InsertItem return nullptr.
    EXPECT_EQ(tab->InsertItem(std::string("<page"), -1), nullptr);
}

struct Effect {
    std::string name;
    bool inUse = false;
};

// A tree of groups and effects, as an effect page would keep it.
class CEffectTreeAdapter : public STreeAdapterBase<Effect> {
public:
    // The handler captures the row widget, not an item. It reads the item from the row's user data
    // when clicked, so it stays right when the row is reused for another item.
    void InitView(SWindow* row) override
    {
        row->FindChildByName("btn_use")->SubscribeEvent(EventCmd::kId, [this, row](CUiEvent&) {
            clicked.push_back(static_cast<HTREEITEM>(row->GetUserData()));
            return true;
        });
        ++rowsMade;
    }
    void GetView(HTREEITEM item, SWindow* row) override
    {
        const Effect* e = GetItemData(item);
        // An item is shown as a group if it has children or sits at the top level. For example,
        // the top-level list with three children shows "name [3]" and hides its use button.
        bool group = GetChildrenCount(item) > 0 || GetParentItem(item) == kTreeRoot;
        row->FindChildByName("txt_iterm_name")
            ->SetWindowText(group ? e->name + " [" + std::to_string(GetChildrenCount(item)) + "]" : e->name);
        row->FindChildByName("btn_use")->SetVisible(!group);
    }
    std::vector<HTREEITEM> clicked;
    int rowsMade = 0;
};

TEST_F(ToolkitTest, TreeViewRebuildsThroughItsAdapter)
{
    SHostWnd* wnd = Open("LAYOUT:XML_LISTS");
    ASSERT_NE(wnd, nullptr);
    auto* tree = wnd->FindChildByName2<STreeView>("tree_effects");
    ASSERT_NE(tree, nullptr);
    CEffectTreeAdapter adapter;
    // The data is built before SetAdapter: one top-level group holding three effects.
    HTREEITEM group = adapter.InsertItem({ "默认列表" });
    HTREEITEM first = adapter.InsertItem({ "KTV" }, group);
    adapter.InsertItem({ "喊麦" }, group);
    adapter.InsertItem({ "大厅" }, group);
    tree->SetAdapter(&adapter);

    ASSERT_EQ(tree->RowCount(), 4);
    EXPECT_EQ(tree->Row(0)->FindChildByName("txt_iterm_name")->GetWindowText(), "默认列表 [3]");
    EXPECT_FALSE(tree->Row(0)->FindChildByName("btn_use")->IsVisibleSelf());
    EXPECT_EQ(tree->Row(1)->FindChildByName("txt_iterm_name")->GetWindowText(), "KTV");
    EXPECT_EQ(tree->RowDepth(1), 1);
    // Row 1, at depth 1, is indented 20 pixels and sits one 24-pixel row down.
    EXPECT_EQ(tree->Row(1)->geometry(), QRect(20, 24, 180, 24));

    EXPECT_EQ(adapter.rowsMade, 4);

    Click(tree->Row(2)->FindChildByName("btn_use"));
    ASSERT_EQ(adapter.clicked.size(), 1u);
    // Row 2 is the second child, the next sibling of first.
    EXPECT_EQ(adapter.clicked[0], adapter.GetNextSibling(first));

    // A change of data reuses the rows: each is set up once.
    adapter.GetItemData(first)->name = "KTV2";
    adapter.notifyDataSetChanged();
    EXPECT_EQ(tree->Row(1)->FindChildByName("txt_iterm_name")->GetWindowText(), "KTV2");
    // GetView refilled the rows, but InitView ran no more times.
    EXPECT_EQ(adapter.rowsMade, 4);
    adapter.SetExpanded(group, false);
    adapter.notifyDataSetChanged();
    // Collapsing the group leaves only its own row.
    EXPECT_EQ(tree->RowCount(), 1);
    adapter.SetExpanded(group, true);
    adapter.notifyDataSetChanged();
    ASSERT_EQ(tree->RowCount(), 4);
    EXPECT_EQ(tree->Row(3)->FindChildByName("txt_iterm_name")->GetWindowText(), "大厅");
    adapter.DeleteAllItems();
    adapter.notifyDataSetChanged();
    EXPECT_EQ(tree->RowCount(), 0);
    // The adapter is a local object and the tree lives until TearDown, so the tree must drop its
    // pointer before the adapter goes away.
    tree->SetAdapter(nullptr);
}

class CCloudListAdapter : public SListAdapter {
public:
    std::vector<std::string> names;
    std::vector<int> downloads;
    int GetCount() const override { return static_cast<int>(names.size()); }
    void InitView(SWindow* row) override
    {
        row->FindChildByName("btn_download")->SubscribeEvent(EventCmd::kId, [this, row](CUiEvent&) {
            // Here the user data holds the row's position in the list.
            downloads.push_back(static_cast<int>(row->GetUserData()));
            return true;
        });
    }
    void GetView(int position, SWindow* row) override
    {
        // The view asks only for positions below GetCount().
        row->FindChildByName("txt_name")->SetWindowText(names[static_cast<size_t>(position)]);
    }
};

TEST_F(ToolkitTest, MultiColumnListRebuildsThroughItsAdapter)
{
    SHostWnd* wnd = Open("LAYOUT:XML_LISTS");
    ASSERT_NE(wnd, nullptr);
    auto* list = wnd->FindChildByName2<SMCListView>("mclist_cloud");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ColumnCount(), 2);
    EXPECT_EQ(list->ColumnTitle(0), "名称");
    CCloudListAdapter adapter;
    adapter.names = { "空灵", "电音", "回声" };
    list->SetAdapter(&adapter);
    ASSERT_EQ(list->RowCount(), 3);
    EXPECT_EQ(list->Row(2)->FindChildByName("txt_name")->GetWindowText(), "回声");
    // Columns sit under their header items; rows start below the header.
    EXPECT_EQ(list->Row(0)->FindChildByName("col1")->geometry(), QRect(0, 0, 120, 28));
    EXPECT_EQ(list->Row(0)->FindChildByName("col2")->geometry(), QRect(120, 0, 80, 28));
    EXPECT_EQ(list->Row(1)->mapTo(list, QPoint(0, 0)), QPoint(0, 24 + 28));

    Click(list->Row(1)->FindChildByName("btn_download"));
    // The click on the second row reports position 1.
    EXPECT_EQ(adapter.downloads, std::vector<int> { 1 });

    adapter.names = { "新的" };
    adapter.notifyDataSetChanged();
    // Rows left over from the longer list are deleted through posted deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_EQ(list->Row(0)->FindChildByName("txt_name")->GetWindowText(), "新的");
    // Detaching the adapter clears the rows, and the local adapter does not outlive its use.
    list->SetAdapter(nullptr);
    EXPECT_EQ(list->RowCount(), 0);
}

} // namespace
} // namespace vy::test
