/*
 * Implements two sliders on SSliderBar. VySlider keeps the base position along the rail and
 * centres rail and thumb across the client by their skin sizes. It paints skins by state, with
 * plain shapes when skins are missing, and turns presses, drags, keys and wheel steps into values
 * it announces and reports through NotifyPos. m_dragging2, m_dragStart and m_dragAnchor carry a
 * drag from press to release, while m_hoverPart and m_holdsTip tie thumb hover to the shared
 * tooltip. VySlider3 replaces the geometry with shadow-inset rails and a span measured from
 * m_selectPos, and keeps the focus while a key or wheel tip is showing.
 */
#include "ui/controls/VySlider.h"

#include "ui/controls/AccessibleControls.h"
#include "ui/controls/SimpleToolTip.h"
#include "ui/controls/SliderMath.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/Skin.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace vy {

VySlider::VySlider(QWidget* parent)
    : SSliderBar(parent)
{
    m_commandOnClick = true;
    // Moves arrive without a pressed button, which HoverAt needs to notice the pointer entering or
    // leaving the thumb.
    setMouseTracking(true);
}

VySlider::~VySlider()
{
    // Only ShowValueTip acquires the shared tooltip, so only a slider that acquired it hides it
    // here and gives back its one Acquire with one Release.
    if (m_holdsTip) {
        if (SSimpleToolTip* tip = SSimpleToolTip::Instance())
            tip->HideTip();
        SSimpleToolTip::Release();
    }
}

bool VySlider::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "thumbinrail-x") {
        m_thumbInRailX = ParseInt(value);
        return true;
    }
    if (name == "selectposdeflate") {
        m_selectPosDeflate = ParseInt(value);
        return true;
    }
    if (name == "bhidethumbwhenvalueiszero") {
        // Any nonzero integer sets the flag; text with no digits goes through ParseInt's fallback.
        m_hideThumbAtZero = ParseInt(value) != 0;
        return true;
    }
    if (name == "delta") {
        m_delta = ParseInt(value);
        return true;
    }
    if (name == "showpercent") {
        m_showPercent = ParseInt(value) != 0;
        return true;
    }
    // Accepted and ignored, so the attribute never reaches the base parser.
    if (name == "bdawthumb")
        return true;
    return SSliderBar::OnAttribute(name, value, loading);
}

QRect VySlider::GetPartRect(Part part) const
{
    // The base rect gives the extent along the rail; the code below replaces only the extent
    // across it.
    QRect r = SSliderBar::GetPartRect(part);
    if (part == kPartNone)
        return r;
    QRect client = ClientRect();
    // Thickness across the rail is width for a vertical slider and height for a horizontal one; 0
    // without a skin or with an empty size, which leaves the base rect unchanged.
    auto skinAcross = [&](const std::shared_ptr<ISkin>& skin) {
        if (!skin || skin->Size().isEmpty())
            return 0;
        return m_vertical ? skin->Size().width() : skin->Size().height();
    };
    int railAcross = skinAcross(m_railSkin);
    // The thumb is never thinner than the rail.
    int thumbAcross = std::max(skinAcross(m_thumbSkin), railAcross);
    auto centreAcross = [&](QRect rect, int across) {
        if (across <= 0)
            return rect;
        if (m_vertical) {
            // Example: client left 0, width 30, skin 10 wide gives left 10 and width 10, centred.
            rect.setLeft(client.left() + (client.width() - across) / 2);
            rect.setWidth(across);
        } else {
            rect.setTop(client.top() + (client.height() - across) / 2);
            rect.setHeight(across);
        }
        return rect;
    };
    if (part == kPartThumb)
        return centreAcross(r, thumbAcross);
    r = centreAcross(r, railAcross);
    if (part == kPartSelected) {
        if (m_vertical) {
            // Vertical: the deflate narrows both sides and m_thumbInRailX extends the bottom edge.
            r.adjust(m_selectPosDeflate, 0, -m_selectPosDeflate, m_thumbInRailX);
        } else if (m_selectPosDeflate > 0) {
            // The deflate replaces the centring inset: it is measured from
            // the client's edges, not from the already centred rail.
            r.setTop(client.top() + m_selectPosDeflate);
            r.setBottom(client.bottom() - m_selectPosDeflate);
        }
    }
    return r;
}

