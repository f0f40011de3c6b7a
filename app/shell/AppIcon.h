#pragma once

#include <QIcon>

namespace vy {

// The program's icon (tray, title bars), from the same drawing the desktop
// entry's icon is installed from.
QIcon AppIcon();

// The application id: the desktop entry's name without ".desktop", the icon's
// name in the icon theme, and the Wayland app id.
constexpr const char* kAppId = "io.github.vyaudio.VyAudio";

} // namespace vy
