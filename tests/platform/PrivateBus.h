#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>

namespace vy::test {

// A private D-Bus message bus (dbus-daemon with the session configuration),
// ended at the latest when the object goes away.
class CPrivateBus {
public:
    CPrivateBus();
    ~CPrivateBus();
    CPrivateBus(const CPrivateBus&) = delete;
    CPrivateBus& operator=(const CPrivateBus&) = delete;

    // Empty when the daemon could not be started.
    const std::string& Address() const { return m_address; }

private:
    CTempDir m_dir;
    std::unique_ptr<CChildProcess> m_daemon;
    std::string m_address;
};

} // namespace vy::test
