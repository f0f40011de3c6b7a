#pragma once

#include <QString>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace vy::test {

// Saves a picture of `widget` as <VY_SCREENSHOT_DIR>/<name>.png when that
// variable names a folder, for looking at the program's windows.
inline void SaveScreenshot(QWidget& widget, const std::string& name)
{
    const char* dir = std::getenv("VY_SCREENSHOT_DIR");
    if (dir && *dir)
        widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"), "PNG");
}

} // namespace vy::test
