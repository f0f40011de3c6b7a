// Every window of the frame renders from the product layouts: the main
// window with each page, the device information dialog, the tray menu and
// the main menus. With VY_SCREENSHOT_DIR set the images are kept there.
#include "app/shell/CommonApp.h"
#include "app/shell/DlgDeviceInfo.h"
#include "app/shell/MainDlg.h"
#include "tests/support/app/AppHarness.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/TabCtrl.h"

#include <QMenu>
#include <QPixmap>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vy::test {
namespace {

class WindowRenderTest : public ::testing::Test {
protected:
    void Save(QWidget* widget, const std::string& name)
    {
        ASSERT_NE(widget, nullptr);
        QPixmap image = widget->grab();
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_GT(image.width(), 40) << name;
        const char* dir = std::getenv("VY_SCREENSHOT_DIR");
        const std::string folder = dir ? dir : app.Root();
        EXPECT_TRUE(image.save(QString::fromStdString(folder + "/" + name + ".png"), "PNG")) << name;
    }
    // A popup menu as it opens (laid out, not run).
    void SaveMenu(const std::string& resource, const std::string& name)
    {
        SMenu menu;
        ASSERT_TRUE(menu.LoadMenu(resource)) << resource;
        menu.Menu()->ensurePolished();
        menu.Menu()->adjustSize();
        Save(menu.Menu(), name);
    }
    CAppHarness app;
};

TEST_F(WindowRenderTest, MainWindowPagesDialogAndMenus)
{
    app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    CMainDlg* main = app.MainDlg();
    ASSERT_NE(main, nullptr);
    auto* tabs = main->FindChildByName2<STabCtrl>("tab_main");
    ASSERT_NE(tabs, nullptr);
    const char* const pages[] = { "main_effect", "main_sound", "main_record" };
    for (int i = 0; i < 3; ++i) {
        tabs->SetCurSel(i);
        app.Pump(30);
        Save(main, pages[i]);
    }

    // The dialog closes (and deletes itself) as soon as it loses activation,
    // which the offscreen platform may do at any turn of the event loop: take
    // its picture before the loop runs again.
    QPointer<CDlgDeviceInfo> dialog = new CDlgDeviceInfo(app.Client()->GetProtocol(), main);
    ASSERT_TRUE(dialog->Show(std::nullopt));
    Save(dialog, "device_info");
    if (dialog)
        dialog->SendMessage(WM_CLOSE, 0, 0);

    SaveMenu("smenu:menu_tray", "menu_tray");
    SaveMenu("SMENU:menu_main", "menu_main");
    SaveMenu("SMENU:menu_one", "menu_one");
    SaveMenu("SMENU:menu_one1", "menu_one1");
}

} // namespace
} // namespace vy::test
