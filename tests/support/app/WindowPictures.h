#pragma once

#include <string>
#include <vector>

namespace vy::test {

class CAppHarness;

// One picture of a window of the program, as SaveWindowPictures took it.
struct SWindowPicture {
    std::string name; // the file is <folder>/<name>.png
    int width = 0;
    int height = 0;
    bool saved = false;
};

// Pictures of the program's windows as a user meets them, from a started
// program: the main window with each of its pages, the device information
// dialog, the tray menu and the main menus. Each is saved as
// <folder>/<name>.png; a window that could not be had has no file.
std::vector<SWindowPicture> SaveWindowPictures(CAppHarness& app, const std::string& folder);

} // namespace vy::test
