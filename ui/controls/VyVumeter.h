#pragma once

#include "ui/controls/VyProgress.h"

namespace vy {

// A level bar a VyVuGroup collects and sets to 0 when it goes.
class VyVumeter : public VyProgress {
    Q_OBJECT
    VY_WIDGET_CLASS(VyVumeter, VyProgress, "vyvumeter")
public:
    explicit VyVumeter(QWidget* parent = nullptr);
};

} // namespace vy
