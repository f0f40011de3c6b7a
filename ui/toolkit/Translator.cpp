/*
 * Loads, checks and looks up translation tables. Load reads context and texts sections into two
 * maps, and each item must pass Accept, which compares the lists produced by Placeholders.
 * Translate tries the context map, then the texts map, and may log an unfound Chinese text once,
 * tracked in a mutex-guarded set.
 */
#include "ui/toolkit/Translator.h"

#include "base/Log.h"
#include "base/Utf.h"

#include <cctype>
#include <cstring>

namespace vy {

// Copies everything except the mutex and the set of already-logged missing texts, so a copy logs
// each missing text again.
CTranslator::CTranslator(const CTranslator& other)
    : m_name(other.m_name)
    , m_table(other.m_table)
    , m_texts(other.m_texts)
    , m_refused(other.m_refused)
{
}

CTranslator& CTranslator::operator=(const CTranslator& other)
{
    if (this != &other) {
        m_name = other.m_name;
        m_table = other.m_table;
        m_texts = other.m_texts;
        m_refused = other.m_refused;
        // Assignment also starts the missing-text log over; the lock guards the set that const
        // Translate calls write to.
        std::lock_guard<std::mutex> lock(m_missingLock);
        m_missing.clear();
    }
    return *this;
}

bool CTranslator::Accept(const std::string& src, const std::string& translation)
{
    // The lists must match in order: "%s of %d" against "%d of %s" is refused.
    if (Placeholders(src) == Placeholders(translation))
        return true;
    VY_LOG("translation of '%s' refused: its placeholders differ from the source's", src.c_str());
    m_refused.push_back(src + " -> " + translation);
    return false;
}

bool CTranslator::Load(const pugi::xml_node& language)
{
    // A root that is not a language element leaves the current tables untouched; past this check
    // the old contents are replaced.
    if (!language || !EqualsNoCase(language.name(), "language"))
        return false;
    m_name = language.attribute("name").as_string();
    m_table.clear();
    m_texts.clear();
    m_refused.clear();
    for (pugi::xml_node section : language.children()) {
        const bool isContext = EqualsNoCase(section.name(), "context");
        const bool isTexts = EqualsNoCase(section.name(), "texts");
        if (!isContext && !isTexts)
            continue;
        std::string ctx = section.attribute("name").as_string();
        for (pugi::xml_node item : section.children()) {
            if (!EqualsNoCase(item.name(), "item"))
                continue;
            std::string src = item.attribute("src").as_string();
            std::string translation = item.text().as_string();
            // Items without src are dropped, and a repeated src in one map overwrites the earlier
            // translation.
            if (src.empty() || !Accept(src, translation))
                continue;
            if (isTexts)
                m_texts[src] = translation;
            else
                m_table[{ ctx, src }] = translation;
        }
    }
    return true;
}

bool CTranslator::LoadFromText(const std::string& xml)
{
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size());
    if (!result) {
        VY_LOG("translation table unreadable: %s", result.description());
        return false;
    }
    return Load(doc.document_element());
}

std::string CTranslator::Translate(const std::string& context, const std::string& text) const
{
    // A context entry wins over a texts entry for the same text; Has looks only at the context
    // map.
    auto it = m_table.find({ context, text });
    if (it != m_table.end())
        return it->second;
    auto found = m_texts.find(text);
    if (found != m_texts.end())
        return found->second;
    // Only tables with a texts section log misses, so a table of contexts alone stays quiet.
    if (!m_texts.empty() && HasChinese(text)) {
        std::lock_guard<std::mutex> lock(m_missingLock);
        if (m_missing.insert(text).second)
            VY_LOG("no %s translation for '%s': shown as it is", m_name.c_str(), text.c_str());
    }
    return text;
}

bool CTranslator::Has(const std::string& context, const std::string& text) const
{
    return m_table.count({ context, text }) != 0;
}

std::vector<std::string> CTranslator::Placeholders(const std::string& text)
{
    std::vector<std::string> result;
    // Traces: "%-5.2f" consumes '-', '5', '.', '2' and records "%-5.2f"; "%ld" records "%ld";
    // "%12" takes the digit branch and records "%12"; a '%' with no letter after its flags records
    // nothing.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (std::isdigit(static_cast<unsigned char>(text[end]))) {
            // Qt's %1..%99
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            result.push_back(text.substr(i, end - i));
            i = end - 1;
            continue;
        }
        // printf: flags, width, precision and length, then the conversion.
        while (end < text.size() && std::strchr("-+ #0123456789.lhzjt", text[end]) != nullptr)
            ++end;
        if (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) {
            result.push_back(text.substr(i, end - i + 1));
            i = end;
        }
    }
    return result;
}

bool CTranslator::HasChinese(const std::string& text)
{
    // Every CJK ideograph and full-width punctuation mark is a three-byte
    // UTF-8 sequence whose lead byte is 0xE3..0xEF.
    for (unsigned char c : text) {
        // Stops at the first such byte; plain ASCII text gives false.
        if (c >= 0xE3 && c <= 0xEF)
            return true;
    }
    return false;
}

} // namespace vy
