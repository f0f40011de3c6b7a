#pragma once

#include <pugixml.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vy {

// A translation table read from a "language" document:
//   <language name="en">
//     <context name="main_menu">
//       <item src="Show">Show</item>
//     </context>
//     <texts>
//       <item src="混响">Reverb</item>
//     </texts>
//   </language>
// Contexts translate the toolkit's English keys for one kind of window (the
// empty context is written as <context name="">). The texts section maps the
// program's own Chinese texts, whatever window shows them. An entry whose
// placeholders (%s, %d, %1...) differ from its source's is refused: a format
// filled with the wrong arguments would show garbage or worse.
class CTranslator {
public:
    CTranslator() = default;
    CTranslator(const CTranslator& other);
    CTranslator& operator=(const CTranslator& other);

    bool Load(const pugi::xml_node& language);
    bool LoadFromText(const std::string& xml);
    // The translation, or the source text when the table has none. A Chinese
    // text missing from a table that has a texts section is logged once.
    std::string Translate(const std::string& context, const std::string& text) const;
    bool Has(const std::string& context, const std::string& text) const;
    bool HasText(const std::string& text) const { return m_texts.count(text) != 0; }
    const std::string& Name() const { return m_name; }
    size_t Size() const { return m_table.size() + m_texts.size(); }
    // Entries refused when loading, as "source -> translation".
    const std::vector<std::string>& Refused() const { return m_refused; }

    // The printf and Qt placeholders of `text` in order ("%s", "%d", "%1"...);
    // "%%" is a literal percent sign and not listed.
    static std::vector<std::string> Placeholders(const std::string& text);
    // Whether `text` holds a character of the Chinese source texts.
    static bool HasChinese(const std::string& text);

private:
    bool Accept(const std::string& src, const std::string& translation);

    std::string m_name;
    std::map<std::pair<std::string, std::string>, std::string> m_table;
    std::map<std::string, std::string> m_texts;
    std::vector<std::string> m_refused;
    mutable std::mutex m_missingLock;
    mutable std::set<std::string> m_missing;
};

} // namespace vy
