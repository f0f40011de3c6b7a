// Dialogs, message boxes and menus stand apart from the window beneath them:
// their outermost pixels are a frame line, not their own background.
#include "tests/toolkit/ToolkitFixture.h"
#include "ui/toolkit/HostDialog.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"

#include <QImage>
#include <QMenu>

#include <functional>

namespace vy::test {
namespace {

// The colours on the four edges (middle of each side) and just inside them.
struct SEdges {
    std::vector<QColor> edge;
    std::vector<QColor> inside;
};

SEdges EdgesOf(QWidget& widget)
{
    widget.ensurePolished();
    const QImage image = widget.grab().toImage();
    const int w = image.width(), h = image.height();
    SEdges e;
    const QPoint outer[] = { { 0, h / 2 }, { w - 1, h / 2 }, { w / 2, 0 }, { w / 2, h - 1 } };
    const QPoint inner[] = { { 3, h / 2 }, { w - 4, h / 2 }, { w / 2, 3 }, { w / 2, h - 4 } };
    for (const QPoint& p : outer)
        e.edge.push_back(image.pixelColor(p));
    for (const QPoint& p : inner)
        e.inside.push_back(image.pixelColor(p));
    return e;
}

TEST_F(ToolkitTest, DialogsMessageBoxesAndMenusHaveAFrameLine)
{
    ASSERT_TRUE(m_app->SetMessageBoxTemplate("LAYOUT:XML_MSGBOX"));
    const QColor theme = m_app->FrameColor();
    ASSERT_TRUE(theme.isValid());
    struct Case {
        const char* what;
        std::function<SEdges()> render;
        QColor frame; // invalid: no frame expected
    } cases[] = {
        { "dialog",
            [] {
                SHostDialog dlg("LAYOUT:XML_DLG");
                EXPECT_TRUE(dlg.Create());
                return EdgesOf(dlg);
            },
            theme },
        { "dialog with its own colour",
            [] {
                SHostDialog dlg("LAYOUT:XML_DLG");
                EXPECT_TRUE(dlg.Create());
                EXPECT_TRUE(dlg.SetAttribute("colorBorder", "#ff0000"));
                return EdgesOf(dlg);
            },
            QColor(255, 0, 0) },
        { "message box",
            [] {
                SMessageBoxImpl box("确定删除？", "提示", MB_OKCANCEL);
                return EdgesOf(box);
            },
            theme },
        { "menu",
            [] {
                SMenu menu;
                EXPECT_TRUE(menu.LoadMenu("SMENU:menu_test"));
                menu.Menu()->adjustSize();
                return EdgesOf(*menu.Menu());
            },
            theme },
        // A main window draws its own caption to the edge: no line there.
        { "plain window",
            [] {
                SHostWnd wnd("LAYOUT:XML_DLG");
                EXPECT_TRUE(wnd.Create());
                return EdgesOf(wnd);
            },
            QColor() },
    };
    for (const Case& c : cases) {
        const SEdges e = c.render();
        for (size_t i = 0; i < e.edge.size(); ++i) {
            if (c.frame.isValid()) {
                EXPECT_EQ(e.edge[i].rgb(), c.frame.rgb()) << c.what << " side " << i;
                EXPECT_NE(e.inside[i].rgb(), c.frame.rgb()) << c.what << " side " << i;
            } else {
                EXPECT_EQ(e.edge[i].rgb(), e.inside[i].rgb()) << c.what << " side " << i;
            }
        }
    }
}

} // namespace
} // namespace vy::test
