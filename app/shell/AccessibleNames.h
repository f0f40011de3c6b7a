#pragma once

namespace vy {

class SWindow;

// Gives every named control under `root` an accessible name (its tooltip,
// else its text, else its layout name), so screen readers and external test
// drivers find it. Names a layout set already are kept.
void AssignAccessibleNames(SWindow* root);

} // namespace vy