void VySlider::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    auto state = [&](const std::shared_ptr<ISkin>& skin) {
        // Every skin gets the same flags, so the rail and span skins also change state while the
        // thumb is hovered or dragged.
        return slider::SkinStateIndex(skin->States(), !isEnabled(), m_dragging2, m_hoverPart == kPartThumb, hasFocus());
    };
    QRect rail = GetPartRect(kPartRail);
    // Without skins: plain shapes, greyed while disabled.
    QColor pos = isEnabled() ? m_colorPos : QColor(0x80, 0x80, 0x80);
    if (m_railSkin)
        m_railSkin->Draw(painter, rail, state(m_railSkin));
    else
        painter.fillRect(rail, m_colorRail);
    // The span is drawn only above the minimum; with a rail skin but no position skin it is not
    // drawn at all.
    if (m_value != m_min) {
        QRect sel = GetPartRect(kPartSelected);
        if (m_posSkin)
            m_posSkin->Draw(painter, sel, state(m_posSkin));
        else if (!m_railSkin)
            painter.fillRect(sel, pos);
    }
    // The thumb is hidden only when the flag is set and the value is exactly 0, not the minimum.
    if (!m_hideThumbAtZero || m_value != 0) {
        QRect thumb = GetPartRect(kPartThumb);
        if (m_thumbSkin) {
            m_thumbSkin->Draw(painter, thumb, state(m_thumbSkin));
        } else if (!m_railSkin) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(pos, 1.5));
            painter.setBrush(isEnabled() ? m_colorThumb : QColor(0xb0, 0xb0, 0xb0));
            painter.drawEllipse(QRectF(thumb).adjusted(1, 1, -1, -1));
        }
    }
    DrawFocusMark(painter);
}

QString VySlider::TipText() const
{
    // m_delta shifts only the shown number: value 5 with delta -10 shows "-5".
    return QString::number(m_value + m_delta);
}

void VySlider::ShowValueTip()
{
    if (!m_showPercent)
        return;
    // The slider acquires the tip once and keeps m_holdsTip true until destruction, so later hides
    // and the destructor's release match this one acquire.
    if (!m_holdsTip) {
        SSimpleToolTip::Acquire();
        m_holdsTip = true;
    }
    SSimpleToolTip* tip = SSimpleToolTip::Instance();
    // Even after Acquire the instance can be absent; then nothing is shown.
    if (!tip)
        return;
    QString text = TipText();
    QRect thumb = GetPartRect(kPartThumb);
    QWidget* host = window();
    // The thumb is mapped into the top-level window, placed by TipPoint from the text length and
    // orientation, then mapped to screen coordinates.
    QRect hostThumb(mapTo(host, thumb.topLeft()), thumb.size());
    QPoint point = slider::TipPoint(hostThumb, static_cast<int>(text.size()), m_vertical);
    tip->ShowText(text, host->mapToGlobal(point));
}

void VySlider::HideValueTip()
{
    // A slider that never showed the tip cannot hide one shown by another slider.
    if (m_holdsTip)
        if (SSimpleToolTip* tip = SSimpleToolTip::Instance())
            tip->HideTip();
}

void VySlider::mousePressEvent(QMouseEvent* event)
{
    // The toolkit's press runs first; the QPointer lets the code stop if the slider no longer
    // exists afterwards.
    QPointer<VySlider> alive(this);
    SWindow::mousePressEvent(event); // the toolkit's press
    if (!alive || event->button() != Qt::LeftButton)
        return;
    QPoint p = event->position().toPoint();
    // A press on the thumb starts a drag from the current value without changing it or sending any
    // event.
    if (HitTest(p) == kPartThumb) {
        m_dragging2 = true;
        m_dragStart = p;
        m_dragAnchor = m_value;
        update();
        return;
    }
    // Elsewhere the value jumps to the clicked point; the announcement and NotifyPos follow even
    // when the jump leaves the value unchanged.
    SetValue(slider::JumpValue(m_min, m_max, GetPartRect(kPartRail), p, m_vertical));
    update();
    m_dragging2 = true;
    m_dragStart = p;
    // The anchor is taken after the jump, so the drag continues from the new value.
    m_dragAnchor = m_value;
    AnnounceValueChange(this);
    NotifyPos();
}

