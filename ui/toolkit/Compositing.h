#pragma once

namespace vy {

// Whether the screen composites windows, so that a window's transparent
// pixels show what lies below. On X11 a compositing manager owns the
// selection _NET_WM_CM_S<screen>; without one, transparent pixels are black.
// Wayland always composites; other platforms (offscreen) count as composited.
bool ScreenComposites();

} // namespace vy
