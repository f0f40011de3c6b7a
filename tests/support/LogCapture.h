#pragma once

#include "base/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace vy::test {

// Collects log records (from any thread) while it exists.
class CLogCapture {
public:
    // Routine records (VY_DEBUG) are captured unless a lower level is asked for.
    explicit CLogCapture(LogLevel level = LogLevel::Debug);
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    std::vector<std::string> Lines() const;
    // Records whose message contains `text`.
    size_t Count(const std::string& text) const;
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    void Clear();

private:
    static void Sink(const std::string& line, void* context);

    LogLevel m_previousLevel;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace vy::test
