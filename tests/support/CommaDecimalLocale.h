#pragma once

#include <memory>
#include <string>

namespace vy::test {

class CScopedEnv;

// Numbers are written with a decimal comma (de_DE.UTF-8) for the lifetime of
// the object: LC_NUMERIC is switched, as a desktop session with that locale
// does through Qt. When the system has no such locale it is compiled into a
// private folder with localedef. Active() is false (and Error() says why)
// when neither worked; a test must then fail, not pass unchecked.
class CCommaDecimalLocale {
public:
    CCommaDecimalLocale();
    ~CCommaDecimalLocale();
    CCommaDecimalLocale(const CCommaDecimalLocale&) = delete;
    CCommaDecimalLocale& operator=(const CCommaDecimalLocale&) = delete;

    bool Active() const { return m_active; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_previous;
    std::unique_ptr<CScopedEnv> m_localePath;
    bool m_active = false;
    std::string m_error;
};

} // namespace vy::test
