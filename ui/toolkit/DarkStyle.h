#pragma once

class QWidget;
class QPalette;

namespace vy {

// The program's dark colours for Qt's own windows (the file dialogs), which
// the layouts do not draw: without it they come up light, in the desktop's
// style, over the dark window.
QPalette DarkPalette();
void ApplyDarkStyle(QWidget& window);

} // namespace vy
