// SWindow: mouse, focus and enabled-state events.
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
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vy {

// ---------------------------------------------------------------- input

bool SWindow::event(QEvent* event)
{
    // A text cut to fit is offered whole, before the control's own tip.
    if (event->type() == QEvent::ToolTip && !m_elidedText.isEmpty()) {
        // DrawText fills m_elidedText only when the last paint had to cut the text, and paintEvent
        // clears it first, so this full-text tip appears only while the drawn text is shortened.
        QString tip = m_elidedText;
        const QString own = ToQString(m_tip);
        // The control's own tip goes on a second line, unless it is empty or the same as the full
        // text, which would show the same words twice.
        if (!own.isEmpty() && own != m_elidedText)
            tip += u'\n' + own;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        // Returning true keeps QWidget from showing the control's own tip as well.
        return true;
    }
    return QWidget::event(event);
}

void SWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Focus is taken before EventLButtonDown fires, so handlers already see this control as
    // focused.
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    m_pushed = true;
    update();
    EventLButtonDown down(this, ToHost(event->position().toPoint()));
    FireEvent(down);
    event->accept();
}

void SWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A handler of the up event may delete this control; the QPointer becomes null then, and
    // OnClick is not called on a destroyed object.
    QPointer<SWindow> alive(this);
    bool wasPushed = m_pushed;
    m_pushed = false;
    update();
    EventLButtonUp up(this, ToHost(event->position().toPoint()));
    FireEvent(up);
    // A click needs a left press on this control, a release inside its rect, and an id or name to
    // tell it apart; a press dragged outside and released there fires the up event but no click.
    if (alive && wasPushed && rect().contains(event->position().toPoint()) && (m_id != 0 || !m_name.empty()))
        OnClick();
    event->accept();
}

void SWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The event has been through the host's chain: parents do not raise it again.
    EventCtxMenu menu(this, ToHost(event->pos()));
    FireEvent(menu);
    event->accept();
}

void SWindow::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void SWindow::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void SWindow::focusInEvent(QFocusEvent* event)
{
    // Only Tab and Backtab set this flag, so DrawFocusMark draws the ring for keyboard focus but
    // not after a mouse click.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
    update();
    EventSetFocus focus(this);
    FireEvent(focus);
}

void SWindow::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QWidget::focusOutEvent(event);
    update();
    EventKillFocus kill(this);
    FireEvent(kill);
}

void SWindow::changeEvent(QEvent* event)
{
    // SkinState and the text colour both depend on isEnabled, so a change of enabled state must
    // repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace vy
