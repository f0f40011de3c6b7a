#pragma once

#include "app/effect/EffectDialog.h"

#include <string>

namespace vy {

// Asks for a short name ("LAYOUT:XML_EDIT_ADDFILENAME"): the initial text is
// offered up to its first "-" (unless that is its first character); OK keeps
// at most 7 characters of the trimmed text, refusing an empty one.
class CDlgEditFileName : public CEffectDialog {
    Q_OBJECT
public:
    static constexpr size_t kMaxChars = 7;

    explicit CDlgEditFileName(std::string initialText, QWidget* owner = nullptr);
    const std::string& Name() const { return m_name; }
    // The text the box starts with for an initial text.
    static std::string OfferedText(const std::string& initialText);
    // The name kept for an accepted text: its first 7 characters.
    static std::string KeptName(const std::string& text);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::string m_initial;
    std::string m_name;
};

} // namespace vy
