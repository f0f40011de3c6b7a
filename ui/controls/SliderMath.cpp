/*
 * Pure arithmetic for the slider, knob and level-bar controls: rail positions and key presses
 * become clamped values, knob angles and points convert both ways, and values become skin state
 * indices and pixel lengths. Most functions widen to 64-bit before multiplying so that a range
 * times a pixel count cannot overflow int. The only state is CWrapGuard's two flags, which persist
 * across Step calls within one drag until Reset clears them.
 */
#include "ui/controls/SliderMath.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace vy::slider {

int JumpValue(int minValue, int maxValue, const QRect& rail, const QPoint& point, bool vertical)
{
    // Range counts both ends, so 0..9 gives 10. Vertical: the bottom edge maps to the minimum and
    // the top to one past the maximum. Example: rail top 0, height 100, 0..9: y 95 gives 10*5/100
    // = 0, y 50 gives 5, y 0 gives 10, which the caller must clamp.
    long long range = static_cast<long long>(maxValue) - minValue + 1;
    if (vertical) {
        long long top = rail.top();
        long long bottom = rail.top() + rail.height();
        // A zero-length rail would divide by zero; it yields the minimum instead.
        if (bottom == top)
            return minValue;
        return static_cast<int>(minValue + range * (bottom - point.y()) / (bottom - top));
    }
    long long left = rail.left();
    long long right = rail.left() + rail.width();
    if (right == left)
        return minValue;
    // Horizontal runs the other way: the left edge gives the minimum. Example: left 0, width 200,
    // 0..99: x 50 gives 50*100/200 = 25.
    return static_cast<int>(minValue + (point.x() - left) * range / (right - left));
}

int DragValue(int anchor, int delta, int minValue, int maxValue, int railLength)
{
    // With no rail length there is no pixel scale, so the drag changes nothing and only the anchor
    // is clamped.
    if (railLength <= 0)
        return std::clamp(anchor, minValue, maxValue);
    // Example: anchor 50, delta 20, range 0..99, rail 200: 50 + 20*100/200 = 60. Division
    // truncates toward zero, so small drags of either sign move nothing.
    long long n
        = anchor + static_cast<long long>(delta) * (static_cast<long long>(maxValue) - minValue + 1) / railLength;
    return static_cast<int>(std::clamp<long long>(n, minValue, maxValue));
}

std::optional<int> KeyValue(int qtKey, int value, int minValue, int maxValue)
{
    // Working in long long keeps value + 10 from overflowing when value is near INT_MAX; the clamp
    // then brings it back into range.
    long long v = value;
    // Page Up/Down move ten steps, as on every other slider the user knows.
    constexpr long long page = kPageSteps;
    switch (qtKey) {
    case Qt::Key_PageUp:
        v += page;
        break;
    case Qt::Key_PageDown:
        v -= page;
        break;
    // End goes to the minimum and Home to the maximum.
    case Qt::Key_End:
        v = minValue;
        break;
    case Qt::Key_Home:
        v = maxValue;
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        v -= 1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        v += 1;
        break;
    default:
        return std::nullopt;
    }
    // Example: value 95 in 0..99 with Page Up gives 105, clamped to 99.
    return static_cast<int>(std::clamp<long long>(v, minValue, maxValue));
}

QPoint TipPoint(const QRect& thumb, int chars, bool vertical)
{
    // Example: thumb at (100,50) sized 20x10 with 3 characters: vertical gives (100-18-15,
    // 50+5-11) = (67,44), left of the thumb; horizontal gives (100+(20-18-10)/2, 70) = (96,70),
    // below it.
    int l = thumb.left();
    int t = thumb.top();
    int r = thumb.left() + thumb.width();
    int b = thumb.top() + thumb.height();
    if (vertical)
        return { l - 6 * chars - 15, t + (b - t) / 2 - 11 };
    return { l + (r - l - 6 * chars - 10) / 2, b + 10 };
}

int SkinStateIndex(int states, bool disabled, bool dragging, bool hoverThumb, bool focused)
{
    // Conditions are tested in priority order, so a disabled thumb under the mouse counts as
    // disabled only.
    enum { kDisabled, kDragging, kHover, kFocused, kNormal } condition;
    if (disabled)
        condition = kDisabled;
    else if (dragging)
        condition = kDragging;
    else if (hoverThumb)
        condition = kHover;
    else if (focused)
        condition = kFocused;
    else
        condition = kNormal;
    // Focused and dragging share an index. Example: with 3 states hover gives 1 and dragging 2,
    // but disabled gives 0 because only a 4-state skin has a disabled image (index 3). Any other
    // count, including 1, always gives 0.
    switch (states) {
    case 2:
        return (condition == kDragging || condition == kFocused) ? 1 : 0;
    case 3:
        return (condition == kDragging || condition == kFocused) ? 2 : (condition == kHover ? 1 : 0);
    case 4:
        if (condition == kDisabled)
            return 3;
        return (condition == kDragging || condition == kFocused) ? 2 : (condition == kHover ? 1 : 0);
    default:
        return 0;
    }
}

} // namespace vy::slider

