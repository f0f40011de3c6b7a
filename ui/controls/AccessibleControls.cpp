/*
 * Wraps each SWindow widget in CAccessibleControl through a factory installed once. The control's
 * role comes from its class, its name from ReadableName when no accessible name is set, and its
 * value from AccessibleValueText. Range controls and the vyeq graph also get Qt's value interface.
 * AnnounceValueChange sends the matching event after a key, drag or wheel.
 */
#include "ui/controls/AccessibleControls.h"

#include "ui/controls/VyEQ.h"
#include "ui/controls/VySlider.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/RangeControl.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace vy {
namespace {

QString PercentText(const SRangeControl& range)
{
    // Computed in long long so that (value - min) * 100 cannot overflow int; a span of zero or
    // less reads as 0%. Example: min -12, max 12, value 0 gives 12 * 100 / 24 = 50%, and the
    // division truncates, so 1 of 3 reads 33%.
    const long long span = static_cast<long long>(range.GetMax()) - range.GetMin();
    if (span <= 0)
        return QStringLiteral("0%");
    const long long percent = (static_cast<long long>(range.GetValue()) - range.GetMin()) * 100 / span;
    return QStringLiteral("%1%").arg(percent);
}

// Checks run in order and the first match wins, so a control with one of these class names keeps
// that role even if it is also an SButton.
QAccessible::Role RoleOf(const SWindow& window)
{
    if (window.IsClass("vyrotaryknob"))
        return QAccessible::Dial;
    if (window.IsClass("sliderbar") || window.IsClass("vyeq"))
        return QAccessible::Slider;
    if (window.IsClass("progress"))
        return QAccessible::ProgressBar;
    if (window.IsClass("radio"))
        return QAccessible::RadioButton;
    if (window.IsClass("check"))
        return QAccessible::CheckBox;
    if (qobject_cast<const SButton*>(&window))
        return QAccessible::Button;
    return QAccessible::Client;
}

// One layout control: its name from the layout (accessibleName), else its
// text, tooltip or layout name; its role by class; its value as shown.
class CAccessibleControl : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CAccessibleControl(SWindow* window)
        : QAccessibleWidget(window, RoleOf(*window))
    {
    }

    SWindow* Window() const { return static_cast<SWindow*>(widget()); }
    SRangeControl* Range() const { return qobject_cast<SRangeControl*>(widget()); }

    // The name falls back to ReadableName only while the widget's own accessibleName property is
    // empty; every other text is Qt's default.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return AccessibleValueText(widget());
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        return ReadableName(*Window());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QAccessible::Role r = role();
        if (r == QAccessible::CheckBox || r == QAccessible::RadioButton) {
            s.checkable = true;
            s.checked = Window()->IsChecked();
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Only range controls and the vyeq graph offer the value interface; setCurrentValue then
        // changes ranges only, and the equaliser ignores it.
        if (t == QAccessible::ValueInterface && (Range() || Window()->IsClass("vyeq")))
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override
    {
        if (SRangeControl* range = Range())
            return range->GetValue();
        // The equaliser reports the key band's gain, and no value while KeyBand() is below 0.
        if (auto* eq = qobject_cast<VyEQ*>(widget()); eq && eq->KeyBand() >= 0)
            return eq->Data().Band(eq->KeyBand()).gain;
        return {};
    }
    void setCurrentValue(const QVariant& value) override
    {
        if (SRangeControl* range = Range())
            range->SetValue(value.toInt());
    }
    QVariant maximumValue() const override
    {
        if (SRangeControl* range = Range())
            return range->GetMax();
        if (auto* eq = qobject_cast<VyEQ*>(widget()))
            return eq->Layout().dbMax;
        return {};
    }
    QVariant minimumValue() const override
    {
        if (SRangeControl* range = Range())
            return range->GetMin();
        if (auto* eq = qobject_cast<VyEQ*>(widget()))
            return eq->Layout().dbMin;
        return {};
    }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* ControlFactory(const QString&, QObject* object)
{
    // Anything that is not an SWindow widget gets nullptr and is left to Qt's other interfaces.
    auto* window = qobject_cast<SWindow*>(object);
    if (!window || !window->isWidgetType())
        return nullptr;
    return new CAccessibleControl(window);
}

} // namespace

QString ReadableName(const SWindow& window)
{
    for (const std::string& s :
        { window.GetAttribute("accessibleName"), window.GetToolTipText(), window.GetWindowText(), window.GetName() })
        if (!s.empty())
            return QString::fromStdString(s);
    return {};
}

void InstallControlAccessibility()
{
    // A function-local static is initialised once, so repeated calls install the factory a single
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(ControlFactory);
        return true;
    }();
    (void)installed;
}

QString AccessibleValueText(const QWidget* widget)
{
    // The equaliser and VySlider are tried before the generic range case, so they read as band
    // text and tip text; other ranges read as a percentage.
    if (const auto* eq = qobject_cast<const VyEQ*>(widget))
        return eq->BandText(eq->KeyBand());
    if (const auto* slider = qobject_cast<const VySlider*>(widget))
        return slider->TipText();
    if (const auto* range = qobject_cast<const SRangeControl*>(widget))
        return PercentText(*range);
    return {};
}

void AnnounceValueChange(QWidget* widget)
{
    QVariant value;
    // Same source as currentValue; other controls, or an equaliser without a key band, send an
    // empty QVariant.
    if (const auto* range = qobject_cast<const SRangeControl*>(widget))
        value = range->GetValue();
    else if (const auto* eq = qobject_cast<const VyEQ*>(widget); eq && eq->KeyBand() >= 0)
        value = eq->Data().Band(eq->KeyBand()).gain;
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace vy
