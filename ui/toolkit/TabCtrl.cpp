/*
 * Implements a tab control whose pages are STabPage children. m_pages holds the pages in tab order
 * and m_headerVisible holds one header flag per page at the same index, so every insert or removal
 * updates both. Only the selected page is shown, and it fills the client area below a header strip
 * m_tabHeight high. HeaderRect lays the headers out left to right, and both painting and mouse
 * handling use it. OnInitFinished gathers the pages from the definition and applies the initial
 * "cursel"; later changes come through InsertItem, RemoveItem and SetCurSel, and only SetCurSel
 * raises the selection-changed event.
 */
#include "ui/toolkit/TabCtrl.h"

#include "base/Log.h"
#include "base/Utf.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/UiApp.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace vy {

STabPage::STabPage(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
}

bool STabPage::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "title") {
        // The parent tab control repaints so its header shows the new title.
        m_title = TrText(value);
        if (auto* tab = qobject_cast<STabCtrl*>(parentWidget()))
            tab->update();
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

STabCtrl::STabCtrl(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
    // Mouse tracking delivers mouseMoveEvent without a pressed button, which the hover highlight
    // needs.
    setMouseTracking(true);
}

bool STabCtrl::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "cursel") {
        m_initialSel = ParseInt(value);
        // Pages do not exist yet while loading, so the index is kept for OnInitFinished; after
        // loading it selects at once.
        if (!loading)
            SetCurSel(m_initialSel);
        return true;
    }
    if (name == "tabheight") {
        // Negative values become 0. A tab height of 0 hides all headers, and a tab width of 0
        // sizes each header by its title.
        m_tabHeight = std::max(0, ParseInt(value));
        return true;
    }
    if (name == "tabwidth") {
        m_tabWidth = std::max(0, ParseInt(value));
        return true;
    }
    if (name == "tabinterval") {
        m_tabInterval = ParseInt(value);
        return true;
    }
    if (name == "tabskin") {
        m_tabSkin = ResolveSkin(value);
        // The attribute fails only when a non-empty value produced no skin.
        return m_tabSkin != nullptr || value.empty();
    }
    if (name == "colortextsel") {
        auto c = CUiApp::Instance().ResolveColor(value);
        if (!c)
            return false;
        m_colorTextSel = *c;
        return true;
    }
    // These attributes are accepted and ignored.
    if (name == "tabalign" || name == "animatesteps")
        return true;
    return SWindow::OnAttribute(name, value, loading);
}

void STabCtrl::CollectPages()
{
    std::vector<STabPage*> found;
    for (SWindow* child : ChildWindows())
        if (auto* page = qobject_cast<STabPage*>(child))
            found.push_back(page);
    // Keep the known order and append new pages.
    std::vector<STabPage*> ordered;
    // Pages already known keep their order, pages that are no longer children are dropped, and new
    // pages go to the end, so repeated calls do not reshuffle the tabs.
    for (STabPage* page : m_pages)
        if (std::find(found.begin(), found.end(), page) != found.end())
            ordered.push_back(page);
    for (STabPage* page : found)
        if (std::find(ordered.begin(), ordered.end(), page) == ordered.end())
            ordered.push_back(page);
    m_pages = ordered;
    // New slots start with a visible header.
    m_headerVisible.resize(m_pages.size(), true);
}

void STabCtrl::OnInitFinished(const pugi::xml_node&)
{
    CollectPages();
    if (!m_pages.empty()) {
        // Example: a cursel of 5 with three pages selects page 2. No selection event is raised for
        // this initial choice.
        m_curSel = std::clamp(m_initialSel, 0, GetItemCount() - 1);
        ShowCurrent();
    }
}

STabPage* STabCtrl::GetItem(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

bool STabCtrl::SetCurSel(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    // Selecting the current tab again succeeds without repeating the event.
    if (index == m_curSel)
        return true;
    int old = m_curSel;
    m_curSel = index;
    ShowCurrent();
    update();
    EventTabSelChanged event(this, old, index);
    FireEvent(event);
    return true;
}

void STabCtrl::ShowCurrent()
{
    for (int i = 0; i < GetItemCount(); ++i)
        m_pages[static_cast<size_t>(i)]->setVisible(i == m_curSel);
    // Layout runs after the switch, so the newly shown page gets the area below the headers.
    LayoutChildren();
}

STabPage* STabCtrl::InsertItem(const std::string& xml, int index)
{
    pugi::xml_document doc;
    // The fragment is parsed into a temporary document, and its root element is used.
    pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size());
    if (!result) {
        VY_LOG("tab page XML unreadable: %s", result.description());
        return nullptr;
    }
    return InsertItem(doc.document_element(), index);
}

STabPage* STabCtrl::InsertItem(const pugi::xml_node& node, int index)
{
    if (!node)
        return nullptr;
    STabPage* page = nullptr;
    // A "page" element becomes the page itself; any other element becomes the content of a new
    // page made here.
    if (EqualsNoCase(node.name(), "page")) {
        page = qobject_cast<STabPage*>(CreateChildFromXml(node));
    } else {
        page = new STabPage(this);
        page->CreateChildFromXml(node);
        page->show();
    }
    if (!page)
        return nullptr;
    // Removing the page first keeps it from being listed twice if it was already known.
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
    // Out-of-range indexes append; for example, -1 with three pages inserts at 3.
    if (index < 0 || index > GetItemCount())
        index = GetItemCount();
    m_pages.insert(m_pages.begin() + index, page);
    m_headerVisible.insert(m_headerVisible.begin() + index, true);
    // Inserting at or before the selected page shifts the selection so the same page stays
    // selected; with selection 1, inserting at 0 gives 2. A first page inserted into an empty
    // control becomes the selection.
    if (m_curSel >= index && m_curSel >= 0 && GetItemCount() > 1)
        ++m_curSel;
    if (m_curSel < 0)
        m_curSel = 0;
    ShowCurrent();
    update();
    return page;
}

