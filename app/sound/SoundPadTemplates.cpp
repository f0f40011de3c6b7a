/*
 * Reads the sound pad page's two button templates and its page template from an XML resource, and
 * fills their placeholders. LoadXml picks the templates under VyAudio/data by their Name attribute
 * and keeps each one's serialised children and column count. The button and page builders then
 * pass their ids and texts through Format.
 */
#include "app/sound/SoundPadTemplates.h"

#include "base/ResourceProvider.h"
#include "ui/toolkit/AttrParse.h"

#include <pugixml.hpp>

#include <sstream>

namespace vy {
namespace {

// The children of a template element, serialised one after the other.
std::string ChildrenText(const pugi::xml_node& node)
{
    std::ostringstream out;
    // format_raw adds no indentation or newlines, so the stored text is the children's markup as
    // one run.
    for (pugi::xml_node child : node.children())
        child.print(out, "", pugi::format_raw);
    return out.str();
}

int PositiveAttribute(const pugi::xml_node& node, const char* name, int fallback)
{
    int value = node.attribute(name).as_int(fallback);
    // A missing, zero, negative or unparsable value gives the fallback: columnCount="0" yields 1.
    return value > 0 ? value : fallback;
}

} // namespace

bool CSoundPadTemplates::Load(const IResourceProvider& resources)
{
    std::string content;
    if (!resources.Find("DATA", "ui", content))
        return false;
    return LoadXml(content);
}

bool CSoundPadTemplates::LoadXml(std::string_view xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return false;
    // A missing root or data element gives an empty node, so the loop finds nothing and the load
    // returns false.
    pugi::xml_node data = doc.child("VyAudio").child("data");
    int found = 0;
    for (pugi::xml_node node : data.children()) {
        const std::string name = node.attribute("Name").as_string();
        SoundPadTemplate* target = name == "hotkey_sound_btn" ? &m_hotkey
            : name == "common_sound_btn"                      ? &m_common
            : name == "cloud_sound_page_lyout"                ? &m_cloudPage
                                                              : nullptr;
        if (!target)
            continue;
        target->text = ChildrenText(node);
        target->columnCount = PositiveAttribute(node, "columnCount", 1);
        // Only the cloud page carries a page limit; the button templates leave it as it was.
        if (target == &m_cloudPage)
            m_maxPageCount = PositiveAttribute(node, "maxPageCount", kDefaultMaxPageCount);
        ++found;
    }
    // True only when three recognised template elements were read.
    return found == 3;
}

std::string CSoundPadTemplates::Format(
    std::string_view pattern, const std::vector<int>& numbers, const std::vector<std::string>& texts)
{
    std::string out;
    size_t nextNumber = 0;
    size_t nextText = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A '%' as the last character has no kind after it, so it is copied as written.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        // The pre-increment moves past the kind character, so the loop resumes after the
        // placeholder: "a%db" with { 5 } gives "a5b".
        const char kind = pattern[++i];
        if (kind == 'd') {
            if (nextNumber < numbers.size())
                out += std::to_string(numbers[nextNumber++]);
        } else if (kind == 's') {
            if (nextText < texts.size())
                out += XmlEscape(texts[nextText++]);
        } else {
            // "%%" and anything unknown stay as written.
            out += '%';
            if (kind != '%')
                out += kind;
        }
    }
    return out;
}

std::string CSoundPadTemplates::FavoriteButton(int id, const std::string& name, const std::string& hotkeyText) const
{
    return Format(m_hotkey.text, { id }, { name, hotkeyText });
}

std::string CSoundPadTemplates::ListButton(int id, const std::string& name) const
{
    return Format(m_common.text, { id }, { name });
}

std::string CSoundPadTemplates::CloudPageXml(const std::string& title, const std::string& scrollViewName) const
{
    return Format(m_cloudPage.text, {}, { title, scrollViewName });
}

} // namespace vy
