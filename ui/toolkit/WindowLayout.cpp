// SWindow: box layouts, absolute placement, preferred sizes.
#include "ui/toolkit/Window.h"

#include "base/Log.h"
#include "base/Utf.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/UiApp.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vy {

// ---------------------------------------------------------------- layout

void SWindow::ApplyBoxItem(SWindow* child)
{
    // Only direct children of a control with a box get box settings; children without a box are
    // placed by LayoutChildren through ChildRect.
    if (!m_box || child->parentWidget() != this)
        return;
    bool horizontal = m_box->direction() == QBoxLayout::LeftToRight || m_box->direction() == QBoxLayout::RightToLeft;
    const LayoutParam& p = child->m_layout;
    // "along" is the size on the box's main axis and "across" the other one; in a vertical box,
    // along is the height.
    int along = horizontal ? p.width : p.height;
    int across = horizontal ? p.height : p.width;
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // setPolicy turns along or across into a horizontal or vertical policy, depending on the box's
    // direction.
    auto setPolicy = [&](bool alongAxis, QSizePolicy::Policy v) {
        if (alongAxis == horizontal)
            policy.setHorizontalPolicy(v);
        else
            policy.setVerticalPolicy(v);
    };
    int stretch = p.weight;
    // A child filling the main axis expands and gets a stretch of at least 1 to share the spare
    // room; with weight 0 it gets stretch 1, and with weight 3 it keeps 3.
    if (along == kFull) {
        setPolicy(true, QSizePolicy::Expanding);
        if (stretch == 0)
            stretch = 1;
    } else if (p.weight > 0) {
        setPolicy(true, QSizePolicy::Expanding);
    }
    if (across == kFull)
        setPolicy(false, QSizePolicy::Expanding);
    // A width or height that is not negative is fixed on the child, whatever the size policy says.
    if (p.width >= 0)
        child->setFixedWidth(p.width);
    if (p.height >= 0)
        child->setFixedHeight(p.height);
    policy.setHeightForWidth(child->hasHeightForWidth());
    child->setSizePolicy(policy);
    int index = m_box->indexOf(child);
    // Gravity is read from this container, not from the child, so every child of one box shares
    // the same cross-axis alignment.
    std::string gravity = ToLowerAscii(GetAttribute("gravity"));
    Qt::Alignment align;
    // A child that fills the cross axis gets no alignment, because a QBoxLayout alignment keeps a
    // widget at its hint instead of stretching it across the cell.
    if (across != kFull) {
        if (gravity == "center")
            align = horizontal ? Qt::AlignVCenter : Qt::AlignHCenter;
        else if (gravity == "right" || gravity == "bottom")
            align = horizontal ? Qt::AlignBottom : Qt::AlignRight;
        else if (gravity == "left" || gravity == "top")
            align = horizontal ? Qt::AlignTop : Qt::AlignLeft;
    }
    // The first call adds the child; later calls update its stretch and alignment in place, so the
    // child keeps its position in the box.
    if (index < 0)
        m_box->addWidget(child, stretch, align);
    else {
        m_box->setStretch(index, stretch);
        m_box->setAlignment(child, align);
    }
}

void SWindow::ParentLayoutChanged()
{
    SWindow* parent = qobject_cast<SWindow*>(parentWidget());
    if (!parent)
        return;
    if (parent->m_box)
        parent->ApplyBoxItem(this);
    else
        parent->RequestRelayout();
}

void SWindow::RequestRelayout()
{
    // invalidate followed by activate recomputes the box geometry now instead of on a later layout
    // pass.
    if (m_box) {
        m_box->invalidate();
        m_box->activate();
    } else {
        LayoutChildren();
    }
    // updateGeometry tells this control's own parent layout that its size hint may have changed.
    updateGeometry();
}

QRect SWindow::ChildRect(const SWindow& child) const
{
    // heightForWidth is passed only for a child that wraps, so PlaceChild can take its height from
    // the width it gives.
    return layout::PlaceChild(child.m_layout, ClientRect(), child.sizeHint(),
        child.hasHeightForWidth() ? std::function<int(int)>([&child](int w) { return child.heightForWidth(w); })
                                  : std::function<int(int)>());
}

