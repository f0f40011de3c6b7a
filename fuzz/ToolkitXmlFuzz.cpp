// The toolkit's XML: any document as a UI definition, a window layout and a
// menu, each in a fresh application on the offscreen platform.
#include "ui/controls/CustomControls.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/UiApp.h"

#include "model/FolderResourceProvider.h"

#include <QApplication>
#include <QFontMetrics>

#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QApplication* g_qt = nullptr;
vy::CUiApp* g_app = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_qt = new QApplication(*argc, *argv);
    g_app = new vy::CUiApp;
    // The font database loads the system's font configuration once, on first
    // use; done here, before the first input, it is not taken for a leak of
    // that input. The application goes before the leak check at exit, and
    // the font database with it.
    (void)QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("字A"));
    std::atexit([] {
        delete g_app;
        delete g_qt;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const vy::CFolderResourceProvider demo(VY_SOURCE_DIR "/data/ui-demo");
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size))
        return 0;
    const pugi::xml_node root = doc.document_element();
    {
        // A fresh application: a definition adds to the tables for good.
        vy::CUiApp app(&g_app->Loop());
        vy::RegisterCustomControls(app);
        app.AddResourceProvider(demo);
        app.LoadUiDef("uidef:xml_init");
        app.LoadUiDefXml(root);
        {
            vy::SHostWnd window;
            window.CreateFromXml(root);
        }
        {
            vy::SMenu menu;
            menu.LoadMenuXml(root);
        }
        app.RemoveResourceProvider(demo);
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
