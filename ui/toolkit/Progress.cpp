/*
 * Paints a progress bar from the range held by SRangeControl, plus its own orientation, percent,
 * skin and color attributes.
 */
#include "ui/toolkit/Progress.h"

#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/UiApp.h"

#include <QPainter>

namespace vy {

SProgress::SProgress(QWidget* parent)
    : SRangeControl(parent)
{
    m_commandOnClick = false;
}

bool SProgress::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "vertical") {
        m_vertical = ParseBool(value);
        return true;
    }
    if (name == "showpercent") {
        m_showPercent = ParseBool(value);
        return true;
    }
    if (name == "bkgndskin" || name == "posskin") {
        // A skin name that does not resolve still clears the old skin, and the attribute is
        // refused. An empty value clears it and is accepted.
        auto skin = ResolveSkin(value);
        (name == "bkgndskin" ? m_bkgndSkin : m_posSkin) = skin;
        return skin != nullptr || value.empty();
    }
    if (name == "colorpos") {
        auto c = CUiApp::Instance().ResolveColor(value);
        if (!c)
            return false;
        m_colorPos = *c;
        return true;
    }
    return SRangeControl::OnAttribute(name, value, loading);
}

void SProgress::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    QRect client = rect();
    if (m_bkgndSkin)
        m_bkgndSkin->Draw(painter, client, 0);
    // For a vertical bar, the lit part grows from the bottom: a client of height 100 (bottom 99)
    // with value 30 of 0..100 gives lit 30 and top 70.
    if (m_value > m_min && m_max > m_min) {
        int length = m_vertical ? client.height() : client.width();
        int lit = ValueOffset(length);
        QRect part = m_vertical ? QRect(client.left(), client.bottom() + 1 - lit, client.width(), lit)
                                : QRect(client.left(), client.top(), lit, client.height());
        // The flat color is drawn only when the bar has no skin at all, so a bar with only a
        // background skin shows no fill.
        if (m_posSkin)
            m_posSkin->Draw(painter, part, 0);
        else if (!m_bkgndSkin)
            painter.fillRect(part, m_colorPos);
    }
    if (m_showPercent && m_max > m_min) {
        // The percentage is truncated: value 2 of 0..3 shows "66%".
        DrawText(painter, client, QStringLiteral("%1%").arg(ValueOffset(100)), Qt::AlignCenter);
    }
}

} // namespace vy
