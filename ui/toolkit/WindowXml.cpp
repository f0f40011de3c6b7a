// SWindow: controls made from layout XML (elements, includes, text made at run time).
#include "ui/toolkit/Window.h"

#include "base/Log.h"
#include "base/Utf.h"
#include "ui/toolkit/UiApp.h"

namespace vy {

bool SWindow::InitFromXml(const pugi::xml_node& node)
{
    if (!node)
        return false;
    CUiApp& app = CUiApp::Instance();
    auto applyAll = [this](const pugi::xml_node& from) {
        for (pugi::xml_attribute a : from.attributes()) {
            std::string name = ToLowerAscii(a.name());
            if (name == "class")
                continue;
            SetAttribute(name, a.value(), true);
        }
    };
    if (pugi::xml_node defaults = app.GetDefaultAttributes(node.name()))
        applyAll(defaults);
    if (pugi::xml_attribute cls = node.attribute("class")) {
        m_attributes["class"] = cls.value();
        if (pugi::xml_node style = app.GetStyle(cls.value()))
            applyAll(style);
    }
    // Attribute names compare without regard to case.
    for (pugi::xml_attribute a : node.attributes()) {
        if (EqualsNoCase(a.name(), "class"))
            continue;
        SetAttribute(a.name(), a.value(), true);
    }
    // An element's own text is its window text: <text>hello</text>.
    if (!node.attribute("text")) {
        std::string inner = node.text().as_string();
        if (!inner.empty() && !node.first_child().first_child() && node.first_child().type() == pugi::node_pcdata)
            SetWindowText(TrText(inner));
    }
    CreateChildren(node);
    OnInitFinished(node);
    RequestRelayout();
    return true;
}

SWindow* SWindow::CreateChildFromXml(const pugi::xml_node& node)
{
    if (node.type() != pugi::node_element)
        return nullptr;
    SWindow* container = ChildContainer();
    SWindow* child = CUiApp::Instance().CreateWidget(node.name(), container);
    if (!child) {
        VY_LOG("no control is registered for <%s>", node.name());
        return nullptr;
    }
    child->InitFromXml(node);
    container->ApplyBoxItem(child);
    // A control is shown unless its layout hid it ("visible"="0").
    if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
        child->show();
    container->RequestRelayout();
    return child;
}

int SWindow::CreateChildren(const pugi::xml_node& node)
{
    int made = 0;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // <include src="LAYOUT:XML_PAGE_X"/> puts the children of another
        // layout's <root> (or of its top element) here, so each page of a
        // window can live in its own file.
        if (EqualsNoCase(child.name(), "include")) {
            made += CreateIncluded(child.attribute("src").value());
            continue;
        }
        // Elements a control reads itself (templates, headers, items) are
        // not controls; the control skips them in its OnInitFinished.
        if (!CUiApp::Instance().HasWidget(child.name())) {
            static const char* const kData[] = { "template", "header", "items", "item", "liststyle", "editstyle" };
            bool isData = false;
            for (const char* d : kData)
                isData = isData || EqualsNoCase(child.name(), d);
            if (!isData)
                VY_LOG("no control is registered for <%s>", child.name());
            continue;
        }
        if (CreateChildFromXml(child))
            ++made;
    }
    return made;
}

int SWindow::CreateIncluded(const std::string& src)
{
    pugi::xml_document doc;
    if (src.empty() || !CUiApp::Instance().LoadXmlResource(src, doc, "LAYOUT")) {
        VY_LOG("included layout %s not found", src.c_str());
        return 0;
    }
    pugi::xml_node top = doc.document_element();
    pugi::xml_node root = top.child("root");
    return CreateChildren(root ? root : top);
}

SWindow* SWindow::CreateChildrenFromText(const std::string& xml)
{
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size());
    if (!result) {
        VY_LOG("control XML unreadable: %s", result.description());
        return nullptr;
    }
    SWindow* first = nullptr;
    for (pugi::xml_node child : doc.children()) {
        SWindow* made = CreateChildFromXml(child);
        if (!first)
            first = made;
    }
    return first;
}

void SWindow::DestroyAllChildren()
{
    SWindow* container = ChildContainer();
    for (SWindow* child : container->ChildWindows()) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    container->RequestRelayout();
}

} // namespace vy
