#pragma once

#include "base/MessageTarget.h"

#include <memory>
#include <string>

namespace vy {

// One running program per user. The first process listens on a per-user
// local socket named after `name` (the program's mutex name) and the user id;
// a later process finds it, sends the show request (code 5) and is told to
// exit. A socket left by a process that died is taken over.
class CSingleInstance {
public:
    // The socket lives in DefaultFolder(), or in `folder`, as <name>-<uid>,
    // beside its lock file <name>-<uid>.lock. Requests from other users are
    // refused, and another user's process at the socket or the lock is never
    // taken for this user's instance.
    explicit CSingleInstance(std::string name);
    CSingleInstance(std::string name, std::string folder);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True: this process is the only one and now owns the name. False:
    // another process runs and has been asked to show its window.
    // Needs a QCoreApplication.
    bool Acquire();

    // Show requests from later processes arrive at the target as
    // WMU_APP_NOTIFY with wParam 5.
    void SetTarget(IMessageTarget* target);

    // Gives the name up (at shut-down); also done by the destructor.
    void Release();

    const std::string& SocketPath() const;

    // A folder only this user can enter: $XDG_RUNTIME_DIR when it is one,
    // else "vyaudio-<uid>" in the temporary folder, made with mode 0700 (or,
    // when another user took that name, in the user's cache folder). Empty
    // when none can be had.
    static std::string DefaultFolder();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vy
