#pragma once

#include "ui/toolkit/RangeControl.h"

// The classes that used to live here, for code that includes this file.
#include "ui/toolkit/Progress.h"

namespace vy {

// A slider bar with the value interface (range, value) and the slider
// event: EventSliderPos after every change the user makes; SetValue raises
// nothing. Skins: "bkgndSkin" (rail), "posSkin" (selected part from the
// minimum to the thumb), "thumbSkin"; without skins it draws plain shapes.
class SSliderBar : public SRangeControl {
    Q_OBJECT
    VY_WIDGET_CLASS(SSliderBar, SRangeControl, "sliderbar")
public:
    enum Part { kPartNone = 0, kPartRail, kPartSelected, kPartThumb };

    explicit SSliderBar(QWidget* parent = nullptr);

    bool IsVertical() const { return m_vertical; }
    bool IsThumbInRail() const { return m_thumbInRail; }

    virtual QRect GetPartRect(Part part) const;
    // The part under a point: thumb first, then the selected part, the rail.
    Part HitTest(const QPoint& point) const;
    // The value at a point along the rail (the toolkit's drag rule).
    int ValueFromPoint(const QPoint& point) const;

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void OnPaint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    QSize ContentSize() const override;
    // Thumb size along and across the slider.
    QSize ThumbSize() const;
    // Stores a value the user chose and raises the slider event when it changed.
    void ChangeByUser(int value, bool alwaysNotify = false);
    void NotifyPos();

    bool m_vertical = false;
    bool m_thumbInRail = false;
    bool m_dragging = false;
    std::shared_ptr<ISkin> m_railSkin;
    std::shared_ptr<ISkin> m_posSkin;
    std::shared_ptr<ISkin> m_thumbSkin;
    QColor m_colorRail { 0x50, 0x50, 0x50 };
    QColor m_colorPos { 0x64, 0xE7, 0xDD };
    QColor m_colorThumb { 0xFF, 0xFF, 0xFF };
};

} // namespace vy
