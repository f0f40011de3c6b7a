/*
 * Implements a rotary knob whose value maps to an angle kappa within a travel of 360 minus the
 * included angle m_alpha. The centre m_cx/m_cy is set on resize, and every angle and dot
 * calculation depends on it. A press outside the inner third jumps the value towards the clicked
 * angle and then drags by angle. A press inside it drags vertically, covering the whole range over
 * 200 pixels. Keys and the wheel step the value. Every change is announced to accessibility and
 * raised through NotifyPos. Painting layers an arc, a value-dependent background state, a dot, a
 * rotated pointer image and the focus mark.
 */
#include "ui/controls/VyRotaryKnob.h"

#include "ui/controls/AccessibleControls.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/UiApp.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

namespace vy {

VyRotaryKnob::VyRotaryKnob(QWidget* parent)
    : SSliderBar(parent)
{
    m_commandOnClick = true;
    // Strong focus lets Tab and clicks focus the knob; wheelEvent also checks this policy before
    // taking focus.
    setFocusPolicy(Qt::StrongFocus);
}

bool VyRotaryKnob::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "includedangle") {
        auto v = ParseReal(value);
        // The gap must lie in [0, 360) so that some travel remains; a rejected value keeps the
        // previous gap.
        if (!v || *v < 0 || *v >= 360)
            return false;
        m_alpha = *v;
        UpdateAngleAndDot();
        return true;
    }
    if (name == "dotskin") {
        m_dotSkin = ResolveSkin(value);
        return m_dotSkin != nullptr || value.empty();
    }
    if (name == "slashskin") {
        // The pointer is kept as a plain image because OnPaint draws it rotated.
        QImage image = CUiApp::Instance().LoadImage(value);
        if (image.isNull())
            return false;
        m_slash = image;
        return true;
    }
    if (name == "dotradius") {
        m_dotRadius = ParseInt(value, 20);
        UpdateAngleAndDot();
        return true;
    }
    if (name == "fgradius") {
        m_fgRadius = ParseInt(value);
        return true;
    }
    if (name == "fgmarin") {
        // Exactly four integers are required, in QMargins order: left, top, right, bottom.
        auto v = ParseIntList(value);
        if (v.size() != 4)
            return false;
        m_fgMargin = QMargins(v[0], v[1], v[2], v[3]);
        return true;
    }
    if (name == "fgpaintarc") {
        m_paintArc = ParseInt(value, 1) != 0;
        return true;
    }
    if (name == "pointersize" || name == "poniteroffset") {
        auto v = ParseIntList(value);
        if (v.size() != 2)
            return false;
        if (name == "pointersize")
            m_pointerSize = QSize(v[0], v[1]);
        else
            m_pointerOffset = QPoint(v[0], v[1]);
        return true;
    }
    if (name == "colorcircle") {
        // An empty value is rejected before any colour lookup.
        auto c = value.empty() ? std::nullopt : CUiApp::Instance().ResolveColor(value);
        if (!c)
            return false;
        m_colorCircle = *c;
        return true;
    }
    if (name == "bchangebgskin") {
        // Any value other than "0" or "false" enables it, including an empty one.
        m_changeBgSkin = !(value == "0" || value == "false");
        return true;
    }
    if (name == "changebgskinbyvalue1" || name == "changebgskinbyvalue2" || name == "changebgskinbyvalue3") {
        int v = ParseInt(value);
        (name.back() == '1' ? m_v1 : name.back() == '2' ? m_v2 : m_v3) = v;
        return true;
    }
    // The base class stores value/min/max first, so the angle recomputed afterwards uses the new
    // numbers.
    bool known = SSliderBar::OnAttribute(name, value, loading);
    if (name == "value" || name == "min" || name == "max")
        UpdateAngleAndDot();
    return known;
}

int VyRotaryKnob::BackgroundStateNow() const
{
    return m_changeBgSkin ? knob::BackgroundState(m_value, m_v1, m_v2, m_v3) : 0;
}

void VyRotaryKnob::UpdateAngleAndDot()
{
    m_kappa = knob::AngleOfValue(m_value, m_min, m_max, m_alpha);
    // The dot moves only while the angle is within travel; outside it, the old dot stays and
    // OnPaint clamps it.
    if (m_kappa <= 360 - m_alpha)
        m_dot = knob::DotPosition(m_kappa, m_alpha, m_cx, m_cy, m_dotRadius);
}

