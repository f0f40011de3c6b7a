#pragma once

#include "ui/toolkit/Window.h"

#include <QPointer>

#include <vector>

namespace vy {

class VyVumeter;

// Collects its vyvumeter children; sets them to 0 when it goes.
class VyVuGroup : public SWindow {
    Q_OBJECT
    VY_WIDGET_CLASS(VyVuGroup, SWindow, "vyvugroup")
public:
    explicit VyVuGroup(QWidget* parent = nullptr);
    ~VyVuGroup() override;
    const std::vector<QPointer<VyVumeter>>& Meters() const { return m_meters; }

protected:
    void OnInitFinished(const pugi::xml_node& node) override;

private:
    std::vector<QPointer<VyVumeter>> m_meters;
    std::vector<int> m_levels;
};

} // namespace vy
