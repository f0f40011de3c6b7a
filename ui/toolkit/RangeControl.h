#pragma once

#include "ui/toolkit/Window.h"

namespace vy {

// A control showing a value inside a range (the progress and slider bars):
// the range and value interface and the "min", "max" and "value"
// attributes. The value always stays inside the range.
class SRangeControl : public SWindow {
    Q_OBJECT
public:
    explicit SRangeControl(QWidget* parent = nullptr);

    // Bounds given the wrong way round are swapped.
    void SetRange(int minValue, int maxValue);
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    // Clamped to the range; repaints; raises no event.
    virtual void SetValue(int value);
    int GetValue() const { return m_value; }

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    // How much of `length` the value covers from the minimum; 0 for an
    // empty range.
    int ValueOffset(int length) const;

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
};

} // namespace vy
