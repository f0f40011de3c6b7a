/*
 * Reads the /proc/self/exe link to name the running program, drops a trailing " (deleted)", and
 * takes the folder from that name.
 */
#include "base/ExecutablePath.h"

#include <filesystem>
#include <string_view>

namespace vy {

std::string ExecutablePath()
{
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        return {};
    constexpr std::string_view kDeleted = " (deleted)";
    // A name that is nothing but " (deleted)" is kept as it is rather than emptied.
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted))
        path.resize(path.size() - kDeleted.size());
    return path;
}

std::string ExecutableFolder()
{
    const std::string path = ExecutablePath();
    // Example: "/usr/bin/app" gives "/usr/bin".
    return path.empty() ? std::string() : std::filesystem::path(path).parent_path().string();
}

} // namespace vy
