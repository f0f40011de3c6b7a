#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vy {

class IResourceProvider;

// One button template of the "ui" document: XML text with "%d" and "%s"
// placeholders, and how many columns its grid has.
struct SoundPadTemplate {
    std::string text;
    int columnCount = 1;
};

// The three templates of the sound pad page, read from the "ui" document
// (type "DATA"): <VyAudio><data><template Name=".." columnCount=".."
// [maxPageCount=".."]>elements</template></data></VyAudio>.
class CSoundPadTemplates {
public:
    static constexpr int kDefaultMaxPageCount = 7;

    // False when the document or one of the templates is missing; what was
    // found is kept, the rest stays empty with the defaults.
    bool Load(const IResourceProvider& resources);
    bool LoadXml(std::string_view xml);

    const SoundPadTemplate& HotkeyButton() const { return m_hotkey; }
    const SoundPadTemplate& CommonButton() const { return m_common; }
    const SoundPadTemplate& CloudPage() const { return m_cloudPage; }
    int MaxPageCount() const { return m_maxPageCount; }

    // Fills the placeholders in order: "%d" takes the next number, "%s" the
    // next text (escaped for XML, so a name can never add markup); "%%" is
    // a percent sign. Placeholders without a value become empty.
    static std::string Format(
        std::string_view pattern, const std::vector<int>& numbers, const std::vector<std::string>& texts);

    std::string FavoriteButton(int id, const std::string& name, const std::string& hotkeyText) const;
    std::string ListButton(int id, const std::string& name) const;
    std::string CloudPageXml(const std::string& title, const std::string& scrollViewName) const;

private:
    SoundPadTemplate m_hotkey;
    SoundPadTemplate m_common;
    SoundPadTemplate m_cloudPage;
    int m_maxPageCount = kDefaultMaxPageCount;
};

} // namespace vy
