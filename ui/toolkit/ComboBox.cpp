/*
 * A drop-down list that wraps a child QComboBox filling the client area. The layout's font and
 * colour attributes are copied onto the combo and its popup list. Items from <items> are added
 * only after the layout is loaded. m_silent suppresses EventCBSelChange while code inserts or
 * clears items or sets the initial selection, so only user changes and SetCurSel calls after
 * loading raise the event.
 */
#include "ui/toolkit/ComboBox.h"

#include "base/Utf.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/UiApp.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPalette>

namespace vy {

SComboBox::SComboBox(QWidget* parent)
    : SWindow(parent)
    , m_combo(new QComboBox(this))
{
    // Clicks raise no command; selection changes are reported through EventCBSelChange instead.
    m_commandOnClick = false;
    setFocusProxy(m_combo);
    m_combo->setFont(font());
    // Fires on every change of the current index, including to -1, unless m_silent is set.
    QObject::connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_silent)
            return;
        EventCBSelChange event(this, index);
        FireEvent(event);
    });
}

int SComboBox::InsertItem(int index, const std::string& text, intptr_t itemData)
{
    // An index that is out of range appends: with 3 items, both -1 and 7 insert at 3, and 3 is
    // returned.
    if (index < 0 || index > m_combo->count())
        index = m_combo->count();
    m_silent = true;
    m_combo->insertItem(index, ToQString(text), QVariant::fromValue<qlonglong>(itemData));
    // Qt selects the first item added to an empty list; a list starts
    // without a selection.
    if (m_combo->count() == 1)
        m_combo->setCurrentIndex(-1);
    m_silent = false;
    return index;
}

void SComboBox::ResetContent()
{
    m_silent = true;
    m_combo->clear();
    m_combo->setCurrentIndex(-1);
    m_silent = false;
}

bool SComboBox::SetCurSel(int index)
{
    // -1 is accepted and clears the selection. This call is not silenced, so it raises the event.
    if (index < -1 || index >= m_combo->count())
        return false;
    m_combo->setCurrentIndex(index);
    return true;
}

int SComboBox::GetCurSel() const
{
    return m_combo->currentIndex();
}

int SComboBox::GetCount() const
{
    return m_combo->count();
}

std::string SComboBox::GetLBText(int index) const
{
    // An invalid index, including the -1 of no selection, gives an empty text, so GetWindowText is
    // empty without a selection.
    if (index < 0 || index >= m_combo->count())
        return {};
    return FromQString(m_combo->itemText(index));
}

intptr_t SComboBox::GetItemData(int index) const
{
    if (index < 0 || index >= m_combo->count())
        return 0;
    return static_cast<intptr_t>(m_combo->itemData(index).toLongLong());
}

std::string SComboBox::GetWindowText() const
{
    return GetLBText(GetCurSel());
}

bool SComboBox::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "cursel") {
        // Junk gives -1. While loading, the items are not there yet, so the selection is applied
        // in OnInitFinished.
        m_initialSel = ParseInt(value, -1);
        if (!loading)
            SetCurSel(m_initialSel);
        return true;
    }
    if (name == "dropdown" || name == "dropheight" || name == "animatetime")
        return true;
    if (name == "colorborder" || name == "coloritemhover") {
        auto color = CUiApp::Instance().ResolveColor(value);
        if (!color)
            return false;
        (name == "colorborder" ? m_colorBorder : m_colorItemHover) = *color;
        UpdatePalette();
        return true;
    }
    // SWindow stores the font and colours first; they are then mirrored into the child combo.
    bool known = SWindow::OnAttribute(name, value, loading);
    if (name == "font")
        m_combo->setFont(font());
    if (name == "colortext" || name == "colorbkgnd")
        UpdatePalette();
    return known;
}

void SComboBox::OnInitFinished(const pugi::xml_node& node)
{
    for (pugi::xml_node items : node.children()) {
        // Case-insensitive; several <items> blocks append their items in document order.
        if (!EqualsNoCase(items.name(), "items"))
            continue;
        for (pugi::xml_node item : items.children()) {
            // A "text" attribute takes precedence over the element's own text. A missing or junk
            // "data" gives 0, and hex such as "0x10" gives 16.
            std::string text = item.attribute("text") ? item.attribute("text").as_string() : item.text().as_string();
            AddString(
                TrText(text), static_cast<intptr_t>(ParseInteger(item.attribute("data").as_string()).value_or(0)));
        }
    }
    // Set silently, so loading raises no selection event; an index past the items is rejected by
    // SetCurSel.
    if (m_initialSel >= 0) {
        m_silent = true;
        SetCurSel(m_initialSel);
        m_silent = false;
    }
}

// The box and its drop-down list take the layout's colours, so a combo box in
// a dark page is not drawn in the desktop's light colours.
void SComboBox::UpdatePalette()
{
    // Only colours that are set override roles; the rest keep the combo's current palette.
    QPalette pal = m_combo->palette();
    if (m_colorText.isValid()) {
        for (auto role : { QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::HighlightedText })
            pal.setColor(role, m_colorText);
    }
    if (m_colorBkgnd.isValid()) {
        for (auto role : { QPalette::Base, QPalette::Button, QPalette::Window, QPalette::AlternateBase })
            pal.setColor(role, m_colorBkgnd);
    }
    if (m_colorBorder.isValid()) {
        for (auto role : { QPalette::Mid, QPalette::Dark, QPalette::Shadow, QPalette::Light })
            pal.setColor(role, m_colorBorder);
    }
    if (m_colorItemHover.isValid())
        pal.setColor(QPalette::Highlight, m_colorItemHover);
    m_combo->setPalette(pal);
    // The popup list is a separate widget and needs the palette set on it as well.
    m_combo->view()->setPalette(pal);
}

void SComboBox::resizeEvent(QResizeEvent* event)
{
    SWindow::resizeEvent(event);
    // The combo follows the client rectangle on every resize.
    m_combo->setGeometry(ClientRect());
}

// Nothing to draw: the child combo paints itself.
void SComboBox::DrawContent(QPainter&) { }

} // namespace vy
