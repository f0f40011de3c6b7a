#include "ui/controls/StateLooks.h"

#include "ui/toolkit/UiApp.h"
#include "ui/toolkit/Window.h"

namespace vy {

bool CStateLooks::OnAttribute(
    SWindow& owner, const std::string& name, const std::string& value, const Translate& translate)
{
    // A flag given after the texts shows them at once, as a text given after
    // the flag does.
    auto flag = [&](bool& field) {
        field = value != "0";
        Apply(owner, owner.IsChecked(), translate);
        return true;
    };
    if (name == "multitip")
        return flag(m_multiTip);
    if (name == "multitext")
        return flag(m_multiText);
    if (name == "multicolor")
        return flag(m_multiColor);
    int index = -1;
    if (name == "tip1" || name == "text1" || name == "colortext1")
        index = 0;
    else if (name == "tip2" || name == "text2" || name == "colortext2")
        index = 1;
    if (index < 0)
        return false;
    if (name.rfind("tip", 0) == 0) {
        m_tips[index] = value;
    } else if (name.rfind("text", 0) == 0) {
        m_texts[index] = value;
    } else {
        auto c = CUiApp::Instance().ResolveColor(value);
        if (!c)
            return true; // refused: the colour stays unset
        m_colors[index] = *c;
    }
    // Applies at once when the control is in the matching state.
    if ((index == 1) == owner.IsChecked())
        Apply(owner, owner.IsChecked(), translate);
    return true;
}

void CStateLooks::Apply(SWindow& owner, bool checked, const Translate& translate) const
{
    int i = checked ? 1 : 0;
    if (m_multiTip)
        owner.SetToolTipText(translate(m_tips[i]));
    if (m_multiText)
        owner.SetWindowText(translate(m_texts[i]));
    if (m_multiColor && m_colors[i].isValid())
        owner.SetTextColor(m_colors[i]);
}

} // namespace vy
