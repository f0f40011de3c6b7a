#pragma once

#include <QColor>

#include <map>
#include <string>

namespace vy {

class SHostWnd;
class SWindow;

// The covers of the effect page: half-dark windows over the panels the
// current effect's rules (or the one-touch soundtrack, or a missing card)
// lock, each with a short text saying why. Covers lie inside one another
// (a locked reverb page under the cover of the whole reverb and pitch card);
// only the outermost shown cover dims and speaks, so that no panel is darker
// than another. Inner covers stay shown, clear, and still take the clicks.
class CEffectCovers {
public:
    explicit CEffectCovers(SHostWnd& page);

    // Shows or hides the window `name` of the page; `reason` is the text a
    // shown cover carries.
    void Set(const std::string& name, bool shown, const std::string& reason = {});
    bool IsShown(const std::string& name) const;
    // Clears the covers that lie inside a shown one; called after each change,
    // and after a control showed a cover of its own (the reverb switch's).
    void Restack();

private:
    SWindow* Find(const std::string& name) const;

    SHostWnd& m_page;
    std::map<std::string, bool> m_shown;
    std::map<std::string, std::string> m_reasons;
    // Each cover's own colour, from the layout, kept while it is cleared.
    std::map<std::string, QColor> m_colours;
};

} // namespace vy
