#include "base/ProfileRecovery.h"

#include "base/FileCopy.h"
#include "base/Log.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace vy {

std::string CProfileRecovery::BackupPathFor(const std::string& path)
{
    std::error_code error;
    std::string candidate = path + ".bak";
    for (int n = 2;
         n <= 9 && std::filesystem::symlink_status(candidate, error).type() != std::filesystem::file_type::not_found;
         ++n)
        candidate = path + ".bak." + std::to_string(n);
    return candidate;
}

SProfileRecovery CProfileRecovery::Check(const std::string& path, bool emptyIsDamage)
{
    const ProfileFileState state = CPrivateProfile::Inspect(path);
    const bool damaged = state == ProfileFileState::kTooLarge || state == ProfileFileState::kUnreadable
        || state == ProfileFileState::kTruncated || (emptyIsDamage && state == ProfileFileState::kEmpty);
    if (!damaged) {
        SProfileRecovery fine;
        fine.state = state;
        return fine;
    }
    return SetAside(path, state);
}

SProfileRecovery CProfileRecovery::SetAside(const std::string& path, ProfileFileState state)
{
    SProfileRecovery result;
    result.state = state;
    const std::string backup = BackupPathFor(path);
    std::error_code error;
    std::filesystem::remove(backup, error); // only when all names were taken
    if (state == ProfileFileState::kTruncated) {
        // A second name for the damaged bytes first, then the readable part
        // replaces the file: a stop between the two loses nothing.
        std::string why;
        if (::link(path.c_str(), backup.c_str()) != 0 && !CopyFileReplacing(path, backup, &why)) {
            VY_LOG("cannot keep %s as %s: %s", path.c_str(), backup.c_str(), why.c_str());
            return result;
        }
        result.backupPath = backup;
        result.keptReadable = CPrivateProfile::WriteReadablePart(backup, path);
        if (!result.keptReadable)
            std::filesystem::remove(path, error); // the backup holds its bytes
        VY_LOG("%s was cut short: kept as %s%s", path.c_str(), backup.c_str(),
            result.keptReadable ? ", its whole lines carried over" : "");
        return result;
    }
    // The rename keeps every byte and frees the name for a new file.
    if (::rename(path.c_str(), backup.c_str()) != 0) {
        VY_LOG("cannot keep %s as %s: %s", path.c_str(), backup.c_str(), std::strerror(errno));
        return result;
    }
    result.backupPath = backup;
    VY_LOG("%s is %s: kept as %s, a new one is started", path.c_str(), ProfileFileStateName(state), backup.c_str());
    return result;
}

} // namespace vy