void VyRotaryKnob::resizeEvent(QResizeEvent* event)
{
    SSliderBar::resizeEvent(event);
    m_cx = width() / 2;
    m_cy = height() / 2;
    // An odd width shifts both coordinates: 51×51 gives centre (26, 26).
    if (width() % 2 != 0) {
        ++m_cx;
        ++m_cy;
    }
    UpdateAngleAndDot();
}

std::optional<double> VyRotaryKnob::AngleAt(const QPoint& p)
{
    auto kappa = knob::AngleOfPoint(p.x() - m_cx, p.y() - m_cy, m_alpha);
    // The dot follows the pointer's direction (not straight down).
    if (kappa && !(p.x() == m_cx && p.y() > m_cy))
        m_dot = knob::DotPosition(*kappa, m_alpha, m_cx, m_cy, m_dotRadius);
    return kappa;
}

bool VyRotaryKnob::NearCentre(const QPoint& p) const
{
    // 9·d² < r² means d < r/3: a 60×60 knob has r = 30, so (dx 6, dy 7) gives 765 < 900, which is
    // inside.
    const int radius = std::min(width(), height()) / 2;
    const int dx = p.x() - m_cx;
    const int dy = p.y() - m_cy;
    return 9 * (dx * dx + dy * dy) < radius * radius; // the inner third
}

void VyRotaryKnob::mousePressEvent(QMouseEvent* event)
{
    // Handlers run by the base press or by the notifications may destroy the knob; QPointer
    // detects that.
    QPointer<VyRotaryKnob> alive(this);
    SWindow::mousePressEvent(event); // the toolkit's press
    if (!alive || event->button() != Qt::LeftButton)
        return;
    QPoint p = event->position().toPoint();
    m_dragFromCentre = NearCentre(p);
    // Outside the centre, the value moves by the step matching the angle between the click and the
    // current value, clamped to the range.
    double kv = knob::AngleOfValue(m_value, m_min, m_max, m_alpha);
    auto kp = m_dragFromCentre ? std::nullopt : AngleAt(p);
    if (kp)
        m_value = std::clamp(m_value + knob::StepForAngle(*kp - kv, m_min, m_max, m_alpha), m_min, m_max);
    // Later moves measure from this anchor value and start point, not from the previous move.
    m_anchor = m_value;
    m_dragStart = p;
    m_guard.Reset();
    update();
    AnnounceValueChange(this);
    NotifyPos();
    if (alive)
        m_dragging3 = true;
}

void VyRotaryKnob::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging3)
        return;
    if (m_dragFromCentre) {
        // The whole range over kCentreDragSpan pixels.
        constexpr int kCentreDragSpan = 200;
        // Upward motion raises the value: with a range of 0..100, moving up 50 pixels adds
        // 50·100/200 = 25 to the anchor.
        const int moved = m_dragStart.y() - event->position().toPoint().y();
        const int n = std::clamp(m_anchor + moved * (m_max - m_min) / kCentreDragSpan, m_min, m_max);
        if (n != m_value) {
            // The pointer here is not an angle, so the dot is placed from the new value.
            m_dot = knob::DotPosition(knob::AngleOfValue(n, m_min, m_max, m_alpha), m_alpha, m_cx, m_cy, m_dotRadius);
            if (!StoreDragValue(n))
                return;
        }
        update();
        return;
    }
    // Both angles are taken relative to the press point, and their difference is added to the
    // anchor.
    auto ks = knob::AngleOfPoint(m_dragStart.x() - m_cx, m_dragStart.y() - m_cy, m_alpha);
    auto kn = AngleAt(event->position().toPoint());
    if (!ks || !kn)
        return;
    int n = std::clamp(m_anchor + knob::StepForAngle(*kn - *ks, m_min, m_max, m_alpha), m_min, m_max);
    // Only a value returned by the guard is stored and raised.
    if (auto stored = m_guard.Step(m_value, n, m_min, m_max)) {
        if (!StoreDragValue(*stored))
            return;
    }
    update();
}

// A value reached by a drag: kept, told to screen readers and raised. False
// when a handler of the event destroyed the knob.
bool VyRotaryKnob::StoreDragValue(int value)
{
    m_value = value;
    m_kappa = knob::AngleOfValue(m_value, m_min, m_max, m_alpha);
    QPointer<VyRotaryKnob> alive(this);
    AnnounceValueChange(this);
    NotifyPos();
    return alive;
}

