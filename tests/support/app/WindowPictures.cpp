/*
 * Grabs PNG pictures of a started program's windows. SaveWindowPictures shows each of the main
 * window's three pages by switching its tab control, grabbing the whole main window each time. It
 * then grabs a device information dialog and four popup menus loaded from resources. Save does
 * every grab and write, so each entry keeps its name even when no window could be had, with zero
 * size and saved false.
 */
#include "tests/support/app/WindowPictures.h"

#include "app/shell/CommonApp.h"
#include "app/shell/DlgDeviceInfo.h"
#include "app/shell/MainDlg.h"
#include "tests/support/app/AppHarness.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/TabCtrl.h"

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>

namespace vy::test {
namespace {

SWindowPicture Save(QWidget* widget, const std::string& folder, const std::string& name)
{
    SWindowPicture picture { name };
    if (!widget)
        return picture;
    const QPixmap image = widget->grab();
    picture.width = image.width();
    picture.height = image.height();
    // saved is true only when the grab gave a non-null image and writing it to <folder>/<name>.png
    // succeeded.
    picture.saved = !image.isNull() && image.save(QString::fromStdString(folder + "/" + name + ".png"), "PNG");
    return picture;
}

// A popup menu as it opens (laid out, not run).
SWindowPicture SaveMenu(const std::string& resource, const std::string& folder, const std::string& name)
{
    SMenu menu;
    if (!menu.LoadMenu(resource))
        return SWindowPicture { name };
    // The menu is polished and sized without being shown or run, so the grab gets the size it
    // would open at.
    menu.Menu()->ensurePolished();
    menu.Menu()->adjustSize();
    return Save(menu.Menu(), folder, name);
}

} // namespace

std::vector<SWindowPicture> SaveWindowPictures(CAppHarness& app, const std::string& folder)
{
    std::vector<SWindowPicture> pictures;
    CMainDlg* main = app.MainDlg();
    auto* tabs = main ? main->FindChildByName2<STabCtrl>("tab_main") : nullptr;
    const char* const pages[] = { "main_effect", "main_sound", "main_record" };
    for (int i = 0; i < 3; ++i) {
        if (tabs) {
            // Pump lets the switched page be laid out and painted before the whole main window is
            // grabbed.
            tabs->SetCurSel(i);
            app.Pump(30);
        }
        pictures.push_back(Save(tabs ? main : nullptr, folder, pages[i]));
    }
    if (tabs)
        tabs->SetCurSel(0);

    // The dialog closes (and deletes itself) as soon as it loses activation,
    // which the offscreen platform may do at any turn of the event loop: take
    // its picture before the loop runs again.
    if (main && app.Client()) {
        // QPointer turns null if the dialog deletes itself, so WM_CLOSE is only sent to a dialog
        // that still exists.
        QPointer<CDlgDeviceInfo> dialog = new CDlgDeviceInfo(app.Client()->GetProtocol(), main);
        pictures.push_back(Save(dialog->Show(std::nullopt) ? dialog.data() : nullptr, folder, "device_info"));
        if (dialog)
            dialog->SendMessage(WM_CLOSE, 0, 0);
    } else {
        pictures.push_back(SWindowPicture { "device_info" });
    }

    pictures.push_back(SaveMenu("smenu:menu_tray", folder, "menu_tray"));
    pictures.push_back(SaveMenu("SMENU:menu_main", folder, "menu_main"));
    pictures.push_back(SaveMenu("SMENU:menu_one", folder, "menu_one"));
    pictures.push_back(SaveMenu("SMENU:menu_one1", folder, "menu_one1"));
    return pictures;
}

} // namespace vy::test
