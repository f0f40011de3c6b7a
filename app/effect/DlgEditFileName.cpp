/*
 * A dialog that proposes a short name from an initial text and keeps what the user confirms.
 * OnInitDialog fills `edit_name` with OfferedText of the initial text and selects it all. OnOK
 * rejects empty input and stores the first kMaxChars characters, which Name() then returns.
 */
#include "app/effect/DlgEditFileName.h"

#include "base/Utf.h"
#include "ui/controls/InputDialogs.h"
#include "ui/toolkit/Edit.h"
#include "ui/toolkit/Tr.h"

namespace vy {

CDlgEditFileName::CDlgEditFileName(std::string initialText, QWidget* owner)
    : CEffectDialog("LAYOUT:XML_EDIT_ADDFILENAME", owner)
    , m_initial(std::move(initialText))
{
}

std::string CDlgEditFileName::OfferedText(const std::string& initialText)
{
    // "abc-def" offers "abc"; "-abc" and "abc" are offered whole.
    const size_t hyphen = initialText.find('-');
    if (hyphen == std::string::npos || hyphen == 0)
        return initialText;
    return initialText.substr(0, hyphen);
}

std::string CDlgEditFileName::KeptName(const std::string& text)
{
    // Characters, not bytes: a pair of surrogates is one character.
    const std::u16string units = Utf8ToUtf16(text);
    size_t end = 0;
    for (size_t chars = 0; end < units.size() && chars < kMaxChars; ++chars) {
        // A high surrogate counts as one character together with the unit after it. A high
        // surrogate in last place counts alone, so `end` never passes the string's size.
        const bool pair = units[end] >= 0xD800 && units[end] <= 0xDBFF && end + 1 < units.size();
        end += pair ? 2 : 1;
    }
    return Utf16ToUtf8(std::u16string_view(units).substr(0, end));
}

bool CDlgEditFileName::OnInitDialog()
{
    if (auto* edit = FindChildByName2<SEdit>("edit_name")) {
        edit->SetWindowText(OfferedText(m_initial));
        edit->FocusInput();
        edit->SetSel(0, -1);
    }
    return true;
}

void CDlgEditFileName::OnOK()
{
    SWindow* edit = FindChildByName("edit_name");
    std::string text;
    // A true result from CheckInputText is treated as empty input and refused. Otherwise `text`
    // holds the checked text.
    if (CheckInputText(edit ? edit->GetWindowText() : std::string(), false, -1, "", text)) {
        RefuseWithMessage(Tr("特效名称不能为空！"));
        return;
    }
    // The refusal is cleared and the name stored before EndDialog, so Name() and LastRefusal() are
    // set by the time the dialog returns.
    Accept();
    m_name = KeptName(text);
    EndDialog(IDOK);
}

} // namespace vy
