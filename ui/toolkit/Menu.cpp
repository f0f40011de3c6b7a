/*
 * Builds a Qt popup menu from an XML menu node and tracks its leaf items by numeric id. LoadMenu
 * fetches an "SMENU" resource and hands its root element to LoadMenuXml. LoadMenuXml replaces any
 * earlier menu, turns the root's color, height and width attributes into a style sheet and size
 * limits, then lets AddItems walk the item tree recursively. Leaf items with a nonzero id are kept
 * in m_actions; the check, enable and text queries look them up there and answer false or empty
 * for unknown ids. TrackPopupMenu runs the menu modally and reports the chosen id.
 */
#include "ui/toolkit/Menu.h"

#include "base/Log.h"
#include "base/Utf.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/UiApp.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace vy {
namespace {

// Attribute names match without regard to case and the first match wins. A missing attribute gives
// an empty string, so callers cannot tell it from an empty value.
std::string Attr(const pugi::xml_node& node, std::string_view name)
{
    for (pugi::xml_attribute a : node.attributes())
        if (EqualsNoCase(a.name(), name))
            return a.value();
    return {};
}

// Style-sheet color text with the alpha as a 0..255 integer, e.g. opaque red gives
// "rgba(255,0,0,255)".
QString Css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

SMenu::SMenu() = default;
SMenu::~SMenu() = default;

bool SMenu::LoadMenu(const std::string& resourceName)
{
    pugi::xml_document doc;
    if (!CUiApp::Instance().LoadXmlResource(resourceName, doc, "SMENU"))
        return false;
    return LoadMenuXml(doc.document_element());
}

bool SMenu::LoadMenuXml(const pugi::xml_node& menu)
{
    if (!menu)
        return false;
    CUiApp& app = CUiApp::Instance();
    // Resetting the pointer destroys the previous menu together with the actions it owns, so
    // m_actions is cleared right after to drop pointers into it.
    m_menu = std::make_unique<QMenu>();
    m_actions.clear();
    m_menu->setFont(app.DefaultFont());
    // One translation context for the whole tree; AddItems passes it down to submenus.
    std::string context = Attr(menu, "trCtx");
    QString style;
    // Colors are read from the root menu node only. When a lookup yields no color, its rule is
    // left out.
    auto color = [&](const char* name) { return app.ResolveColor(Attr(menu, name)); };
    if (auto c = color("colorBkgnd"))
        style += QStringLiteral("QMenu{background:%1;} QMenu::item{background:%1;}").arg(Css(*c));
    // A line round the menu so that it stands apart from the window beneath.
    const QColor border = color("colorBorder").value_or(app.FrameColor());
    style += QStringLiteral("QMenu{border:1px solid %1;}").arg(Css(border));
    if (auto c = color("colorText"))
        style += QStringLiteral("QMenu::item{color:%1;}").arg(Css(*c));
    if (auto c = color("colorTextHover"))
        style += QStringLiteral("QMenu::item:selected{color:%1;}").arg(Css(*c));
    if (auto c = color("colorItemHover"))
        style += QStringLiteral("QMenu::item:selected{background:%1;}").arg(Css(*c));
    // A missing, zero or negative height adds no rule. A positive one also gives each item 20px of
    // padding left and right.
    int itemHeight = ParseInt(Attr(menu, "itemHeight"), 0);
    if (itemHeight > 0)
        style += QStringLiteral("QMenu::item{min-height:%1px; padding:0 20px;}").arg(itemHeight);
    int minWidth = ParseInt(Attr(menu, "minWidth"), 0);
    int maxWidth = ParseInt(Attr(menu, "maxWidth"), 0);
    if (!style.isEmpty())
        m_menu->setStyleSheet(style);
    if (minWidth > 0)
        m_menu->setMinimumWidth(minWidth);
    if (maxWidth > 0)
        m_menu->setMaximumWidth(maxWidth);
    AddItems(m_menu.get(), menu, context);
    m_loaded = true;
    return true;
}

// Only element children are read. "sep"/"separator" adds a separator. An "item" with item children
// becomes a filled submenu, and any other "item" becomes an action. Other tags are skipped.
void SMenu::AddItems(QMenu* menu, const pugi::xml_node& node, const std::string& context)
{
    CUiApp& app = CUiApp::Instance();
    for (pugi::xml_node item : node.children()) {
        if (item.type() != pugi::node_element)
            continue;
        std::string tag = ToLowerAscii(item.name());
        if (tag == "sep" || tag == "separator") {
            menu->addSeparator();
            continue;
        }
        if (tag != "item")
            continue;
        // The text comes from the "text" attribute, else from the element's inner text, then is
        // resolved and translated. For example, <item id="7">Show</item> gives "Show" translated
        // in the menu's context.
        std::string text = Attr(item, "text");
        if (text.empty())
            text = item.text().as_string();
        text = app.Translate(context, app.ResolveString(text));
        // A submenu item's id, check and disable attributes are never read.
        bool hasChildren = false;
        for (pugi::xml_node c : item.children())
            if (c.type() == pugi::node_element && EqualsNoCase(c.name(), "item"))
                hasChildren = true;
        if (hasChildren) {
            QMenu* sub = menu->addMenu(ToQString(text));
            AddItems(sub, item, context);
            continue;
        }
        QAction* action = menu->addAction(ToQString(text));
        // A missing id gives 0. Such an action still shows, but choosing it returns 0 and sends
        // nothing, just like dismissing the menu.
        int id = ParseInt(Attr(item, "id"), 0);
        action->setData(id);
        std::string check = Attr(item, "check");
        if (!check.empty()) {
            action->setCheckable(true);
            action->setChecked(ParseBool(check));
        }
        std::string disable = Attr(item, "disable");
        if (!disable.empty())
            action->setEnabled(!ParseBool(disable));
        // With duplicate ids, the later item replaces the earlier one in the map, so the id-based
        // calls reach only the last.
        if (id != 0)
            m_actions[id] = action;
    }
}

bool SMenu::CheckMenuItem(int id, bool checked)
{
    auto it = m_actions.find(id);
    if (it == m_actions.end())
        return false;
    // Makes even a plain item checkable so that the check mark can show.
    it->second->setCheckable(true);
    it->second->setChecked(checked);
    return true;
}

bool SMenu::EnableMenuItem(int id, bool enabled)
{
    auto it = m_actions.find(id);
    if (it == m_actions.end())
        return false;
    it->second->setEnabled(enabled);
    return true;
}

std::string SMenu::ItemText(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? std::string() : FromQString(it->second->text());
}

bool SMenu::IsItemChecked(int id) const
{
    auto it = m_actions.find(id);
    return it != m_actions.end() && it->second->isChecked();
}

int SMenu::TrackPopupMenu(unsigned flags, int x, int y, SHostWnd* owner)
{
    if (!m_menu)
        return 0;
    // exec runs a nested event loop in which the owner may be destroyed. The QPointer becomes null
    // then, and no message is sent.
    QPointer<SHostWnd> target(owner);
    QAction* chosen = m_menu->exec(QPoint(x, y));
    if (!chosen)
        return 0;
    int id = chosen->data().toInt();
    if (id != 0 && !(flags & TPM_RETURNCMD) && target)
        target->SendMessage(WM_COMMAND, static_cast<uintptr_t>(id), 0);
    return id;
}

} // namespace vy