void SWindow::LayoutChildren()
{
    // Children in a box are placed by QBoxLayout; geometry set here would be overwritten.
    if (m_box)
        return;
    for (SWindow* child : ChildWindows()) {
        // Top-level children are separate windows and keep their own geometry.
        if (child->isWindow())
            continue;
        child->setGeometry(ChildRect(*child));
    }
}

void SWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutChildren();
}

QSize SWindow::ContentSize() const
{
    QSize size(0, 0);
    if (!m_text.empty()) {
        QFontMetrics fm(font());
        // Multi-line text is measured wrapped at a width of 400, with 10000 as a bound on the
        // height.
        QRect r = m_multiLine ? fm.boundingRect(QRect(0, 0, 400, 10000), Qt::TextWordWrap, ToQString(m_text))
                              : QRect(0, 0, fm.horizontalAdvance(ToQString(m_text)), fm.height());
        size = size.expandedTo(r.size());
    }
    if (m_skin)
        size = size.expandedTo(m_skin->Size());
    if (m_box) {
        // sizeHint adds m_padding to this content size, so the padding is taken off the box's hint
        // here.
        size = size.expandedTo(
            m_box->sizeHint() - QSize(m_padding.left() + m_padding.right(), m_padding.top() + m_padding.bottom()));
    } else {
        for (SWindow* child : ChildWindows()) {
            if (child->isWindow() || child->isHidden())
                continue;
            const LayoutParam& p = child->m_layout;
            // Only children placed from the top-left count, because a child placed from the far
            // edge moves with the parent's size.
            if (p.pos.size() >= 2 && (p.pos[0].ref != PosItem::kStart || p.pos[1].ref != PosItem::kStart))
                continue; // placed from the far edge: follows the parent
            QSize hint = child->sizeHint();
            int x = p.pos.size() >= 2 ? p.pos[0].value : 0;
            int y = p.pos.size() >= 2 ? p.pos[1].value : 0;
            int w = p.width >= 0 ? p.width : hint.width();
            int h = p.height >= 0 ? p.height : hint.height();
            // With four positions measured from the start edges, the third and fourth fix the
            // size: pos 10,20,110,70 gives w 100 and h 50, so the content reaches 110x70.
            if (p.pos.size() >= 4 && p.pos[2].ref == PosItem::kStart)
                w = p.pos[2].value - x;
            if (p.pos.size() >= 4 && p.pos[3].ref == PosItem::kStart)
                h = p.pos[3].value - y;
            size = size.expandedTo(QSize(x + w, y + h));
        }
    }
    return size;
}

QSize SWindow::sizeHint() const
{
    QSize content = ContentSize();
    int w = m_layout.width >= 0 ? m_layout.width : content.width() + m_padding.left() + m_padding.right();
    int h = m_layout.height >= 0 ? m_layout.height : content.height() + m_padding.top() + m_padding.bottom();
    // Wrapped text: as tall as its lines at the width it has been given
    // (before it is placed, at its preferred width).
    if (m_layout.height < 0 && hasHeightForWidth())
        h = std::max(h, heightForWidth(testAttribute(Qt::WA_Resized) && width() > 0 ? width() : w));
    return { w, h };
}

bool SWindow::hasHeightForWidth() const
{
    if (m_box)
        return m_box->hasHeightForWidth();
    return m_multiLine && !m_text.empty();
}

int SWindow::heightForWidth(int width) const
{
    if (m_box)
        return m_box->totalHeightForWidth(width);
    if (!m_multiLine || m_text.empty())
        return -1;
    // The inner width is kept at least 1, so the wrap width stays positive even when the padding
    // is wider than the control: width 10 with padding 8+8 is measured at 1.
    const int inner = std::max(1, width - m_padding.left() - m_padding.right());
    QFontMetrics fm(font());
    // The height of 1000000 only bounds the measuring rect, so all wrapped lines are counted.
    QRect r = fm.boundingRect(QRect(0, 0, inner, 1000000), Qt::TextWordWrap, ToQString(m_text));
    int h = r.height();
    if (m_skin)
        h = std::max(h, m_skin->Size().height());
    return h + m_padding.top() + m_padding.bottom();
}

} // namespace vy
