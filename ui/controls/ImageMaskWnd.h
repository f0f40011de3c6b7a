#pragma once

#include "ui/toolkit/Window.h"

namespace vy {

// An image drawn through the alpha channel of a mask image.
class SImageMaskWnd : public SWindow {
    Q_OBJECT
    VY_WIDGET_CLASS(SImageMaskWnd, SWindow, "imageMask")
public:
    explicit SImageMaskWnd(QWidget* parent = nullptr);
    // The image as drawn (skin cut by the mask), at the control's size.
    QImage Composed() const;

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void DrawBackground(QPainter& painter) override;

private:
    QImage m_image;
    QImage m_mask;
};

} // namespace vy
