#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>

namespace vy::test {

// A private X server (Xvfb) on the first free display from :40 up, ended
// when the object goes away. `screen` is Xvfb's WIDTHxHEIGHTxDEPTH.
class CXvfbServer {
public:
    explicit CXvfbServer(const std::string& screen = "640x480x24");
    ~CXvfbServer();
    CXvfbServer(const CXvfbServer&) = delete;
    CXvfbServer& operator=(const CXvfbServer&) = delete;

    // ":N", or empty when no server could be started.
    const std::string& Display() const { return m_display; }

private:
    CTempDir m_dir;
    std::unique_ptr<CChildProcess> m_server;
    std::string m_display;
};

} // namespace vy::test
