#pragma once

#include <optional>
#include <string>

namespace vy::test {

// Sets (or, with no value, removes) an environment variable for the
// lifetime of the object, then puts the old value back.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const std::optional<std::string>& value);
    ~CScopedEnv();
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace vy::test
