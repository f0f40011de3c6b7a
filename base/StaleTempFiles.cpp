/*
 * Deletes leftover temporary files from interrupted writes in one folder. A directory entry counts
 * only when its name is a known base name plus a marker and six alphanumeric characters, it is a
 * regular file owned by the effective user, and it was modified at least `minAge` ago.
 */
#include "base/StaleTempFiles.h"

#include "base/Log.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace vy {
namespace {

constexpr size_t kRandomChars = 6; // what mkstemp fills in

// `name` ends with `marker` followed by the six random characters; the part
// before the marker goes to `base`.
bool SplitTempName(std::string_view name, std::string_view marker, std::string_view& base)
{
    // The name must be longer than the marker plus the random part: "settings.ini.part-a1B2c3"
    // with ".part-" gives the base "settings.ini".
    if (name.size() <= marker.size() + kRandomChars)
        return false;
    std::string_view random = name.substr(name.size() - kRandomChars);
    if (!std::all_of(random.begin(), random.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return false;
    std::string_view rest = name.substr(0, name.size() - kRandomChars);
    if (rest.substr(rest.size() - marker.size()) != marker)
        return false;
    base = rest.substr(0, rest.size() - marker.size());
    return !base.empty();
}

} // namespace

size_t RemoveStaleTempFiles(
    const std::string& folder, const std::vector<std::string>& names, std::chrono::seconds minAge)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const int fd = ::dirfd(dir);
    // A base counts as known when listed in `names` or when a regular file of that name, not a
    // link, exists in the folder.
    auto isKnown = [&](std::string_view base) {
        if (std::find(names.begin(), names.end(), base) != names.end())
            return true;
        struct stat st { };
        return ::fstatat(fd, std::string(base).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    };
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        std::string_view base;
        bool ours = false;
        if (name.front() == '.') {
            // A hidden ".part-" temporary file qualifies whatever its base; a hidden file with a
            // plain "." marker needs a known base.
            ours = SplitTempName(name.substr(1), ".part-", base)
                || (SplitTempName(name.substr(1), ".", base) && isKnown(base));
        } else {
            ours = SplitTempName(name, ".", base) && isKnown(base);
        }
        if (!ours)
            continue;
        struct stat st { };
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || now.tv_sec - st.st_mtim.tv_sec < minAge.count())
            continue;
        // Names are collected first and unlinked after reading the whole directory, so the listing
        // is never changed while it is being read.
        stale.emplace_back(name);
    }
    size_t removed = 0;
    for (const std::string& name : stale) {
        if (::unlinkat(fd, name.c_str(), 0) == 0) {
            // Only files actually unlinked are counted and logged; a failed unlink is skipped
            // silently.
            ++removed;
            VY_LOG("removed %s/%s, left by an interrupted write", folder.c_str(), name.c_str());
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace vy
