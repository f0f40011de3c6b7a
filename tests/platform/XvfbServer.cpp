#include "tests/platform/XvfbServer.h"

#include <QDeadlineTimer>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <xcb/xcb.h>

namespace vy::test {

namespace {

// The X server that holds display n's lock file, or -1.
pid_t LockHolder(const std::string& n)
{
    std::ifstream lock("/tmp/.X" + n + "-lock");
    long pid = -1;
    lock >> pid;
    return lock ? static_cast<pid_t>(pid) : -1;
}

bool Answers(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool ok = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return ok;
}

} // namespace

CXvfbServer::CXvfbServer(const std::string& screen)
{
    for (int number = 40; number < 100; ++number) {
        const std::string n = std::to_string(number);
        if (std::filesystem::exists("/tmp/.X" + n + "-lock") || std::filesystem::exists("/tmp/.X11-unix/X" + n))
            continue;
        auto server = std::make_unique<CChildProcess>(std::vector<std::string> { "/usr/bin/Xvfb", ":" + n, "-nolisten",
                                                          "tcp", "-noreset", "-screen", "0", screen },
            m_dir.File("xvfb-" + n + ".log"));
        if (!server->Started())
            return;
        QDeadlineTimer deadline(15000);
        int status = 0;
        while (!deadline.hasExpired()) {
            if (server->WaitForExit(0, status))
                break; // the display was taken after all: try the next
            // Ours only when it holds the lock: another test may have
            // started a server on the same number a moment earlier.
            if (LockHolder(n) == server->Pid() && Answers(":" + n)) {
                m_server = std::move(server);
                m_display = ":" + n;
                return;
            }
            QThread::msleep(20);
        }
    }
}

CXvfbServer::~CXvfbServer()
{
    m_server.reset();
}

} // namespace vy::test
