#pragma once

#include <functional>
#include <string>

namespace vy {

enum class UiLanguage { Chinese, English };

// The language the desktop asks for: the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that is set ("zh..." is Chinese, anything else,
// "C" included, English). `getenv` is injectable for tests.
UiLanguage DesktopLanguage(const std::function<const char*(const char*)>& getenv);

// The language chosen in device.cfg ([Setting] Language: "zh_CN" or "en"),
// else the desktop's.
UiLanguage ChosenLanguage(const std::string& deviceCfgPath);
// Writes the choice ("" follows the desktop again); read at the next start.
bool SaveLanguageChoice(const std::string& deviceCfgPath, const std::string& choice);
std::string LanguageChoice(const std::string& deviceCfgPath);

// The translation resource of `language` ("translator:lang_cn"...).
const char* TranslatorResource(UiLanguage language);

} // namespace vy
