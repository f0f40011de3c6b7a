#pragma once

#include "ui/toolkit/Window.h"

namespace vy {

// A progress bar: "bkgndSkin" over the whole bar, "posSkin" over the part up
// to the value; value interface as the slider bar.
class SProgress : public SWindow {
    Q_OBJECT
    VY_WIDGET_CLASS(SProgress, SWindow, "progress")
public:
    explicit SProgress(QWidget* parent = nullptr);

    void SetRange(int minValue, int maxValue);
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    virtual void SetValue(int value);
    int GetValue() const { return m_value; }
    bool IsVertical() const { return m_vertical; }
    std::shared_ptr<ISkin> BkgndSkin() const { return m_bkgndSkin; }
    std::shared_ptr<ISkin> PosSkin() const { return m_posSkin; }

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void OnPaint(QPainter& painter) override;

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    bool m_vertical = false;
    bool m_showPercent = false;
    std::shared_ptr<ISkin> m_bkgndSkin;
    std::shared_ptr<ISkin> m_posSkin;
    QColor m_colorPos { 0x64, 0xE7, 0xDD };
};

} // namespace vy
