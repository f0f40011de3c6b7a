/*
 * Starts dbus-daemon with the session configuration on a socket in a temporary folder and tells it
 * to write its address to a file. The constructor polls that file every 10 ms for up to 10 s, and
 * the first complete line becomes Address(); if the daemon fails to start or the time runs out,
 * the address stays empty.
 */
#include "tests/platform/PrivateBus.h"

#include <QDeadlineTimer>
#include <QThread>

namespace vy::test {

CPrivateBus::CPrivateBus()
{
    const std::string output = m_dir.File("address");
    m_daemon = std::make_unique<CChildProcess>(
        std::vector<std::string> { "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
            "--address=unix:dir=" + m_dir.Path(), "--print-address=1" },
        output);
    if (!m_daemon->Started())
        return;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const std::string text = ReadFileBytes(output);
        // Only a line ending in a newline counts, so a partly written address is never taken.
        const size_t end = text.find('\n');
        if (end != std::string::npos) {
            m_address = text.substr(0, end);
            return;
        }
        QThread::msleep(10);
    }
}

CPrivateBus::~CPrivateBus()
{
    m_daemon.reset();
}

} // namespace vy::test
