/*
 * Paints like VyProgressEX, but declines with fallAtZero set. It uses the three layers only when
 * all three skins are present. Otherwise it uses background and position skins with an undeflated
 * lit part, and it accepts and discards "delta".
 */
#include "ui/controls/VyProgressEX1.h"

#include "ui/controls/SliderMath.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"

#include <QPainter>
#include <QPointer>

namespace vy {

bool VyProgressEX1::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    // Accepted here so the attribute never reaches the base parsers.
    if (name == "delta")
        return true;
    return VyProgressEX::OnAttribute(name, value, loading);
}

void VyProgressEX1::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    Decline(true);
    if (m_bottom && m_mid && m_top) {
        DrawLayers(painter);
        return;
    }
    // Same geometry as VyProgress::LitRect without deflate: the lit part grows from the bottom or
    // from the left.
    if (m_bkgndSkin && m_posSkin) {
        m_bkgndSkin->Draw(painter, rect(), 0);
        QRect client = rect();
        int length = m_vertical ? client.height() : client.width();
        int lit = level::LitLength(m_value, m_min, m_max, length);
        if (lit > 0)
            m_posSkin->Draw(painter,
                m_vertical ? QRect(client.left(), client.top() + client.height() - lit, client.width(), lit)
                           : QRect(client.left(), client.top(), lit, client.height()),
                0);
    }
}

} // namespace vy
