/*
 * Implements a slider made of a rail, a selected part running from the minimum to the thumb, and a
 * thumb; each part is drawn with its skin when one is set and with plain colours otherwise.
 * GetPartRect computes all three rectangles from the client area, the thumb size and the current
 * value, and painting, hit testing and ValueFromPoint all build on it, so geometry changes belong
 * there. All user input (clicking the rail, dragging the thumb, arrow keys, the wheel) goes
 * through ChangeByUser. ChangeByUser clamps the value, repaints, and raises the slider-position
 * event only when the value changed.
 */
#include "ui/toolkit/SliderBar.h"

#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/UiApp.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

namespace vy {

SSliderBar::SSliderBar(QWidget* parent)
    : SRangeControl(parent)
{
    m_commandOnClick = false;
    // StrongFocus lets both Tab and a click give the slider focus, so the arrow keys reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

bool SSliderBar::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "vertical") {
        m_vertical = ParseBool(value);
        return true;
    }
    if (name == "thumbinrail") {
        m_thumbInRail = ParseBool(value);
        return true;
    }
    if (name == "bkgndskin" || name == "posskin" || name == "thumbskin") {
        // The slot takes whatever ResolveSkin returns; the attribute fails only when a non-empty
        // value produced no skin.
        auto skin = ResolveSkin(value);
        (name == "bkgndskin" ? m_railSkin : name == "posskin" ? m_posSkin : m_thumbSkin) = skin;
        return skin != nullptr || value.empty();
    }
    if (name == "colorrail" || name == "colorpos" || name == "colorthumb") {
        auto c = CUiApp::Instance().ResolveColor(value);
        if (!c)
            return false;
        (name == "colorrail" ? m_colorRail : name == "colorpos" ? m_colorPos : m_colorThumb) = *c;
        return true;
    }
    // This attribute is accepted and ignored, so definitions that use it are not reported as
    // unknown.
    if (name == "showpercent")
        return true;
    return SRangeControl::OnAttribute(name, value, loading);
}

QSize SSliderBar::ThumbSize() const
{
    // A skin's size is swapped for vertical sliders, so the result is always along by across.
    if (m_thumbSkin && !m_thumbSkin->Size().isEmpty()) {
        QSize s = m_thumbSkin->Size();
        return m_vertical ? QSize(s.height(), s.width()) : s;
    }
    int across = m_vertical ? width() : height();
    // Without a sized skin, the thumb is a square as thick as the control, kept within 8 to 16
    // pixels; a 20-pixel-high horizontal slider gets 16x16 and a 6-pixel one gets 8x8.
    int side = std::max(8, std::min(across, 16));
    return { side, side };
}

QRect SSliderBar::GetPartRect(Part part) const
{
    QRect client = ClientRect();
    QSize thumb = ThumbSize(); // width along the slider, height across
    int length = m_vertical ? client.height() : client.width();
    int across = m_vertical ? client.width() : client.height();
    int start = m_vertical ? client.top() : client.left();
    int crossStart = m_vertical ? client.left() : client.top();
    // When the thumb stays inside the rail, the rail spans the full length. Otherwise the rail is
    // one thumb shorter and starts half a thumb in, so the thumb's centre can reach both rail
    // ends.
    int railLength = m_thumbInRail ? length : length - thumb.width();
    int railStart = m_thumbInRail ? start : start + thumb.width() / 2;
    // Horizontal: the minimum at the left. Vertical: the minimum at the bottom.
    int travel = m_thumbInRail ? length - thumb.width() : railLength;
    // Example: a client 200 wide with a 16-pixel thumb outside the rail gives a rail from 8 to 192
    // and a travel of 184. The thumb is then centred on rail position 8+offset.
    int offset = ValueOffset(travel);
    int railThickness = 4;
    if (m_railSkin && !m_railSkin->Size().isEmpty())
        railThickness = m_vertical ? m_railSkin->Size().width() : m_railSkin->Size().height();
    // The rail is never thicker than the control and is centred across it.
    railThickness = std::min(railThickness, across);
    int railCross = crossStart + (across - railThickness) / 2;
    auto make = [&](int alongStart, int alongLength, int crossPos, int crossLength) {
        if (!m_vertical)
            return QRect(alongStart, crossPos, alongLength, crossLength);
        // Vertical values grow upwards: mirror along the slider.
        int mirrored = start + length - (alongStart - start) - alongLength;
        return QRect(crossPos, mirrored, crossLength, alongLength);
    };
    int thumbCross = crossStart + (across - thumb.height()) / 2;
    int thumbStart = m_thumbInRail ? start + offset : railStart + offset - thumb.width() / 2;
    switch (part) {
    case kPartRail:
        return make(railStart, railLength, railCross, railThickness);
    case kPartSelected:
        // The selected part runs from the rail start to the thumb's centre.
        return make(railStart, thumbStart + thumb.width() / 2 - railStart, railCross, railThickness);
    case kPartThumb:
        return make(thumbStart, thumb.width(), thumbCross, thumb.height());
    default:
        return {};
    }
}

