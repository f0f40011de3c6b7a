/*
 * Paints a level bar from three layered skins: the bottom skin over the whole area, the middle
 * skin over a cover rectangle sized from the value, and the top skin over the whole area again.
 * Each repaint first passes the value through level::DeclinedValue together with the last shown
 * value and the decline speed. The result becomes both the value and the shown value, so after a
 * peak the display falls back over successive repaints.
 */
#include "ui/controls/VyProgressEX.h"

#include "ui/controls/SliderMath.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"

#include <QPainter>
#include <QPointer>

namespace vy {

VyProgressEX::VyProgressEX(QWidget* parent)
    : SProgress(parent)
{
}

bool VyProgressEX::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "skinposbottom" || name == "skinposmid" || name == "skinpostop") {
        // The resolved skin is stored even when null, so an unresolvable name clears that layer.
        // False is returned only when a non-empty name failed to resolve.
        auto skin = ResolveSkin(value);
        (name == "skinposbottom" ? m_bottom : name == "skinposmid" ? m_mid : m_top) = skin;
        return skin != nullptr || value.empty();
    }
    if (name == "declinespeed") {
        m_declineSpeed = ParseInt(value, 4);
        return true;
    }
    return SProgress::OnAttribute(name, value, loading);
}

QRect VyProgressEX::CoverRect() const
{
    QRect client = rect();
    int length = m_vertical ? client.height() : client.width();
    // The cover runs down from the top edge when vertical and in from the right edge otherwise:
    // width 100 and cover 40 give x = left + 60, width 40.
    int cover = level::CoverLength(m_value, m_min, m_max, length);
    if (m_vertical)
        return QRect(client.left(), client.top(), client.width(), cover);
    return QRect(client.left() + client.width() - cover, client.top(), cover, client.height());
}

void VyProgressEX::Decline(bool fallAtZero)
{
    m_value = level::DeclinedValue(m_value, m_shown, m_declineSpeed, m_max, fallAtZero);
    // The declined value overwrites m_value, so the next repaint declines further from it rather
    // than from the peak.
    m_shown = m_value;
}

void VyProgressEX::DrawLayers(QPainter& painter)
{
    if (m_bottom)
        m_bottom->Draw(painter, rect(), 0);
    if (m_mid) {
        QRect cover = CoverRect();
        // An empty cover skips the middle layer, leaving the bottom and top layers.
        if (!cover.isEmpty())
            m_mid->Draw(painter, cover, 0);
    }
    if (m_top)
        m_top->Draw(painter, rect(), 0);
}

void VyProgressEX::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    // Declining happens inside painting, so the fall rate follows how often the widget repaints.
    Decline(false);
    DrawLayers(painter);
}

} // namespace vy
