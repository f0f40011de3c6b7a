#include "base/UserFolders.h"

#include <cstdlib>

namespace vy {

std::string UserDataFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (dataHome && dataHome[0] == '/') {
        base = dataHome;
    } else {
        // Without a home the data would land wherever the program was started.
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/share";
    }
    return base + "/novarel/PX40";
}

} // namespace vy
