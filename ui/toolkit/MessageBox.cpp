/*
 * Builds a modal message box from the application's template or a built-in one, then fills it when
 * the dialog initialises. The constructor picks the template and creates the controls.
 * OnInitDialog writes the caption and text into named controls, picks the icon state, and shows or
 * hides buttons by id from the type bits. It then applies replacement labels and resizes the box
 * to its content. OnUiEvent ends the dialog on Yes/No commands, OnCancel maps closing to an
 * answer, and SMessageBox runs a local box and returns the chosen id.
 */
#include "ui/toolkit/MessageBox.h"

#include "ui/toolkit/UiApp.h"

#include <pugixml.hpp>

#include <vector>

namespace vy {
namespace {

// Used when the application installed no template.
constexpr const char* kBuiltInTemplate = R"(
<SOUI name="msgbox" title="message" width="320" resizable="0" toolwindow="1">
  <root colorBkgnd="#ffffff" layout="vbox" padding="16,12,16,12" interval="10">
    <text name="msgtitle" font="bold:1,size:14" colorText="#333333" height="24"/>
    <window layout="hbox" interval="10" width="full" height="wrap">
      <img name="msgicon" width="32" height="32" visible="0"/>
      <text name="msgtext" multiLines="1" width="full" colorText="#333333"/>
    </window>
    <window layout="hbox" interval="8" width="full" height="30" gravity="center">
      <window weight="1" height="1"/>
      <button id="1" name="btn_ok" text="确定" width="80" height="28"/>
      <button id="6" name="btn_yes" text="是" width="80" height="28"/>
      <button id="7" name="btn_no" text="否" width="80" height="28"/>
      <button id="2" name="btn_cancel" text="取消" width="80" height="28"/>
    </window>
  </root>
</SOUI>)";

// Every control below `root` with the id, in tree order.
std::vector<SWindow*> ButtonsWithId(const SWindow& root, int id)
{
    // Depth-first, parent before its descendants, so a control with the id nested inside another
    // with the same id comes after it.
    std::vector<SWindow*> found;
    for (SWindow* child : root.ChildWindows()) {
        if (child->GetID() == id)
            found.push_back(child);
        std::vector<SWindow*> below = ButtonsWithId(*child, id);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

} // namespace

SMessageBoxImpl::SMessageBoxImpl(std::string text, std::string caption, unsigned type, QWidget* owner)
    : SHostDialog({}, owner)
    , m_text(std::move(text))
    , m_caption(std::move(caption))
    , m_type(type)
{
    // SMessageBox keeps the box as a local variable and reads its result after DoModal, so closing
    // must not delete it.
    SetAutoDelete(false);
    pugi::xml_node templ = CUiApp::Instance().MessageBoxTemplate();
    // Declared at constructor scope so the parsed built-in document outlives CreateFromXml, which
    // reads templ from it.
    pugi::xml_document builtIn;
    if (!templ) {
        builtIn.load_string(kBuiltInTemplate);
        templ = builtIn.document_element();
    }
    CreateFromXml(templ);
}

bool SMessageBoxImpl::OnInitDialog()
{
    setWindowTitle(QString::fromUtf8(m_caption.c_str()));
    if (SWindow* title = FindChildByName("msgtitle"))
        title->SetWindowText(m_caption);
    if (SWindow* text = FindChildByName("msgtext"))
        text->SetWindowText(m_text);
    if (SWindow* icon = FindChildByName("msgicon")) {
        // For example, MB_YESNO|MB_ICONQUESTION (0x24) gives kind 0x20 and state 1.
        // MB_ICONINFORMATION, or any unlisted icon value, gives state 0. The icon shows only when
        // an icon was asked for and the control has a skin.
        unsigned kind = m_type & MB_ICONMASK;
        icon->SetVisible(kind != 0 && icon->Skin() != nullptr);
        // Icon skin states: 0 information, 1 question, 2 warning, 3 error.
        int state = kind == MB_ICONERROR ? 3 : kind == MB_ICONWARNING ? 2 : kind == MB_ICONQUESTION ? 1 : 0;
        icon->SetAttribute("iconIndex", std::to_string(state));
    }
    // For example, MB_YESNOCANCEL (3) shows Yes, No and Cancel and hides OK, while MB_OK (0) shows
    // OK alone.
    unsigned buttons = m_type & MB_TYPEMASK;
    auto show = [this](int id, bool visible) {
        // Every button of that role; a caption's close button may carry
        // IDCANCEL too, and it stays.
        for (SWindow* b : ButtonsWithId(*this, id))
            if (b->GetName() != "btn_close")
                b->SetVisible(visible);
    };
    bool yesNo = buttons == MB_YESNO || buttons == MB_YESNOCANCEL;
    show(IDOK, !yesNo);
    show(IDYES, yesNo);
    show(IDNO, yesNo);
    show(IDCANCEL, buttons == MB_OKCANCEL || buttons == MB_YESNOCANCEL);
    // Labels go to every matching control except btn_close, hidden ones included.
    for (const auto& [id, text] : m_buttonTexts)
        for (SWindow* b : ButtonsWithId(*this, id))
            if (b->GetName() != "btn_close")
                b->SetWindowText(text);
    // The first relayout makes sizeHint reflect the new text. expandedTo keeps the template size
    // as a minimum. A box whose minimum equals its maximum gets a new fixed size, because resize
    // alone could not grow it. The second relayout places the children in the final size.
    RequestRelayout();
    // The text decides the height: a box of fixed size grows with it too.
    const QSize wanted = sizeHint().expandedTo(size());
    if (minimumSize() == maximumSize())
        setFixedSize(wanted);
    else
        resize(wanted);
    RequestRelayout();
    return true;
}

bool SMessageBoxImpl::OnUiEvent(CUiEvent& event)
{
    // Only Yes and No end the dialog here; every other event goes to SHostDialog.
    if (event.Id() == EventCmd::kId && (event.IdFrom() == IDYES || event.IdFrom() == IDNO)) {
        EndDialog(event.IdFrom());
        return true;
    }
    return SHostDialog::OnUiEvent(event);
}

void SMessageBoxImpl::OnCancel()
{
    // Closing a box that has no cancel button answers its only choice.
    unsigned buttons = m_type & MB_TYPEMASK;
    // MB_OKCANCEL, MB_YESNOCANCEL and any other type answer IDCANCEL.
    if (buttons == MB_OK)
        EndDialog(IDOK);
    else if (buttons == MB_YESNO)
        EndDialog(IDNO);
    else
        EndDialog(IDCANCEL);
}

int SMessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned type)
{
    return SMessageBox(owner, text, caption, type, {});
}

int SMessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned type,
    const std::map<int, std::string>& buttonTexts)
{
    // Labels are set before DoModal so that OnInitDialog applies them.
    SMessageBoxImpl box(text, caption, type, owner);
    for (const auto& [id, label] : buttonTexts)
        box.SetButtonText(id, label);
    return box.DoModal(owner);
}

} // namespace vy
