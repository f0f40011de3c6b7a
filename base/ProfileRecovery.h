#pragma once

#include "base/PrivateProfile.h"

#include <string>

namespace vy {

// What became of a damaged profile file at start.
struct SProfileRecovery {
    ProfileFileState state = ProfileFileState::kFine; // what was found
    std::string backupPath; // where the damaged bytes are kept; empty when nothing was set aside
    bool keptReadable = false; // the lines read whole went into the new file

    bool SetAside() const { return !backupPath.empty(); }
};

// Keeps a damaged profile file (too large, unreadable, cut short, and when
// asked empty) beside the new one as "<name>.bak", byte for byte, so that a
// reset never loses what the user had. The new file starts empty, or with
// the lines of a cut-short file that were read whole.
class CProfileRecovery {
public:
    // Looks at `path` and sets it aside when damaged. `emptyIsDamage`: a
    // 0-byte file counts as damaged (for files this program always fills).
    static SProfileRecovery Check(const std::string& path, bool emptyIsDamage);
    // Sets `path` aside whatever it holds; `state` is what the caller found.
    static SProfileRecovery SetAside(const std::string& path, ProfileFileState state);
    // The first free backup name: "<path>.bak", then "<path>.bak.2" ... ".bak.9"
    // (the last is reused when all are taken).
    static std::string BackupPathFor(const std::string& path);
};

} // namespace vy
