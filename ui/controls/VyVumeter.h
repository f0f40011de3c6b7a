#pragma once

#include "ui/controls/VyProgress.h"

namespace vy {

class VyVumeter : public VyProgress {
    Q_OBJECT
    VY_WIDGET_CLASS(VyVumeter, VyProgress, "vyvumeter")
public:
    explicit VyVumeter(QWidget* parent = nullptr)
        : VyProgress(parent)
    {
    }
};

} // namespace vy
