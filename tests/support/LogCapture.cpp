/*
 * Redirects log records into a list held under a mutex for as long as the object lives, setting
 * the log level for that time. The destructor detaches the sink before it restores the level.
 * Queries copy or scan the list under the same mutex, so they may run while other threads log.
 */
#include "tests/support/LogCapture.h"

#include "base/Log.h"

namespace vy::test {

// A capture sees routine records too: tests look for them.
CLogCapture::CLogCapture(LogLevel level)
    : m_previousLevel(CurrentLogLevel())
{
    SetLogLevel(level);
    SetLogSink(&CLogCapture::Sink, this);
}

CLogCapture::~CLogCapture()
{
    SetLogSink(nullptr, nullptr);
    SetLogLevel(m_previousLevel);
}

void CLogCapture::Sink(const std::string& line, void* context)
{
    // The context is the `this` the constructor registered along with the sink.
    auto* self = static_cast<CLogCapture*>(context);
    std::lock_guard<std::mutex> guard(self->m_mutex);
    self->m_lines.push_back(line);
}

std::vector<std::string> CLogCapture::Lines() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lines;
}

size_t CLogCapture::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    size_t count = 0;
    for (const std::string& line : m_lines) {
        if (line.find(text) != std::string::npos)
            ++count;
    }
    return count;
}

void CLogCapture::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.clear();
}

} // namespace vy::test
