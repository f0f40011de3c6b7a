#pragma once

#include <vector>

class QWidget;

namespace vy {

// The controls Tab visits inside the window `root`, in reading order: each
// container's children top to bottom and left to right (rows by their top
// edge), a container's controls before those of its next sibling. Only
// controls the user can see and use, that take the focus by Tab.
std::vector<QWidget*> FocusChain(QWidget* root);

// The control Tab (forward) or Shift+Tab moves to from `from`, going round;
// the first (last) control when `from` is not in the chain; null when the
// window has none.
QWidget* NextInFocusChain(QWidget* root, QWidget* from, bool forward);

} // namespace vy
