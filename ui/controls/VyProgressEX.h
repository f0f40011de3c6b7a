#pragma once

#include "ui/toolkit/SliderBar.h"

namespace vy {

// A level bar of three layered skins whose shown level falls back slowly
// after a peak ("DeclineSpeed" percent of max per repaint).
class VyProgressEX : public SProgress {
    Q_OBJECT
    VY_WIDGET_CLASS(VyProgressEX, SProgress, "vyprogressex")
public:
    explicit VyProgressEX(QWidget* parent = nullptr);
    int ShownValue() const { return m_shown; }
    // The part the "SkinPosMid" cover spans for the current value.
    QRect CoverRect() const;

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void OnPaint(QPainter& painter) override;
    // Lowers the value towards the last shown one; returns it.
    void Decline(bool fallAtZero);
    void DrawLayers(QPainter& painter);

    std::shared_ptr<ISkin> m_bottom;
    std::shared_ptr<ISkin> m_mid;
    std::shared_ptr<ISkin> m_top;
    int m_declineSpeed = 4;
    int m_shown = 0;
};

} // namespace vy
