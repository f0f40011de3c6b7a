// Every window of the frame renders from the product layouts: the main
// window with each page, the device information dialog, the tray menu and
// the main menus. With VY_SCREENSHOT_DIR set the images are kept there.
#include "tests/support/app/AppHarness.h"
#include "tests/support/app/WindowPictures.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vy::test {
namespace {

TEST(WindowRenderTest, MainWindowPagesDialogAndMenus)
{
    CAppHarness app;
    app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    const char* dir = std::getenv("VY_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? dir : app.Root();
    const std::vector<SWindowPicture> pictures = SaveWindowPictures(app, folder);
    ASSERT_EQ(pictures.size(), 8u);
    for (const SWindowPicture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        EXPECT_TRUE(picture.saved);
        EXPECT_GT(picture.width, 40);
        EXPECT_FALSE(QImage(QString::fromStdString(folder + "/" + picture.name + ".png")).isNull());
    }
}

} // namespace
} // namespace vy::test
