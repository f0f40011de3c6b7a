#pragma once

#include <string>

// One log routine for the whole program. A record is the formatted message,
// the function as "Class::Method", the source file and the line, written as
// "%s %s %s:%d\n" to standard error.
//
// Records have two levels: VY_LOG for what a user or a maintainer needs to know
// (failures, refusals, a device coming or going), VY_DEBUG for routine work
// (every parameter written, every sound decoded). Routine records are off
// unless asked for with --verbose or VY_LOG_LEVEL=debug; VY_LOG_LEVEL=quiet
// turns every record off.
namespace vy {

constexpr int kLogBufferSize = 10240;

enum class LogLevel { Quiet = 0, Info = 1, Debug = 2 };

void SetLogLevel(LogLevel level);
LogLevel CurrentLogLevel();
bool LogEnabled(LogLevel level);
// The level VY_LOG_LEVEL names ("quiet", "info", "debug"); `fallback` when it is
// unset or names none of them.
LogLevel LogLevelFromEnvironment(LogLevel fallback = LogLevel::Info);

void LogWrite(const char* message, const char* function, const char* file, int line);
void LogFormat(const char* function, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// "bool CDeviceManager::Open(ICommunicateDevice*, ICommProtocol*)" -> "CDeviceManager::Open"
std::string QualifiedFunctionName(const char* prettyFunction);

// Tests capture records; a sink replaces standard error while installed.
using LogSink = void (*)(const std::string& line, void* context);
void SetLogSink(LogSink sink, void* context);

} // namespace vy

#define VY_LOG_AT(level, ...)                                                                                          \
    do {                                                                                                               \
        if (::vy::LogEnabled(level))                                                                                   \
            ::vy::LogFormat(                                                                                           \
                ::vy::QualifiedFunctionName(__PRETTY_FUNCTION__).c_str(), __FILE__, __LINE__, __VA_ARGS__);            \
    } while (false)
#define VY_LOG(...) VY_LOG_AT(::vy::LogLevel::Info, __VA_ARGS__)
#define VY_DEBUG(...) VY_LOG_AT(::vy::LogLevel::Debug, __VA_ARGS__)