bool STabCtrl::RemoveItem(int index)
{
    STabPage* page = GetItem(index);
    if (!page)
        return false;
    m_pages.erase(m_pages.begin() + index);
    m_headerVisible.erase(m_headerVisible.begin() + index);
    page->hide();
    // Detaching the page first takes it out of this control's widget children while deletion waits
    // for the event loop.
    page->setParent(nullptr);
    page->deleteLater();
    // Removing the last page selects the new last one, and removing a page before the selection
    // moves it back one. Removing the selected page in the middle selects the page that took its
    // place. Removing the only page leaves -1, so nothing is shown. No selection event is raised.
    if (m_curSel >= GetItemCount())
        m_curSel = GetItemCount() - 1;
    else if (m_curSel > index)
        --m_curSel;
    ShowCurrent();
    update();
    return true;
}

void STabCtrl::RemoveAllItems()
{
    // Removing from the end means the remaining pages never change index.
    while (GetItemCount() > 0)
        RemoveItem(GetItemCount() - 1);
}

bool STabCtrl::SetItemTitle(int index, const std::string& title)
{
    STabPage* page = GetItem(index);
    if (!page)
        return false;
    page->SetTitle(title);
    update();
    return true;
}

bool STabCtrl::SetItemHeaderVisible(int index, bool visible)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_headerVisible[static_cast<size_t>(index)] = visible;
    update();
    return true;
}

bool STabCtrl::IsItemHeaderVisible(int index) const
{
    return index >= 0 && index < GetItemCount() && m_headerVisible[static_cast<size_t>(index)];
}

QRect STabCtrl::HeaderRect(int index) const
{
    // A hidden header or a zero tab height gives an empty rect, which painting and mouse handling
    // skip.
    if (!IsItemHeaderVisible(index) || m_tabHeight == 0)
        return {};
    QFontMetrics fm(font());
    int x = ClientRect().left();
    for (int i = 0; i < GetItemCount(); ++i) {
        if (!m_headerVisible[static_cast<size_t>(i)])
            continue;
        // Each header is m_tabWidth wide or its title width plus 24. Example: titles 40 and 60
        // wide with an interval of 2 put the second header at x 66.
        int w = m_tabWidth > 0 ? m_tabWidth
                               : fm.horizontalAdvance(ToQString(m_pages[static_cast<size_t>(i)]->Title())) + 24;
        if (i == index)
            return QRect(x, ClientRect().top(), w, m_tabHeight);
        x += w + m_tabInterval;
    }
    return {};
}

void STabCtrl::LayoutChildren()
{
    // Only pages are placed; they fill the client area below the header strip.
    QRect area = ClientRect().adjusted(0, m_tabHeight, 0, 0);
    for (SWindow* child : ChildWindows()) {
        if (qobject_cast<STabPage*>(child))
            child->setGeometry(area);
    }
}

void STabCtrl::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    for (int i = 0; i < GetItemCount(); ++i) {
        QRect r = HeaderRect(i);
        if (r.isEmpty())
            continue;
        // The skin state is 2 for the selected header, 1 for the hovered one and 0 otherwise;
        // skins with fewer states draw state 0.
        int state = i == m_curSel ? 2 : (i == m_hoverTab ? 1 : 0);
        if (m_tabSkin)
            m_tabSkin->Draw(painter, r, state < m_tabSkin->States() ? state : 0);
        else if (i == m_curSel)
            painter.fillRect(r.adjusted(0, r.height() - 2, 0, 0), m_colorTextSel);
        painter.save();
        painter.setFont(font());
        painter.setPen(i == m_curSel ? m_colorTextSel : m_colorText);
        painter.drawText(r, Qt::AlignCenter, ToQString(m_pages[static_cast<size_t>(i)]->Title()));
        painter.restore();
    }
}

void STabCtrl::mousePressEvent(QMouseEvent* event)
{
    QPointer<STabCtrl> alive(this);
    SWindow::mousePressEvent(event);
    // If the base handler deletes this control, the QPointer becomes null and the method stops
    // before touching any member.
    if (!alive || event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (HeaderRect(i).contains(event->position().toPoint())) {
            SetCurSel(i);
            return;
        }
    }
}

void STabCtrl::mouseMoveEvent(QMouseEvent* event)
{
    int hover = -1;
    for (int i = 0; i < GetItemCount(); ++i)
        if (HeaderRect(i).contains(event->position().toPoint()))
            hover = i;
    // The control repaints only when the hovered header changes, not on every move.
    if (hover != m_hoverTab) {
        m_hoverTab = hover;
        update();
    }
}

void STabCtrl::leaveEvent(QEvent* event)
{
    m_hoverTab = -1;
    SWindow::leaveEvent(event);
}

} // namespace vy
