#pragma once

namespace vy {

class SWindow;

// Gives every named control under `root` an accessible name (the layout's
// "accessibleName", else its tooltip, its text, its layout name), so screen
// readers and external test drivers find it. Names already set are kept.
void AssignAccessibleNames(SWindow* root);

} // namespace vy