void VyRotaryKnob::mouseReleaseEvent(QMouseEvent* event)
{
    // The repaint and guard reset happen only if a drag was active; the base release always runs.
    if (event->button() == Qt::LeftButton) {
        if (m_dragging3) {
            update();
            m_guard.Reset();
        }
        m_dragging3 = false;
    }
    SWindow::mouseReleaseEvent(event);
}

void VyRotaryKnob::keyPressEvent(QKeyEvent* event)
{
    // Keys that slider::KeyValue does not map go to the base handler.
    auto v = slider::KeyValue(event->key(), m_value, m_min, m_max);
    if (!v) {
        SWindow::keyPressEvent(event);
        return;
    }
    SetValue(*v);
    // The angle and dot are recomputed so that the next paint matches the new value.
    UpdateAngleAndDot();
    AnnounceValueChange(this);
    NotifyPos();
}

void VyRotaryKnob::wheelEvent(QWheelEvent* event)
{
    if (focusPolicy() & Qt::StrongFocus)
        setFocus(Qt::MouseFocusReason);
    // Each wheel event is one step whatever its size, and a zero vertical delta counts as a step
    // down.
    SetValue(m_value + (event->angleDelta().y() > 0 ? 1 : -1));
    UpdateAngleAndDot();
    AnnounceValueChange(this);
    NotifyPos();
    event->accept();
}

void VyRotaryKnob::OnPaint(QPainter& painter)
{
    // During a drag, the dot set by the drag is kept rather than recomputed.
    if (!m_dragging3)
        UpdateAngleAndDot();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    double travel = 360 - m_alpha;
    if (m_paintArc) {
        double drawn = m_kappa;
        // At an end of the range, an angle outside the travel is snapped to that end so the arc is
        // full or empty.
        if (m_value == m_max && (drawn > travel || drawn < 0))
            drawn = travel;
        else if (m_value == m_min && (drawn > travel || drawn < 0))
            drawn = 0;
        QRect arc(QPoint(m_cx - m_fgRadius + m_fgMargin.left(), m_cy - m_fgRadius + m_fgMargin.top()),
            QPoint(m_cx + m_fgRadius + m_fgMargin.right(), m_cy + m_fgRadius + m_fgMargin.bottom()));
        // Screen angles grow clockwise; Qt's grow counter-clockwise.
        int start = static_cast<int>(-(90 + m_alpha / 2) * 16);
        int span = static_cast<int>(-drawn * 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colorCircle);
        painter.drawPie(arc, start, span);
        // The outline is drawn only when the filled pie has some extent.
        if (drawn > 0) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(m_colorCircle, 1));
            painter.drawPie(arc, start, span);
        }
    }
    if (m_skin)
        m_skin->Draw(painter, rect(), std::min(BackgroundStateNow(), m_skin->States() - 1));
    if (m_dotSkin) {
        QPoint dot = m_dot;
        // The dot is clamped to the start or end of the travel.
        if (m_kappa <= 0)
            dot = knob::DotPosition(0, m_alpha, m_cx, m_cy, m_dotRadius);
        else if (m_kappa >= travel)
            dot = knob::DotPosition(travel, m_alpha, m_cx, m_cy, m_dotRadius);
        QSize size = m_dotSkin->Size();
        m_dotSkin->Draw(painter, QRect(dot - QPoint(size.width() / 2, size.height() / 2), size), 0);
    }
    if (!m_slash.isNull()) {
        // If either configured dimension is zero, the image's own size is used.
        QSize size = (m_pointerSize.width() != 0 && m_pointerSize.height() != 0) ? m_pointerSize : m_slash.size();
        QRect r(QPoint(m_cx, m_cy) + m_pointerOffset, size);
        // A tall pointer rotates by kappa plus half the gap; a wide one rotates 90° further. The
        // translations make the rotation happen about the centre.
        double angle = r.height() >= r.width() ? m_kappa + m_alpha / 2 : m_kappa + 90 + m_alpha / 2;
        painter.save();
        painter.translate(m_cx, m_cy);
        painter.rotate(angle);
        painter.translate(-m_cx, -m_cy);
        painter.drawImage(r, m_slash);
        painter.restore();
    }
    // The focus mark is drawn last so it lies over every layer.
    DrawFocusMark(painter);
}

} // namespace vy