void VySlider::mouseMoveEvent(QMouseEvent* event)
{
    QPoint p = event->position().toPoint();
    if (!m_dragging2) {
        HoverAt(p);
        return;
    }
    QRect rail = GetPartRect(kPartRail);
    // Vertical travel counts upward movement as positive, since y shrinks going up.
    int delta = m_vertical ? m_dragStart.y() - p.y() : p.x() - m_dragStart.x();
    // DragValue converts pixels moved along the rail's length into a value offset from the anchor.
    int n = slider::DragValue(m_dragAnchor, delta, m_min, m_max, m_vertical ? rail.height() : rail.width());
    // Unchanged values cause no repaint and no event.
    if (n == m_value)
        return;
    // Assigned directly, not through SetValue.
    m_value = n;
    update();
    // Announcing and notifying may end the slider's life, so the tip is shown only if it still
    // exists.
    QPointer<VySlider> alive(this);
    AnnounceValueChange(this);
    NotifyPos();
    if (alive)
        ShowValueTip();
}

void VySlider::HoverAt(const QPoint& point)
{
    Part part = HitTest(point);
    if (part == m_hoverPart)
        return;
    Part old = m_hoverPart;
    m_hoverPart = part;
    // The tip and repaint change only when the thumb gains or loses the hover; moves between other
    // parts just record the part.
    if (old != kPartThumb && part != kPartThumb)
        return;
    if (part == kPartThumb)
        ShowValueTip();
    else
        HideValueTip();
    update();
}

void VySlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging2) {
        m_dragging2 = false;
        update();
        HideValueTip();
    }
    // Moves during a drag do not update the hover, so it is brought up to date at the release
    // point.
    HoverAt(event->position().toPoint());
    SWindow::mouseReleaseEvent(event); // the toolkit's release
}

void VySlider::leaveEvent(QEvent* event)
{
    // While dragging, the thumb keeps its hover look after the pointer leaves.
    if (!m_dragging2 && m_hoverPart == kPartThumb) {
        m_hoverPart = kPartNone;
        update();
    }
    // The tip goes whenever the pointer leaves, dragging or not.
    HideValueTip();
    SSliderBar::leaveEvent(event);
}

void VySlider::ApplyUserValue(int value)
{
    SetValue(value);
    AnnounceValueChange(this);
    NotifyPos();
}

void VySlider::keyPressEvent(QKeyEvent* event)
{
    // KeyValue gives no value for keys it does not handle; those go to the toolkit.
    auto v = slider::KeyValue(event->key(), m_value, m_min, m_max);
    if (!v) {
        SWindow::keyPressEvent(event);
        return;
    }
    ApplyUserValue(*v);
}

void VySlider::wheelEvent(QWheelEvent* event)
{
    if (focusPolicy() & Qt::WheelFocus || focusPolicy() & Qt::StrongFocus)
        setFocus(Qt::MouseFocusReason);
    // One step per event whatever the delta's size; a zero vertical delta, as from a sideways
    // wheel, steps down.
    ApplyUserValue(m_value + (event->angleDelta().y() > 0 ? 1 : -1));
    event->accept();
}

// ---------------------------------------------------------------- VySlider3

VySlider3::VySlider3(QWidget* parent)
    : VySlider(parent)
{
}

bool VySlider3::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "selectpos") {
        m_selectPos = ParseInt(value);
        return true;
    }
    // Maps the four shadow attributes to their members; negative insets become 0.
    struct Inset {
        const char* name;
        int VySlider3::*field;
    };
    static const Inset kInsets[]
        = { { "thumbshadowtop", &VySlider3::m_shadowTop }, { "thumbshadowbottom", &VySlider3::m_shadowBottom },
              { "thumbshadowleft", &VySlider3::m_shadowLeft }, { "thumbshadowright", &VySlider3::m_shadowRight } };
    for (const Inset& i : kInsets) {
        if (name == i.name) {
            this->*i.field = std::max(0, ParseInt(value));
            return true;
        }
    }
    if (name == "bhavebkgndskin") {
        // Anything except exactly "0" or "false" turns it on, case-sensitively, so "False" enables
        // it.
        m_haveBkgndSkin = !(value == "0" || value == "false");
        return true;
    }
    return VySlider::OnAttribute(name, value, loading);
}

int VySlider3::PositionOf(int value, int railStart, int railLength) const
{
    // An empty or inverted range puts every value at the rail's start, avoiding division by zero
    // and keeping std::clamp's bounds ordered.
    if (m_max <= m_min)
        return railStart;
    // Computed in long long so value times length cannot overflow; values outside the range stay
    // on the rail. Example: range 0..100, value 25, length 200 gives offset 50.
    long long offset = static_cast<long long>(std::clamp(value, m_min, m_max) - m_min) * railLength / (m_max - m_min);
    return railStart + static_cast<int>(offset);
}

