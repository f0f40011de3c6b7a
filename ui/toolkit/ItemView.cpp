/*
 * Implements scrolled row views whose rows are widgets built from an XML template read in
 * OnInitFinished. EnsureRows grows or shrinks the list of row widgets, and LayoutContent stacks
 * them at a fixed row height with a per-row indent. The list and tree views observe their
 * adapters. On each data change OnDataSetChanged sets the number of rows to the adapter's count,
 * stores each row's index or tree item as its user data, and asks the adapter to fill the row. The
 * multi-column list also reads a header, places each row's column controls under it and draws the
 * titles.
 */
#include "ui/toolkit/ItemView.h"

#include "base/Utf.h"
#include "model/XmlRead.h"
#include "ui/toolkit/AttrParse.h"

#include <QPainter>

namespace vy {

SItemView::SItemView(QWidget* parent)
    : SScrollView(parent)
{
}

SItemView::~SItemView() = default;

SWindow* SItemView::Row(int index) const
{
    // Any out-of-range index, negative ones included, gives null.
    if (index < 0 || index >= RowCount())
        return nullptr;
    return m_rows[static_cast<size_t>(index)];
}

SWindow* SItemView::RowOf(const SWindow* control) const
{
    // Walks up the parent chain from the control and stops at the view itself, so the view, or a
    // control outside any row, gives null.
    for (const SWindow* w = control; w; w = w->ParentWindow()) {
        if (std::find(m_rows.begin(), m_rows.end(), w) != m_rows.end())
            return const_cast<SWindow*>(w);
        if (w == this)
            break;
    }
    return nullptr;
}

void SItemView::OnInitFinished(const pugi::xml_node& node)
{
    SScrollView::OnInitFinished(node);
    pugi::xml_node templ = xml::FindChild(node, "template");
    if (templ) {
        // A later template replaces the earlier copy; the copy outlives the layout document it was
        // read from.
        m_template.reset();
        m_template.append_copy(templ);
        for (pugi::xml_attribute a : templ.attributes())
            if (EqualsNoCase(a.name(), "itemHeight"))
                m_rowHeight = std::max(1, ParseInt(a.value(), 30));
    }
}

void SItemView::EnsureRows(int count)
{
    while (RowCount() > count) {
        // Surplus rows are removed from the end, so the remaining rows keep their indexes.
        SWindow* row = m_rows.back();
        m_rows.pop_back();
        // The row may be the sender of the event that changed the data.
        row->hide();
        row->deleteLater();
    }
    while (RowCount() < count) {
        // New rows are children of m_content and take every template attribute except itemHeight,
        // which sets the view's row height instead.
        auto* row = new SWindow(m_content);
        // Without a template the row is an empty window.
        if (pugi::xml_node templ = m_template.document_element()) {
            for (pugi::xml_attribute a : templ.attributes())
                if (!EqualsNoCase(a.name(), "itemHeight"))
                    row->SetAttribute(a.name(), a.value(), true);
            row->CreateChildren(templ);
        }
        row->show();
        m_rows.push_back(row);
        // OnRowCreated runs once per new widget; reused rows are not passed to it again.
        OnRowCreated(row);
    }
}

QSize SItemView::LayoutContent(const QSize& viewSize)
{
    int y = 0;
    int width = viewSize.width();
    for (int i = 0; i < RowCount(); ++i) {
        // E.g. a row height of 30, a width of 300, and row 2 at depth 1 with a 16-pixel indent:
        // the row is placed at (16,60) with a size of 284x30.
        int indent = RowIndent(i);
        m_rows[static_cast<size_t>(i)]->setGeometry(indent, y, std::max(0, width - indent), m_rowHeight);
        y += m_rowHeight;
    }
    // Content height is the number of rows times the row height.
    return { width, y };
}

SListView::~SListView()
{
    // Unregisters so that the adapter keeps no pointer to this destroyed view.
    if (m_adapter)
        m_adapter->UnregisterObserver(this);
}

void SListView::SetAdapter(SListAdapter* adapter)
{
    // Leaves the old adapter before joining the new one, then rebuilds at once; a null adapter
    // empties the view.
    if (m_adapter)
        m_adapter->UnregisterObserver(this);
    m_adapter = adapter;
    if (m_adapter)
        m_adapter->RegisterObserver(this);
    OnDataSetChanged();
}

void SListView::OnRowCreated(SWindow* row)
{
    if (m_adapter)
        m_adapter->InitView(row);
}

void SListView::OnDataSetChanged()
{
    // A negative count is treated as 0.
    int count = m_adapter ? std::max(0, m_adapter->GetCount()) : 0;
    EnsureRows(count);
    for (int i = 0; i < count; ++i) {
        SWindow* row = m_rows[static_cast<size_t>(i)];
        // Each list row's user data is its item index.
        row->SetUserData(i);
        m_adapter->GetView(i, row);
    }
    Relayout();
}

void SMCListView::OnInitFinished(const pugi::xml_node& node)
{
    SListView::OnInitFinished(node);
    pugi::xml_node header = xml::FindChild(node, "header");
    if (!header)
        return;
    // A header element turns the header on at 30 pixels unless itemHeight or height says
    // otherwise. Without one, m_headerHeight stays 0 and ViewRect keeps the whole client area.
    m_headerHeight = 30;
    for (pugi::xml_attribute a : header.attributes())
        if (EqualsNoCase(a.name(), "itemHeight") || EqualsNoCase(a.name(), "height"))
            m_headerHeight = std::max(0, ParseInt(a.value(), 30));
    for (pugi::xml_node item : header.children()) {
        // Text and comment nodes are skipped; each element child becomes one column.
        if (item.type() != pugi::node_element)
            continue;
        // A text attribute wins over the element's text content.
        std::string title = item.attribute("text") ? item.attribute("text").as_string() : item.text().as_string();
        // Width defaults to 100, and negative widths become 0.
        m_columns.push_back({ TrText(title), std::max(0, ParseInt(item.attribute("width").as_string(), 100)) });
    }
    Relayout();
}

int SMCListView::ColumnWidth(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_columns[static_cast<size_t>(column)].width : 0;
}

std::string SMCListView::ColumnTitle(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_columns[static_cast<size_t>(column)].title : std::string();
}

void SMCListView::PlaceColumns(SWindow* row)
{
    // Without an adapter there are no column names to look up.
    if (!m_adapter)
        return;
    int x = 0;
    for (int c = 0; c < ColumnCount(); ++c) {
        int w = m_columns[static_cast<size_t>(c)].width;
        // E.g. widths 120 and 80: the second column's control gets pos "120,0,@80,-0", so it
        // starts at x 120, is 80 wide and fills the row's height.
        if (SWindow* cell = row->FindChildByName(m_adapter->GetColumnName(c), 1))
            cell->SetAttribute("pos", std::to_string(x) + ",0,@" + std::to_string(w) + ",-0");
        x += w;
    }
    row->RequestRelayout();
}

void SMCListView::OnDataSetChanged()
{
    // The base class fills the rows first, so the column controls exist before they are placed.
    // Every row is placed again, reused ones included.
    SListView::OnDataSetChanged();
    for (SWindow* row : m_rows)
        PlaceColumns(row);
}

void SMCListView::DrawContent(QPainter& painter)
{
    // Without a header nothing is drawn.
    if (m_headerHeight <= 0)
        return;
    QRect client = ClientRect();
    int x = client.left();
    painter.save();
    painter.setFont(font());
    painter.setPen(m_colorText);
    for (const Column& column : m_columns) {
        painter.drawText(
            QRect(x, client.top(), column.width, m_headerHeight), Qt::AlignCenter, ToQString(column.title));
        x += column.width;
    }
    painter.setPen(QColor(128, 128, 128, 96));
    // The separator lies on the header's last pixel row.
    painter.drawLine(
        client.left(), client.top() + m_headerHeight - 1, client.right(), client.top() + m_headerHeight - 1);
    painter.restore();
}

STreeView::STreeView(QWidget* parent)
    : SItemView(parent)
{
}

STreeView::~STreeView()
{
    if (m_adapter)
        m_adapter->UnregisterObserver(this);
}

bool STreeView::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "indent") {
        m_indent = std::max(0, ParseInt(value, 16));
        return true;
    }
    return SItemView::OnAttribute(name, value, loading);
}

