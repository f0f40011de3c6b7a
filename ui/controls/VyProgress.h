#pragma once

#include "ui/toolkit/SliderBar.h"

#include <QPointer>

#include <vector>

namespace vy {

// A level bar drawn from "bkgndSkin" and "posSkin"; the lit part shrinks by
// "posDeflate-x" / "posDeflate-y".
class VyProgress : public SProgress {
    Q_OBJECT
    VY_WIDGET_CLASS(VyProgress, SProgress, "vyprogress")
public:
    explicit VyProgress(QWidget* parent = nullptr);
    // The lit part for the current value (empty at or below min).
    QRect LitRect(bool deflate = true) const;

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void OnPaint(QPainter& painter) override;
    void DrawTwoSkins(QPainter& painter, bool deflate);

    int m_deflateX = 0;
    int m_deflateY = 0;
};

} // namespace vy

// The classes that used to live here, for code that includes this file.
#include "ui/controls/VyProgressEX.h"
#include "ui/controls/VyProgressEX1.h"
#include "ui/controls/VyVuGroup.h"
#include "ui/controls/VyVumeter.h"
