/*
 * A round handle that can be dragged. Its position is kept as fractions of the parent's size. The
 * "xfloat"/"yfloat" attributes set these fractions and, outside loading, move the widget;
 * MoveCentreTo moves the widget and recomputes them. A left-button press starts a drag and records
 * the pointer's offset from the centre. Each mouse move computes the proposed centre, holds any
 * locked axis, and fires EventThumbMoving with the proposed and current centres in the owner's
 * top-level window coordinates; the handle does not move itself. Painting fills an ellipse with a
 * radial gradient from the centre colour to its rim colour.
 */
#include "ui/controls/MoveThumb.h"

#include "ui/controls/ControlEvents.h"
#include "ui/controls/EqMath.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/UiApp.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace vy {

SMoveThumb::SMoveThumb(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
}

QColor SMoveThumb::RimColor(const QColor& centre)
{
    // Each colour channel goes through eq::RimChannel, and the alpha is kept.
    return QColor(
        eq::RimChannel(centre.red()), eq::RimChannel(centre.green()), eq::RimChannel(centre.blue()), centre.alpha());
}

bool SMoveThumb::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "xfloat" || name == "yfloat") {
        (name == "xfloat" ? m_xFloat : m_yFloat) = ParseReal(value).value_or(0);
        if (!loading)
            PlaceFromFloats();
        return true;
    }
    if (name == "canxmove" || name == "canymove") {
        (name == "canxmove" ? m_canXMove : m_canYMove) = ParseInt(value, 1) != 0;
        return true;
    }
    // "canoutsize" is accepted and has no effect.
    if (name == "canoutsize")
        return true;
    if (name == "centercolor") {
        auto c = CUiApp::Instance().ResolveColor(value);
        // A colour that cannot be resolved rejects the attribute and keeps the previous colour.
        if (!c)
            return false;
        m_centerColor = *c;
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

void SMoveThumb::PlaceFromFloats()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    QSize size = sizeHint();
    // Each fraction is multiplied by the parent's size and truncated. For example, xFloat 0.25
    // with a parent width of 203 gives x = 50.
    move(static_cast<int>(m_xFloat * parent->width()), static_cast<int>(m_yFloat * parent->height()));
    resize(size);
}

void SMoveThumb::MoveCentreTo(const QPoint& centre)
{
    QWidget* parent = parentWidget();
    QSize size = sizeHint();
    // With a 16×16 size hint, centre (100,40) gives the top-left corner (92,32).
    QPoint topLeft(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    setGeometry(QRect(topLeft, size));
    // With a zero-size parent the fractions are left unchanged, which avoids dividing by zero.
    if (parent && parent->width() > 0 && parent->height() > 0) {
        m_xFloat = static_cast<double>(topLeft.x()) / parent->width();
        m_yFloat = static_cast<double>(topLeft.y()) / parent->height();
    }
}

void SMoveThumb::OnPaint(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px antialiased outline inside the widget.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QRadialGradient gradient(r.center(), r.width() / 2);
    gradient.setColorAt(0, m_centerColor);
    gradient.setColorAt(1, RimColor(m_centerColor));
    painter.setBrush(gradient);
    painter.setPen(QPen(m_centerColor, 1));
    painter.drawEllipse(r);
}

void SMoveThumb::mousePressEvent(QMouseEvent* event)
{
    SWindow::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    QPoint pointer = mapToParent(event->position().toPoint());
    // Keeping the grab offset means the proposed centre stays at the same distance from the
    // pointer as at the press, so the handle does not jump under the pointer.
    m_grabOffset = pointer - Centre();
    setCursor(Qt::SizeAllCursor);
}

void SMoveThumb::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    QPoint current = Centre();
    QPoint proposed = mapToParent(event->position().toPoint()) - m_grabOffset;
    // A locked axis keeps the current coordinate, so the event reports movement only along the
    // free axis.
    if (!m_canXMove)
        proposed.setX(current.x());
    if (!m_canYMove)
        proposed.setY(current.y());
    QWidget* parent = parentWidget();
    auto toHost = [&](const QPoint& p) {
        // If the parent is not an SWindow, the points stay in the parent's coordinates.
        SWindow* owner = qobject_cast<SWindow*>(parent);
        if (!owner)
            return p;
        return owner->mapTo(owner->window(), p);
    };
    EventThumbMoving moving(this, GetID(), toHost(proposed), toHost(current));
    FireEvent(moving);
}

void SMoveThumb::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Only releasing the left button ends the drag, matching the press that started it.
        m_dragging = false;
        unsetCursor();
    }
    SWindow::mouseReleaseEvent(event);
}

} // namespace vy
