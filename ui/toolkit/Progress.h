#pragma once

#include "ui/toolkit/RangeControl.h"

namespace vy {

// A progress bar: "bkgndSkin" over the whole bar, "posSkin" over the part up
// to the value; value interface as the slider bar.
class SProgress : public SRangeControl {
    Q_OBJECT
    VY_WIDGET_CLASS(SProgress, SRangeControl, "progress")
public:
    explicit SProgress(QWidget* parent = nullptr);

    bool IsVertical() const { return m_vertical; }
    std::shared_ptr<ISkin> BkgndSkin() const { return m_bkgndSkin; }
    std::shared_ptr<ISkin> PosSkin() const { return m_posSkin; }

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void OnPaint(QPainter& painter) override;

    bool m_vertical = false;
    bool m_showPercent = false;
    std::shared_ptr<ISkin> m_bkgndSkin;
    std::shared_ptr<ISkin> m_posSkin;
    QColor m_colorPos { 0x64, 0xE7, 0xDD };
};

} // namespace vy