void STreeView::SetAdapter(STreeAdapter* adapter)
{
    if (m_adapter)
        m_adapter->UnregisterObserver(this);
    m_adapter = adapter;
    if (m_adapter)
        m_adapter->RegisterObserver(this);
    OnDataSetChanged();
}

void STreeView::OnRowCreated(SWindow* row)
{
    if (m_adapter)
        m_adapter->InitView(row);
}

void STreeView::OnDataSetChanged()
{
    std::vector<std::pair<HTREEITEM, int>> visible;
    if (m_adapter) {
        // Depth-first over expanded items; a guard against cyclic adapters.
        std::vector<std::pair<HTREEITEM, int>> stack;
        // Top-level items are reversed so the first one is popped first.
        for (HTREEITEM c = m_adapter->GetFirstChild(kTreeRoot); c; c = m_adapter->GetNextSibling(c))
            stack.emplace_back(c, 0);
        std::reverse(stack.begin(), stack.end());
        size_t guard = 0;
        // The counter caps the walk at 999,999 pops; any items left past that are not shown.
        while (!stack.empty() && ++guard < 1000000) {
            auto [item, depth] = stack.back();
            stack.pop_back();
            visible.emplace_back(item, depth);
            if (!m_adapter->IsExpanded(item))
                continue;
            std::vector<std::pair<HTREEITEM, int>> children;
            for (HTREEITEM c = m_adapter->GetFirstChild(item); c; c = m_adapter->GetNextSibling(c))
                children.emplace_back(c, depth + 1);
            // Children are pushed in reverse so they come out in order right after their parent.
            // E.g. A expanded with children A1 and A2, then B, gives A, A1, A2, B.
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    EnsureRows(static_cast<int>(visible.size()));
    m_depths.clear();
    for (size_t i = 0; i < visible.size(); ++i) {
        SWindow* row = m_rows[i];
        // Each tree row's user data is its item handle, not its index.
        row->SetUserData(static_cast<intptr_t>(visible[i].first));
        m_depths.push_back(visible[i].second);
        m_adapter->GetView(visible[i].first, row);
    }
    Relayout();
}

int STreeView::RowDepth(int index) const
{
    // An out-of-range index gives depth 0.
    return index >= 0 && index < static_cast<int>(m_depths.size()) ? m_depths[static_cast<size_t>(index)] : 0;
}

int STreeView::RowIndent(int index) const
{
    return RowDepth(index) * m_indent;
}

} // namespace vy
