/*
 * Keeps the process-wide log level and output sink, and formats records in fixed-size stack
 * buffers. The level is read from VY_LOG_LEVEL on first use unless SetLogLevel stored one before
 * that. LogFormat expands the printf-style message, and LogWrite appends the function, file and
 * line. LogWrite then hands the line, under the sink mutex, to the installed sink or to standard
 * error.
 */
#include "base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vy {
namespace {

std::mutex g_sinkMutex;
LogSink g_sink = nullptr;
void* g_sinkContext = nullptr;
constexpr int kLevelUnset = -1;
// -1 marks "not chosen yet"; every LogLevel value is 0 to 2, so it never collides.
std::atomic<int> g_level { kLevelUnset };

// The environment is read on the first record, so that a record written while
// other statics are made already sees it.
int Level()
{
    int level = g_level.load(std::memory_order_relaxed);
    if (level == kLevelUnset) {
        level = static_cast<int>(LogLevelFromEnvironment());
        int expected = kLevelUnset;
        // Two threads may both find the level unset; only the first store wins, and the loser
        // returns the stored value. A SetLogLevel that got in first also wins over the
        // environment.
        if (!g_level.compare_exchange_strong(expected, level, std::memory_order_relaxed))
            level = expected;
    }
    return level;
}

} // namespace

void SetLogLevel(LogLevel level)
{
    g_level.store(static_cast<int>(level), std::memory_order_relaxed);
}

LogLevel CurrentLogLevel()
{
    return static_cast<LogLevel>(Level());
}

bool LogEnabled(LogLevel level)
{
    // Quiet < Info < Debug. At level Info (1), a Debug record (2) is off and an Info record (1) is
    // on.
    return static_cast<int>(level) <= Level();
}

LogLevel LogLevelFromEnvironment(LogLevel fallback)
{
    const char* value = std::getenv("VY_LOG_LEVEL");
    if (!value)
        return fallback;
    if (std::strcmp(value, "quiet") == 0)
        return LogLevel::Quiet;
    if (std::strcmp(value, "info") == 0)
        return LogLevel::Info;
    if (std::strcmp(value, "debug") == 0)
        return LogLevel::Debug;
    return fallback;
}

void SetLogSink(LogSink sink, void* context)
{
    std::lock_guard<std::mutex> guard(g_sinkMutex);
    g_sink = sink;
    g_sinkContext = context;
}

void LogWrite(const char* message, const char* function, const char* file, int line)
{
    char buffer[kLogBufferSize];
    // Cut at kLogBufferSize - 1 characters; null parts print as empty text.
    std::snprintf(buffer, sizeof buffer, "%s %s %s:%d\n", message ? message : "", function ? function : "",
        file ? file : "", line);
    // The lock is held while the sink runs, so the sink and its context cannot change mid-record.
    // A sink must not log or call SetLogSink, since std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(g_sinkMutex);
    if (g_sink) {
        g_sink(buffer, g_sinkContext);
        return;
    }
    std::fputs(buffer, stderr);
}

void LogFormat(const char* function, const char* file, int line, const char* format, ...)
{
    char message[kLogBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    LogWrite(message, function, file, line);
}

std::string QualifiedFunctionName(const char* prettyFunction)
{
    if (!prettyFunction)
        return {};
    std::string text(prettyFunction);
    // Cut the argument list: the first '(' at template depth 0 that follows a name.
    int depth = 0;
    size_t open = std::string::npos;
    // Example: in "void N::C<int(int)>::Run(int)", the '(' inside the brackets is at depth 1, so
    // the cut falls before "(int)" after Run.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == '(' && depth == 0) {
            // "operator()" keeps its parentheses.
            if (i >= 8 && text.compare(i - 8, 8, "operator") == 0 && i + 1 < text.size() && text[i + 1] == ')')
                continue;
            open = i;
            break;
        }
    }
    if (open != std::string::npos)
        text.resize(open);
    // The name is the last blank-separated token outside template brackets.
    depth = 0;
    size_t start = 0;
    // Example: "bool CDeviceManager::Open" leaves its last depth-0 blank at index 4, so start is
    // 5. Blanks inside template arguments such as "std::map<int, int>" never split.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0)
            start = i + 1;
    }
    text.erase(0, start);
    // Drops a '*' or '&' that the compiler attached to the name, as in "char *Name".
    while (!text.empty() && (text.front() == '*' || text.front() == '&'))
        text.erase(0, 1);
    return text;
}

} // namespace vy
