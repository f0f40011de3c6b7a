// SWindow: skins, background, text.
#include "ui/toolkit/Window.h"

#include "base/Log.h"
#include "base/Utf.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/TextFit.h"
#include "ui/toolkit/UiApp.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vy {

// ---------------------------------------------------------------- painting

int SWindow::SkinState() const
{
    // Disabled wins over pushed, and pushed over hover; the number is the skin state that is
    // drawn.
    if (!isEnabled())
        return 3;
    if (m_pushed)
        return 2;
    if (m_hover)
        return 1;
    return 0;
}

int SWindow::TextAlignFlags() const
{
    // A negative m_align means it was never set, so the text is left-aligned and centred
    // vertically.
    int flags = m_align < 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : m_align;
    if (m_multiLine)
        flags |= Qt::TextWordWrap;
    return flags;
}

void SWindow::paintEvent(QPaintEvent*)
{
    // m_elidedText is cleared before each paint, so text that now fits no longer brings the
    // full-text tooltip.
    m_elidedText.clear();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    OnPaint(painter);
}

void SWindow::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    DrawContent(painter);
    DrawFocusMark(painter);
}

void SWindow::DrawFocusMark(QPainter& painter) const
{
    // A focus skin is drawn for any focus, mouse focus included, while the ring is drawn only for
    // keyboard focus.
    if (m_focusSkin && hasFocus())
        m_focusSkin->Draw(painter, rect(), 0);
    else if (m_keyboardFocus && hasFocus())
        DrawFocusRing(painter);
}

// Where the keyboard is: a ring in the accent colour, shown only when the
// focus came by the keyboard, so that a click leaves no ring behind.
QColor SWindow::AccentColor()
{
    static const QColor fallback(0x64, 0xE7, 0xDD);
    return CUiApp::Instance().ResolveColor("@color/accent").value_or(fallback);
}

void SWindow::DrawFocusRing(QPainter& painter) const
{
    const QColor accent = AccentColor();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent, 2));
    // The 2-pixel pen is centred on the path, so insetting by 1 keeps the whole ring inside the
    // control.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    painter.restore();
}

void SWindow::DrawBackground(QPainter& painter)
{
    if (m_colorBkgnd.isValid() && m_colorBkgnd.alpha() > 0)
        painter.fillRect(rect(), m_colorBkgnd);
    if (m_skin)
        m_skin->Draw(painter, rect(), SkinState() < m_skin->States() ? SkinState() : 0);
}

void SWindow::DrawContent(QPainter& painter)
{
    if (!m_text.empty())
        DrawText(painter, ClientRect(), ToQString(m_text), TextAlignFlags());
}

void SWindow::DrawText(QPainter& painter, const QRect& rect, const QString& text, int alignFlags) const
{
    painter.save();
    painter.setFont(font());
    painter.setPen(isEnabled() ? m_colorText : m_colorTextDisable);
    const STextFit fit = FitText(painter.font(), text, rect.size(), alignFlags & Qt::TextWordWrap);
    // The full text is kept for SWindow::event, which offers it as a tooltip.
    if (fit.elided)
        m_elidedText = text;
    // When fitting changed the text, word wrap is dropped, so the shortened text is drawn without
    // wrapping.
    painter.drawText(rect, fit.shown == text ? alignFlags : (alignFlags & ~Qt::TextWordWrap), fit.shown);
    painter.restore();
}

} // namespace vy
