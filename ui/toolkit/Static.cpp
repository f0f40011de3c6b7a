/*
 * Implements three simple window kinds: a text label, a caption strip that moves its top-level
 * window, and an image window that draws one skin state over its whole area. All three
 * constructors turn off the command on click.
 */
#include "ui/toolkit/Static.h"

#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace vy {

SStatic::SStatic(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
}

SCaption::SCaption(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
}

void SCaption::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The desktop moves the window where it can (on Wayland nothing else
        // can); otherwise the window follows the mouse.
        QWindow* handle = window()->windowHandle();
        // startSystemMove hands the move to the window system and returns false when it cannot.
        // Only then does the caption track the drag itself in mouseMoveEvent.
        m_dragging = !(handle && handle->startSystemMove());
        // The offset from the window's corner keeps the grabbed point of the window under the
        // cursor while it moves.
        m_grab = event->globalPosition().toPoint() - window()->pos();
    }
    SWindow::mousePressEvent(event);
}

void SCaption::mouseMoveEvent(QMouseEvent* event)
{
    // Any move without the left button held ends a manual drag.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - m_grab);
    else
        m_dragging = false;
}

SImageWnd::SImageWnd(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
}

bool SImageWnd::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "iconindex") {
        m_iconIndex = ParseInt(value);
        return true;
    }
    if (name == "src") {
        m_skin = ResolveSkin(value);
        // A src that cannot be resolved clears the skin and reports failure.
        return m_skin != nullptr;
    }
    return SWindow::OnAttribute(name, value, loading);
}

void SImageWnd::DrawBackground(QPainter& painter)
{
    if (m_colorBkgnd.isValid())
        painter.fillRect(rect(), m_colorBkgnd);
    if (m_skin)
        m_skin->Draw(painter, rect(), m_iconIndex);
}

} // namespace vy
