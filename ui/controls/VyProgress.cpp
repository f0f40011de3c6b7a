/*
 * Paints a level bar from two skins: the widget background first, then "bkgndSkin" over the whole
 * client area, then "posSkin" over the lit part only. The lit part's length comes from
 * level::LitLength for the current value and range. It runs up from the bottom edge when vertical
 * and right from the left edge otherwise. It is then shrunk by the deflate margins read from the
 * attributes.
 */
#include "ui/controls/VyProgress.h"

#include "ui/controls/SliderMath.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"

#include <QPainter>
#include <QPointer>

namespace vy {

VyProgress::VyProgress(QWidget* parent)
    : SProgress(parent)
{
}

bool VyProgress::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    // Both attributes share one branch, and the ternary picks which field receives the parsed
    // integer.
    if (name == "posdeflate-x" || name == "posdeflate-y") {
        (name == "posdeflate-x" ? m_deflateX : m_deflateY) = ParseInt(value);
        return true;
    }
    return SProgress::OnAttribute(name, value, loading);
}

QRect VyProgress::LitRect(bool deflate) const
{
    QRect client = rect();
    int length = m_vertical ? client.height() : client.width();
    int lit = level::LitLength(m_value, m_min, m_max, length);
    // A non-positive length returns an empty rect, so DrawTwoSkins skips the position skin.
    if (lit <= 0)
        return {};
    // A vertical part is anchored at the bottom: height 100 and lit 30 give top = client.top() +
    // 70, height 30.
    QRect part = m_vertical ? QRect(client.left(), client.top() + client.height() - lit, client.width(), lit)
                            : QRect(client.left(), client.top(), lit, client.height());
    // Margins larger than half the part invert the rect, so isEmpty() turns true and nothing is
    // drawn.
    if (deflate)
        part.adjust(m_deflateX, m_deflateY, -m_deflateX, -m_deflateY);
    return part;
}

void VyProgress::DrawTwoSkins(QPainter& painter, bool deflate)
{
    if (m_bkgndSkin)
        m_bkgndSkin->Draw(painter, rect(), 0);
    QRect lit = LitRect(deflate);
    if (m_posSkin && !lit.isEmpty())
        m_posSkin->Draw(painter, lit, 0);
}

void VyProgress::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    DrawTwoSkins(painter, true);
}

} // namespace vy