QRect VySlider3::GetPartRect(Part part) const
{
    QRect client = ClientRect();
    QSize thumb = ThumbSize(); // along, across
    // Along the rail from its minimum end: a vertical slider grows upwards,
    // so its bottom inset comes first.
    int startInset = m_vertical ? m_shadowBottom : m_shadowLeft;
    int endInset = m_vertical ? m_shadowTop : m_shadowRight;
    int clientLength = m_vertical ? client.height() : client.width();
    int clientStart = m_vertical ? client.top() : client.left();
    int railStart = clientStart + startInset;
    int railLength = clientLength - startInset - endInset;
    // With a background skin, the rail skin's length replaces the inset length.
    if (m_haveBkgndSkin && m_railSkin && !m_railSkin->Size().isEmpty())
        railLength = m_vertical ? m_railSkin->Size().height() : m_railSkin->Size().width();
    // The rail shrinks so the thumb stays inside the client. Example: thumb 20, insets 2 and 4
    // give shorten 7, so the start moves 7 and the length drops 14; insets larger than the thumb
    // make shorten negative and the rail longer.
    if (!m_thumbInRail) {
        int shorten = (thumb.width() - startInset - endInset) / 2;
        railStart += shorten;
        railLength -= 2 * shorten;
    }
    railLength = std::max(0, railLength);
    int across = m_vertical ? client.width() : client.height();
    int crossStart = m_vertical ? client.left() : client.top();
    // Without a skin the rail is 4 pixels thick, never thicker than the client.
    int railAcross = 4;
    if (m_railSkin && !m_railSkin->Size().isEmpty())
        railAcross = m_vertical ? m_railSkin->Size().width() : m_railSkin->Size().height();
    railAcross = std::min(railAcross, across);
    int railCross = crossStart + (across - railAcross) / 2;
    // Vertical sliders grow upwards: positions are measured from the bottom.
    auto make = [&](int alongStart, int alongLength, int crossPos, int crossLength) {
        if (!m_vertical)
            return QRect(alongStart, crossPos, alongLength, crossLength);
        // Mirrors the along position from the bottom. Example: client 0..100, start 10, length 20
        // gives top 70, covering 10..30 counted upward.
        int mirrored = clientStart + clientLength - (alongStart - clientStart) - alongLength;
        return QRect(crossPos, mirrored, crossLength, alongLength);
    };
    int valuePos = PositionOf(m_value, railStart, railLength);
    switch (part) {
    case kPartRail:
        return make(railStart, railLength, railCross, railAcross);
    case kPartSelected: {
        // The span runs from selectPos to the value on whichever side the value lies.
        int from = PositionOf(m_selectPos, railStart, railLength);
        int lo = std::min(from, valuePos);
        int hi = std::max(from, valuePos);
        return make(lo, hi - lo, railCross + m_selectPosDeflate, std::max(0, railAcross - 2 * m_selectPosDeflate));
    }
    case kPartThumb: {
        // The thumb is centred on the value position and across the client, at least as thick as
        // the rail.
        int thumbAcross = std::max(thumb.height(), railAcross);
        return make(valuePos - thumb.width() / 2, thumb.width(), crossStart + (across - thumbAcross) / 2, thumbAcross);
    }
    default:
        return {};
    }
}

QString VySlider3::TipText() const
{
    // Unlike VySlider, the number shown leaves out m_delta.
    return QString::number(m_value);
}

void VySlider3::keyPressEvent(QKeyEvent* event)
{
    VySlider::keyPressEvent(event);
    // Set after the base step, so the tip shows the new value; ShowValueTip still shows nothing
    // without showpercent.
    m_keyboardTip = true;
    ShowValueTip();
}

void VySlider3::wheelEvent(QWheelEvent* event)
{
    VySlider::wheelEvent(event);
    m_keyboardTip = true;
    ShowValueTip();
}

void VySlider3::focusOutEvent(QFocusEvent* event)
{
    VySlider::focusOutEvent(event);
    // While a key or wheel tip is up, the focus is taken back on the next event-loop turn; the
    // QPointer skips this if the slider is gone by then.
    if (m_keyboardTip) {
        QPointer<VySlider3> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_keyboardTip)
                self->setFocus(Qt::OtherFocusReason);
        });
    }
}

void VySlider3::leaveEvent(QEvent* event)
{
    VySlider::leaveEvent(event);
    if (m_holdsTip) {
        // Cleared before clearFocus, so the focus-out that follows does not take the focus back.
        m_keyboardTip = false;
        HideValueTip();
        clearFocus();
    }
}

} // namespace vy