namespace vy::knob {

double AngleOfValue(int value, int minValue, int maxValue, double alpha)
{
    // Equal ends would divide by zero; the knob then rests at 0. Example: 0..100, alpha 60: value
    // 50 gives 300*50/100 = 150.
    if (maxValue == minValue)
        return 0;
    return (360.0 - alpha) * (value - minValue) / static_cast<double>(maxValue - minValue);
}

std::optional<double> AngleOfPoint(int dx, int dy, double alpha)
{
    if (dx == 0 && dy == 0)
        return std::nullopt;
    // Degrees from atan2 with y growing downward, so straight down is about +90 (not exactly, as
    // kRadToDeg uses 3.14).
    double r = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * kRadToDeg;
    // Straight left (dy = 0) belongs with the lower-left quadrant: atan2
    // gives +180 there, which would read as beyond the maximum.
    if (dx < 0 && dy >= 0)
        return r - 90 - alpha / 2;
    // Example with alpha 60: up (dx 0, dy -1) gives -90+270-30 = 150; down gives about 330; left
    // gives 180-90-30 = 60. Direction(kappa) turns these back into 270, about 90 and 180, so the
    // alpha-degree dead zone sits centred straight down.
    return r + 270 - alpha / 2;
}

QPoint DotPosition(double kappa, double alpha, int cx, int cy, int radius)
{
    // Direction measures clockwise from the right on screen, which with y down matches cos and sin
    // directly.
    double phi = Direction(kappa, alpha) * kDegToRad;
    return { static_cast<int>(cx + radius * std::cos(phi)), static_cast<int>(cy + radius * std::sin(phi)) };
}

int StepForAngle(double deltaKappa, int minValue, int maxValue, double alpha)
{
    // A dead zone of 360 or more leaves no travel, and 360 - alpha would be zero or negative.
    if (alpha >= 360)
        return 0;
    // Example: 30 degrees over 0..99 with alpha 60: 30*100/300 = 10. trunc drops partial steps
    // toward zero in both directions.
    return static_cast<int>(std::trunc(deltaKappa * (static_cast<double>(maxValue) - minValue + 1) / (360.0 - alpha)));
}

int BackgroundState(int value, int v1, int v2, int v3)
{
    // Example with thresholds 10, 50, 80: 10 gives 0, 49 gives 1, exactly 50 gives 2, 51..80 give
    // 3, 81 gives 4.
    if (value <= v1)
        return 0;
    if (value < v2)
        return 1;
    if (value == v2)
        return 2;
    if (value <= v3)
        return 3;
    return 4;
}

std::optional<int> CWrapGuard::Step(int value, int n, int minValue, int maxValue)
{
    // A jump straight from the maximum to the minimum means the pointer crossed the dead zone; the
    // value is held and the block stays until the pointer comes back to the maximum.
    if (value == maxValue && n == minValue) {
        m_blockedAtMax = true;
        return std::nullopt;
    }
    if (value == minValue && n == maxValue) {
        m_blockedAtMin = true;
        return std::nullopt;
    }
    // Blocks clear only when n returns to the end that was left. Example: at 100 of 0..100, n 0
    // blocks; n 5 is refused; n 100 clears but equals the value; n 98 is then stored.
    if (m_blockedAtMax && n == maxValue)
        m_blockedAtMax = false;
    if (m_blockedAtMin && n == minValue)
        m_blockedAtMin = false;
    if (m_blockedAtMax || m_blockedAtMin)
        return std::nullopt;
    // An unchanged value is reported as nothing to store, so callers fire no change.
    if (n == value)
        return std::nullopt;
    return n;
}

} // namespace vy::knob

namespace vy::level {

int LitLength(int value, int minValue, int maxValue, int length)
{
    // Example: 0..100 over 200 px: value 25 gives 25*200/100 = 50; a value at or below the
    // minimum, or an empty range, gives 0.
    if (value <= minValue || maxValue <= minValue)
        return 0;
    return static_cast<int>(static_cast<long long>(value - minValue) * length / (maxValue - minValue));
}

int DeclinedValue(int value, int shown, int declineSpeed, int maxValue, bool fallAtZero)
{
    // Example: speed 5, maximum 1000: d is 50. Shown 600 and new value 200: 200+50 < 600, so 550
    // is shown. New value 580: 630 is not below 600, so 580 jumps up at once.
    int d = declineSpeed * maxValue / 100;
    // Without fallAtZero a value of exactly 0 skips the fall and is shown at once.
    if ((fallAtZero || value != 0) && value + d < shown)
        return shown - d;
    return value;
}

int CoverLength(int value, int minValue, int maxValue, int length)
{
    if (maxValue <= minValue)
        return 0;
    // Example: 0..100 over 200 px, value 25: 75*200/100 = 150, the complement of LitLength's 50.
    return static_cast<int>(static_cast<long long>(maxValue - value) * length / (maxValue - minValue));
}

} // namespace vy::level
