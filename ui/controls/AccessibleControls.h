#pragma once

#include <QString>

class QWidget;

namespace vy {

class SWindow;

// Tells assistive technology (Qt's accessibility interface, so AT-SPI) what
// the layout controls are: name, role and value as the user reads them.
// Idempotent; the first control that needs it installs it.
void InstallControlAccessibility();

// The name a screen reader says: the layout's "accessibleName", else the
// tooltip, the text, the layout name.
QString ReadableName(const SWindow& window);

// The value a control shows, as the user reads it ("35%", "100 Hz +3 dB");
// empty for controls without a value.
QString AccessibleValueText(const QWidget* widget);

// Announces that a control's value changed (after a key, a drag, a wheel).
void AnnounceValueChange(QWidget* widget);

} // namespace vy
