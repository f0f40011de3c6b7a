/*
 * Picks the interface language from the [Setting] Language key of device.cfg, falling back to the
 * desktop's locale variables. It also stores or deletes that key and names the translation
 * resource. Only the first two letters of a value are compared, in either case.
 */
#include "app/shell/UiLanguage.h"

#include "base/PrivateProfile.h"

#include <cstdlib>

namespace vy {
namespace {

constexpr const char* kSection = "Setting";
constexpr const char* kKey = "Language";

bool IsChinese(const std::string& value)
{
    // "zh_CN", "ZH" and "zh" all count. "z" alone, or an empty value, does not.
    return value.size() >= 2 && (value[0] == 'z' || value[0] == 'Z') && (value[1] == 'h' || value[1] == 'H');
}

} // namespace

UiLanguage DesktopLanguage(const std::function<const char*(const char*)>& getenv)
{
    for (const char* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = getenv(name);
        if (!value || !*value)
            continue;
        // LANGUAGE is a list of preferences ("zh_CN:en"): the first one counts.
        std::string first(value);
        // For "::zh_CN:en", the leading colons are dropped, giving "zh_CN:en", which is then cut
        // at the next colon to give "zh_CN". A value made only of colons ends up empty, and the
        // next variable is asked.
        first.erase(0, first.find_first_not_of(':'));
        first = first.substr(0, first.find(':'));
        if (first.empty())
            continue;
        return IsChinese(first) ? UiLanguage::Chinese : UiLanguage::English;
    }
    return UiLanguage::English;
}

std::string LanguageChoice(const std::string& deviceCfgPath)
{
    return CPrivateProfile::GetString(deviceCfgPath, kSection, kKey);
}

UiLanguage ChosenLanguage(const std::string& deviceCfgPath)
{
    // An empty path skips the profile read. A stored value that starts with neither "zh" nor "en"
    // falls through to the desktop's language, as no value does.
    const std::string choice = deviceCfgPath.empty() ? std::string() : LanguageChoice(deviceCfgPath);
    if (IsChinese(choice))
        return UiLanguage::Chinese;
    if (choice.size() >= 2 && (choice[0] == 'e' || choice[0] == 'E') && (choice[1] == 'n' || choice[1] == 'N'))
        return UiLanguage::English;
    return DesktopLanguage([](const char* name) { return std::getenv(name); });
}

bool SaveLanguageChoice(const std::string& deviceCfgPath, const std::string& choice)
{
    if (choice.empty()) {
        // Deleting the key, rather than writing an empty value, is what makes ChosenLanguage
        // follow the desktop again.
        CPrivateProfile::DeleteKey(deviceCfgPath, kSection, kKey);
        return true;
    }
    return CPrivateProfile::WriteString(deviceCfgPath, kSection, kKey, choice);
}

const char* TranslatorResource(UiLanguage language)
{
    return language == UiLanguage::Chinese ? "translator:lang_cn" : "translator:lang_en";
}

} // namespace vy
