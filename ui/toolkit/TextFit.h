#pragma once

#include <QFont>
#include <QSize>
#include <QString>

namespace vy {

// How a control's text is laid into its box: as it is when it fits; a hotkey
// suffix such as "(Ctrl+Shift+Home)" moved to a second line when the text is
// too wide for one line and two lines fit the height; otherwise cut at the end
// with "…". `elided` says that the whole text is not shown, so the control
// offers it as a tooltip.
struct STextFit {
    QString shown; // lines separated by '\n'
    bool elided = false;
};

STextFit FitText(const QFont& font, const QString& text, const QSize& box, bool wordWrap);

} // namespace vy
