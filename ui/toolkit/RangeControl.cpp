/*
 * Holds min, max and value for range controls, with the value kept inside [min, max]. SetRange and
 * SetValue repaint; the attribute setters do not.
 */
#include "ui/toolkit/RangeControl.h"

#include "ui/toolkit/AttrParse.h"

#include <algorithm>

namespace vy {

SRangeControl::SRangeControl(QWidget* parent)
    : SWindow(parent)
{
}

void SRangeControl::SetRange(int minValue, int maxValue)
{
    if (maxValue < minValue)
        std::swap(minValue, maxValue);
    m_min = minValue;
    m_max = maxValue;
    // An existing value is re-clamped: value 80 with a new range of 0..50 becomes 50.
    m_value = std::clamp(m_value, m_min, m_max);
    update();
}

void SRangeControl::SetValue(int value)
{
    m_value = std::clamp(value, m_min, m_max);
    update();
}

bool SRangeControl::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    // A bound given past the other one moves the other one with it.
    if (name == "min") {
        // A min above the current max raises the max: "min"=150 with max 100 gives 150..150 and a
        // value of 150.
        m_min = ParseInt(value);
        m_max = std::max(m_max, m_min);
        m_value = std::clamp(m_value, m_min, m_max);
        return true;
    }
    if (name == "max") {
        m_max = ParseInt(value);
        m_min = std::min(m_min, m_max);
        m_value = std::clamp(m_value, m_min, m_max);
        return true;
    }
    if (name == "value") {
        m_value = std::clamp(ParseInt(value), m_min, m_max);
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

int SRangeControl::ValueOffset(int length) const
{
    if (m_max <= m_min)
        return 0;
    // In 64 bits: a range of the whole int span does not overflow.
    const long long range = static_cast<long long>(m_max) - m_min;
    // The result truncates toward zero: value 1 of 0..3 over length 100 gives 33.
    return static_cast<int>((static_cast<long long>(m_value) - m_min) * length / range);
}

} // namespace vy
