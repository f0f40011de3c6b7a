/*
 * Checks the logging macros against a captured sink: which records each LogLevel lets through,
 * that a record below the current level never evaluates its arguments, and how
 * LogLevelFromEnvironment maps VY_LOG_LEVEL values. Matching is case-sensitive, and an unset or
 * empty variable falls back to Info.
 */
#include "base/Log.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace vy {
namespace {

using test::CLogCapture;

struct SLevelCase {
    LogLevel level;
    bool infoShown;
    bool debugShown;
};

TEST(LogTest, EachLevelShowsItsRecordsAndThoseAboveIt)
{
    const SLevelCase cases[] = {
        { LogLevel::Quiet, false, false },
        { LogLevel::Info, true, false },
        { LogLevel::Debug, true, true },
    };
    for (const SLevelCase& c : cases) {
        CLogCapture log(c.level);
        VY_LOG("a card came %d", 1);
        VY_DEBUG("SetParam: %d", 2);
        EXPECT_EQ(log.Contains("a card came 1"), c.infoShown) << static_cast<int>(c.level);
        EXPECT_EQ(log.Contains("SetParam: 2"), c.debugShown) << static_cast<int>(c.level);
    }
}

TEST(LogTest, ARecordThatIsOffCostsNoFormatting)
{
    CLogCapture log(LogLevel::Info);
    int evaluated = 0;
    auto count = [&] { return ++evaluated; };
    // count() would raise evaluated if its arguments were formatted, so a value still at 0 shows
    // that a Debug record under an Info capture skips them entirely.
    VY_DEBUG("%d", count());
    EXPECT_EQ(evaluated, 0);
    VY_LOG("%d", count());
    EXPECT_EQ(evaluated, 1);
}

TEST(LogTest, TheEnvironmentNamesTheLevel)
{
    struct SCase {
        const char* value; // nullptr: unset
        LogLevel expected;
    };
    const SCase cases[] = {
        { nullptr, LogLevel::Info },
        { "quiet", LogLevel::Quiet },
        { "info", LogLevel::Info },
        { "debug", LogLevel::Debug },
        { "DEBUG", LogLevel::Info },
        { "", LogLevel::Info },
    };
    // The variable is process-wide, so its old value is saved here and restored after the loop,
    // leaving later tests the environment they started with.
    const char* saved = std::getenv("VY_LOG_LEVEL");
    std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    for (const SCase& c : cases) {
        if (c.value)
            setenv("VY_LOG_LEVEL", c.value, 1);
        else
            unsetenv("VY_LOG_LEVEL");
        EXPECT_EQ(LogLevelFromEnvironment(), c.expected) << (c.value ? c.value : "(unset)");
    }
    if (previous)
        setenv("VY_LOG_LEVEL", previous->c_str(), 1);
    else
        unsetenv("VY_LOG_LEVEL");
}

} // namespace
} // namespace vy
