// SWindow: attributes by name, as layouts and styles give them.
#include "ui/toolkit/Window.h"

#include "base/Log.h"
#include "base/Utf.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/UiApp.h"

#include <QBoxLayout>

namespace vy {

bool SWindow::SetAttribute(const std::string& name, const std::string& value, bool loading)
{
    // The name is lowered before storing, so GetAttribute finds it under any case; the value is
    // stored even when OnAttribute refuses it.
    std::string lower = ToLowerAscii(name);
    m_attributes[lower] = value;
    bool known = OnAttribute(lower, value, loading);
    // While loading, no repaint is asked per attribute; only run-time changes repaint.
    if (!loading)
        update();
    return known;
}

std::string SWindow::GetAttribute(const std::string& name) const
{
    auto it = m_attributes.find(ToLowerAscii(name));
    return it == m_attributes.end() ? std::string() : it->second;
}

bool SWindow::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    CUiApp& app = CUiApp::Instance();
    // Tells the parent about changed layout parameters only outside loading.
    auto layoutChanged = [&] {
        if (!loading)
            ParentLayoutChanged();
    };
    if (name == "id") {
        // A number is taken as it stands ("12" gives 12); otherwise the named id table is asked,
        // and an unknown name is refused with m_id left unchanged.
        if (auto id = ParseInteger(value))
            m_id = static_cast<int>(*id);
        else if (auto named = app.NamedId(value))
            m_id = *named;
        else
            return false;
        return true;
    }
    if (name == "name") {
        SetName(value);
        return true;
    }
    if (name == "text") {
        // Text goes through the string table and then the host's translation before it is shown.
        SetWindowText(TrText(value));
        return true;
    }
    if (name == "tip") {
        SetToolTipText(TrText(value));
        return true;
    }
    // Layout parameters are tried first; NotLayout falls through to the attributes below.
    switch (layout::ApplyAttribute(m_layout, name, value)) {
    case layout::AttributeResult::Applied:
        layoutChanged();
        return true;
    case layout::AttributeResult::Refused:
        return false;
    case layout::AttributeResult::NotLayout:
        break;
    }
    if (name == "layout") {
        std::string kind = ToLowerAscii(value);
        // Anything but hbox and vbox is accepted only when empty or "absolute", which means no
        // box.
        if (kind != "hbox" && kind != "vbox")
            return kind.empty() || kind == "absolute";
        // The box is made once; a later "layout" attribute leaves the existing box and its
        // direction as they are.
        if (!m_box) {
            auto* box = new QBoxLayout(kind == "hbox" ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            box->setContentsMargins(m_padding);
            // An "interval" given before "layout" found no box then, so its stored value is read
            // here (0 when absent).
            box->setSpacing(ParseInt(GetAttribute("interval"), 0));
            // The box goes on ChildContainer, so XML children land in a scroll view's content or a
            // tab's page area, with the padding as the box margins.
            ChildContainer()->setLayout(box);
            ChildContainer()->m_box = box;
        }
        return true;
    }
    if (name == "interval") {
        if (ChildContainer()->m_box)
            ChildContainer()->m_box->setSpacing(ParseInt(value));
        return true;
    }
    if (name == "gravity") {
        return true; // read by the box when children are added
    }
    if (name == "padding" || name == "inset" || name == "margin-x" || name == "margin-y") {
        QMargins m = ParseMargins(value);
        // margin-x and margin-y set one axis from a single number and keep the other: with padding
        // (1,2,3,5), margin-x "4" gives (4,2,4,5).
        if (name == "margin-x")
            m = QMargins(ParseInt(value), m_padding.top(), ParseInt(value), m_padding.bottom());
        else if (name == "margin-y")
            m = QMargins(m_padding.left(), ParseInt(value), m_padding.right(), ParseInt(value));
        m_padding = layout::BoundedMargins(m);
        // The box's margins follow the padding so box children keep inside it.
        if (ChildContainer()->m_box)
            ChildContainer()->m_box->setContentsMargins(m_padding);
        layoutChanged();
        return true;
    }
    if (name == "visible" || name == "show") {
        SetVisible(ParseBool(value));
        return true;
    }
    if (name == "enable") {
        setEnabled(ParseBool(value));
        return true;
    }
    if (name == "display") {
        return true;
    }
    if (name == "skin") {
        m_skin = ResolveSkin(value);
        return m_skin != nullptr || value.empty();
    }
    if (name == "focusskin") {
        m_focusSkin = ResolveSkin(value);
        return m_focusSkin != nullptr || value.empty();
    }
    if (name == "colorbkgnd" || name == "colortext" || name == "colortextdisable") {
        auto color = app.ResolveColor(value);
        // A colour that does not resolve is logged and refused; the previous colour stays.
        if (!color) {
            VY_LOG("%s: colour '%s' refused", name.c_str(), value.c_str());
            return false;
        }
        if (name == "colorbkgnd") {
            m_colorBkgnd = *color;
            setAttribute(Qt::WA_OpaquePaintEvent, false);
        } else if (name == "colortext") {
            m_colorText = *color;
        } else {
            m_colorTextDisable = *color;
        }
        return true;
    }
    if (name == "font") {
        // The font is always built over the application's default, not the current font: "bold:1"
        // then "size:14" gives a 14-pixel font that is not bold.
        setFont(app.ParseFont(value, app.DefaultFont()));
        layoutChanged();
        return true;
    }
    if (name == "align" || name == "valign") {
        std::string v = ToLowerAscii(value);
        // Starts from left and vertically centred when unset; each attribute replaces only its own
        // axis, so align "center" then valign "top" gives HCenter|Top. Unknown values fall back to
        // left or centred.
        int flags = m_align < 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : m_align;
        if (name == "align") {
            flags &= ~Qt::AlignHorizontal_Mask;
            flags |= v == "center" ? Qt::AlignHCenter : (v == "right" ? Qt::AlignRight : Qt::AlignLeft);
        } else {
            flags &= ~Qt::AlignVertical_Mask;
            flags |= v == "top" ? Qt::AlignTop : (v == "bottom" ? Qt::AlignBottom : Qt::AlignVCenter);
        }
        m_align = flags;
        return true;
    }
    if (name == "dotted")
        return true; // text that does not fit is always cut with "…"
    if (name == "multilines" || name == "multiline") {
        m_multiLine = ParseBool(value);
        return true;
    }
    if (name == "focusable") {
        // StrongFocus takes the focus both by Tab and by click.
        setFocusPolicy(ParseBool(value) ? Qt::StrongFocus : Qt::NoFocus);
        return true;
    }
    if (name == "cursor") {
        std::string v = ToLowerAscii(value);
        if (v == "hand")
            setCursor(Qt::PointingHandCursor);
        else if (v == "sizeall")
            setCursor(Qt::SizeAllCursor);
        else
            unsetCursor();
        return true;
    }
    if (name == "msgtransparent") {
        setAttribute(Qt::WA_TransparentForMouseEvents, ParseBool(value));
        return true;
    }
    if (name == "data") {
        // A value that is not an integer gives 0.
        m_userData = static_cast<intptr_t>(ParseInteger(value).value_or(0));
        return true;
    }
    if (name == "checked" || name == "check") {
        // Goes through SetCheck, so even while loading a change runs OnStateChanged and raises the
        // state-changed event.
        SetCheck(ParseBool(value));
        return true;
    }
    // Unknown here: false, though the value stays stored and readable through GetAttribute.
    return false;
}

void SWindow::OnInitFinished(const pugi::xml_node&) { }

} // namespace vy
