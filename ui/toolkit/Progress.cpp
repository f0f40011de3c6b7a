#include "ui/toolkit/Progress.h"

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

SProgress::SProgress(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
}

void SProgress::SetRange(int minValue, int maxValue)
{
    if (maxValue < minValue)
        std::swap(minValue, maxValue);
    m_min = minValue;
    m_max = maxValue;
    m_value = std::clamp(m_value, m_min, m_max);
    update();
}

void SProgress::SetValue(int value)
{
    m_value = std::clamp(value, m_min, m_max);
    update();
}

bool SProgress::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "min" || name == "max") {
        int v = ParseInt(value);
        if (name == "min")
            m_min = v;
        else
            m_max = v;
        if (m_max < m_min)
            (name == "min" ? m_max : m_min) = v;
        m_value = std::clamp(m_value, m_min, m_max);
        return true;
    }
    if (name == "value") {
        m_value = std::clamp(ParseInt(value), m_min, m_max);
        return true;
    }
    if (name == "vertical") {
        m_vertical = ParseBool(value);
        return true;
    }
    if (name == "showpercent") {
        m_showPercent = ParseBool(value);
        return true;
    }
    if (name == "bkgndskin" || name == "posskin") {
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
    return SWindow::OnAttribute(name, value, loading);
}

void SProgress::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    QRect client = rect();
    if (m_bkgndSkin)
        m_bkgndSkin->Draw(painter, client, 0);
    if (m_value > m_min && m_max > m_min) {
        int length = m_vertical ? client.height() : client.width();
        int lit = static_cast<int>(static_cast<long long>(m_value - m_min) * length / (m_max - m_min));
        QRect part = m_vertical ? QRect(client.left(), client.bottom() + 1 - lit, client.width(), lit)
                                : QRect(client.left(), client.top(), lit, client.height());
        if (m_posSkin)
            m_posSkin->Draw(painter, part, 0);
        else if (!m_bkgndSkin)
            painter.fillRect(part, m_colorPos);
    }
    if (m_showPercent && m_max > m_min) {
        int percent = static_cast<int>(static_cast<long long>(m_value - m_min) * 100 / (m_max - m_min));
        DrawText(painter, client, QStringLiteral("%1%").arg(percent), Qt::AlignCenter);
    }
}

} // namespace vy
