/*
 * Switches LC_NUMERIC to a locale whose decimal point is a comma for an object's lifetime, then
 * puts the earlier setting back. The constructor first asks the system for the locale. Failing
 * that, it compiles one into a temporary folder with localedef, once per program, and retries with
 * LOCPATH pointing there; the CScopedEnv is a member, so the variable stays set while the locale
 * is in use. Success is then checked with localeconv rather than assumed.
 */
#include "tests/support/CommaDecimalLocale.h"

#include "tests/support/ScopedEnv.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace vy::test {
namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

bool HasDecimalComma()
{
    const std::lconv* conventions = std::localeconv();
    // Null checks cover both the structure and its string; only an exact "," counts.
    return conventions && conventions->decimal_point && std::string(conventions->decimal_point) == ",";
}

// A folder holding the compiled locale, made once per program and removed
// at its end; "" when localedef failed.
const std::string& CompiledLocaleFolder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vylocale-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return std::string();
        const std::string command = "localedef -i de_DE -f UTF-8 '" + pattern + "/" + kLocale + "' >/dev/null 2>&1";
        // A nonzero exit alone is not a failure: the locale is used whenever its folder was
        // written.
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(pattern + "/" + kLocale)) {
            std::filesystem::remove_all(pattern);
            return std::string();
        }
        // A static copy is needed because the atexit handler can take no captures.
        static const std::string removed = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return pattern;
    }();
    return folder;
}

} // namespace

CCommaDecimalLocale::CCommaDecimalLocale()
{
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // Saved before any switch so the destructor can restore it, with "C" when the query gives
    // nothing.
    m_previous = current ? current : "C";
    if (!std::setlocale(LC_NUMERIC, kLocale)) {
        const std::string& folder = CompiledLocaleFolder();
        if (folder.empty()) {
            m_error.assign("no ").append(kLocale).append(" locale, and localedef could not make one (package locales)");
            return;
        }
        m_localePath = std::make_unique<CScopedEnv>("LOCPATH", folder);
        if (!std::setlocale(LC_NUMERIC, kLocale)) {
            m_error.assign("the compiled ").append(kLocale).append(" locale could not be selected");
            return;
        }
    }
    m_active = HasDecimalComma();
    if (!m_active)
        m_error.assign(kLocale).append(" does not use a decimal comma");
}

CCommaDecimalLocale::~CCommaDecimalLocale()
{
    std::setlocale(LC_NUMERIC, m_previous.c_str());
}

} // namespace vy::test
