#pragma once

#include "ui/controls/VyProgressEX.h"

namespace vy {

// As VyProgressEX, letting a value of 0 fall too, and falling back to the
// two-skin drawing when the three layers are not all set.
class VyProgressEX1 : public VyProgressEX {
    Q_OBJECT
    VY_WIDGET_CLASS(VyProgressEX1, VyProgressEX, "vyprogressex1")
public:
    explicit VyProgressEX1(QWidget* parent = nullptr)
        : VyProgressEX(parent)
    {
    }

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void OnPaint(QPainter& painter) override;
};

} // namespace vy