SSliderBar::Part SSliderBar::HitTest(const QPoint& point) const
{
    // The thumb overlaps the other two parts, so it is tested first; the selected part lies on the
    // rail, so it comes before the rail.
    if (GetPartRect(kPartThumb).contains(point))
        return kPartThumb;
    if (GetPartRect(kPartSelected).contains(point))
        return kPartSelected;
    if (GetPartRect(kPartRail).contains(point))
        return kPartRail;
    return kPartNone;
}

int SSliderBar::ValueFromPoint(const QPoint& point) const
{
    QRect rail = GetPartRect(kPartRail);
    int length = m_vertical ? rail.height() : rail.width();
    // A rail with no length maps every point to the minimum and avoids a division by zero.
    if (length <= 0)
        return m_min;
    // The distance is measured from the minimum end: from the left edge, or up from the bottom for
    // vertical sliders.
    int offset = m_vertical ? rail.bottom() - point.y() : point.x() - rail.left();
    // This is a rounded proportional mapping done in 64 bits so wide ranges cannot overflow.
    // Example: a rail 200 wide, range 0 to 100 and offset 51 gives (5100+100)/200 = 26. Points
    // past either end are clamped to the range.
    long long v = m_min + (static_cast<long long>(offset) * (m_max - m_min) + length / 2) / length;
    return static_cast<int>(std::clamp<long long>(v, m_min, m_max));
}

void SSliderBar::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    int state = SkinState();
    QRect rail = GetPartRect(kPartRail);
    QRect sel = GetPartRect(kPartSelected);
    QRect thumb = GetPartRect(kPartThumb);
    // A skin with fewer states than the control's state draws its first state.
    auto stateOf = [&](const std::shared_ptr<ISkin>& skin) { return state < skin->States() ? state : 0; };
    if (m_railSkin)
        m_railSkin->Draw(painter, rail, stateOf(m_railSkin));
    else
        painter.fillRect(rail, m_colorRail);
    // At the minimum nothing is selected, so the selected part is not drawn.
    if (m_value != m_min) {
        if (m_posSkin)
            m_posSkin->Draw(painter, sel, stateOf(m_posSkin));
        else
            painter.fillRect(sel, m_colorPos);
    }
    if (m_thumbSkin) {
        m_thumbSkin->Draw(painter, thumb, stateOf(m_thumbSkin));
    } else {
        painter.setPen(QPen(m_colorPos, 1.5));
        painter.setBrush(m_colorThumb);
        // The fallback thumb is a circle inset by one pixel so its 1.5-pixel outline stays inside
        // the thumb rectangle.
        painter.drawEllipse(QRectF(thumb).adjusted(1, 1, -1, -1));
    }
}

void SSliderBar::NotifyPos()
{
    EventSliderPos event(this, m_value);
    FireEvent(event);
}

void SSliderBar::ChangeByUser(int value, bool alwaysNotify)
{
    // Clamping first means a key press at the end of the range changes nothing and raises no
    // event.
    value = std::clamp(value, m_min, m_max);
    if (value == m_value && !alwaysNotify)
        return;
    m_value = value;
    update();
    NotifyPos();
}

void SSliderBar::mousePressEvent(QMouseEvent* event)
{
    // If the base handler deletes this slider, the QPointer becomes null and the method stops
    // before touching any member.
    QPointer<SSliderBar> alive(this);
    SWindow::mousePressEvent(event);
    if (!alive || event->button() != Qt::LeftButton)
        return;
    QPoint p = event->position().toPoint();
    if (HitTest(p) == kPartThumb) {
        m_dragging = true;
        update();
        return;
    }
    // A click on the rail moves one page towards the point.
    int page = std::max(1, (m_max - m_min) / 10);
    int target = ValueFromPoint(p);
    ChangeByUser(target > m_value ? std::min(target, m_value + page) : std::max(target, m_value - page));
}

void SSliderBar::mouseMoveEvent(QMouseEvent* event)
{
    // Only a drag that started on the thumb moves the value.
    if (m_dragging)
        ChangeByUser(ValueFromPoint(event->position().toPoint()));
}

void SSliderBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        update();
    }
    SWindow::mouseReleaseEvent(event);
}

void SSliderBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    // Left and Down both decrease the value, which matches the vertical slider's minimum at the
    // bottom.
    case Qt::Key_Down:
        ChangeByUser(m_value - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        ChangeByUser(m_value + 1);
        break;
    default:
        SWindow::keyPressEvent(event);
    }
}

void SSliderBar::wheelEvent(QWheelEvent* event)
{
    // Each wheel event moves one step whatever the delta's size; a zero vertical delta counts as a
    // step down.
    ChangeByUser(m_value + (event->angleDelta().y() > 0 ? 1 : -1));
    event->accept();
}

QSize SSliderBar::ContentSize() const
{
    // The default size is 100 long and 16 thick, turned to match the orientation.
    return m_vertical ? QSize(16, 100) : QSize(100, 16);
}

} // namespace vy
