#pragma once

#include <QColor>

#include <functional>
#include <string>

namespace vy {

class SWindow;

// Texts, tips and colours that follow a check state ("multitext" with
// "text1"/"text2", "multitip" with "tip1"/"tip2", "multicolor" with
// "colortext1"/"colortext2"). A flag is on for any value but "0". The order
// of the attributes does not matter, and texts are kept as the layout wrote
// them: they are translated each time they are shown.
class CStateLooks {
public:
    using Translate = std::function<std::string(const std::string&)>;

    // True when the attribute was one of these.
    bool OnAttribute(SWindow& owner, const std::string& name, const std::string& value, const Translate& translate);
    // Applies the looks of a state to the control.
    void Apply(SWindow& owner, bool checked, const Translate& translate) const;

private:
    bool m_multiTip = false;
    bool m_multiText = false;
    bool m_multiColor = false;
    std::string m_tips[2];
    std::string m_texts[2];
    QColor m_colors[2];
};

} // namespace vy
