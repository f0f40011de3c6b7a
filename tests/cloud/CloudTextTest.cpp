// Reading untrusted answers, naming downloaded files and finding the service:
// the parts of the cloud client that need no network.
#include "cloud/CloudConfig.h"
#include "cloud/CloudFileName.h"
#include "cloud/CloudReply.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include "base/PrivateProfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vy::test {
namespace {

// Success needs a message that equals "ok", ignoring case but not spaces. It also needs data that
// is an array, null or missing; the last two become an empty array. Any other message is itself
// the failure text. An empty or blank message, a non-string or missing message, a top-level array,
// truncated or non-JSON text and over-deep nesting all give the caller's parse text.
TEST(CloudReply, EnvelopeDecidesSuccessAndFailureText)
{
    struct Case {
        std::string text;
        bool ok;
        std::string failure; // when not ok
        unsigned items; // when ok
    };
    // 5000 matched brackets nested one inside another must be refused as unreadable.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const std::vector<Case> cases = {
        { R"({"message":"ok","data":[1,2]})", true, "", 2 },
        { R"({"message":"OK","data":[{}]})", true, "", 1 },
        { R"({"message":"oK"})", true, "", 0 },
        { R"({"message":"ok","data":null})", true, "", 0 },
        { R"({"message":"服务器维护中","data":[1]})", false, "服务器维护中", 0 },
        { R"({"message":"","data":[]})", false, "PARSE", 0 },
        { R"({"message":" \n","data":[]})", false, "PARSE", 0 },
        { R"({"message":"ok ","data":[]})", false, "ok ", 0 },
        { R"({"message":"ok","data":{"a":1}})", false, "PARSE", 0 },
        { R"({"message":7,"data":[]})", false, "PARSE", 0 },
        { R"({"data":[]})", false, "PARSE", 0 },
        { R"([{"message":"ok"}])", false, "PARSE", 0 },
        { R"({"message":"ok","data":[)", false, "PARSE", 0 },
        { "", false, "PARSE", 0 },
        { "<html>busy</html>", false, "PARSE", 0 },
        { deep, false, "PARSE", 0 },
        { "{\"message\":\"bad \xFF byte\"}", false, "bad \xEF\xBF\xBD byte", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        Json::Value data;
        // Preset so that a failing path that left failure untouched would show as "unchanged".
        std::string failure = "unchanged";
        bool ok = ReadCloudReply(c.text, "PARSE", data, failure);
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            // On success data is always an array, even when the reply had null or no data.
            EXPECT_TRUE(data.isArray());
            EXPECT_EQ(data.size(), c.items);
        } else {
            EXPECT_EQ(failure, c.failure);
        }
    }
}

// CloudJsonInt reads loosely. Integers are taken as they are. Strings are read from leading digits
// after spaces (" 7x" gives 7). Fractions are truncated (3.9 gives 3). Booleans, null, arrays and
// text without digits give 0. Anything beyond int is clamped to INT_MAX or INT_MIN, from strings
// too.
TEST(CloudReply, LooseIntegerFields)
{
    struct Case {
        std::string json;
        int expected;
    };
    const std::vector<Case> cases = {
        { "12", 12 },
        { "-4", -4 },
        { "\"42\"", 42 },
        { "\" 7x\"", 7 },
        { "\"abc\"", 0 },
        { "\"\"", 0 },
        { "3.9", 3 },
        { "true", 0 },
        { "null", 0 },
        { "[1]", 0 },
        { "9999999999", INT_MAX },
        { "-9999999999", INT_MIN },
        { "\"99999999999999999999\"", INT_MAX },
        { "18446744073709551615", INT_MAX },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Json::Value data;
        std::string failure;
        // Each value is the sole element of data in an ok envelope, so it reaches CloudJsonInt
        // through the same reader the jobs use.
        ASSERT_TRUE(ReadCloudReply(R"({"message":"ok","data":[)" + c.json + "]}", "PARSE", data, failure));
        EXPECT_EQ(CloudJsonInt(data[0]), c.expected);
    }
}

TEST(CloudReply, CuttingTextNeverSplitsACharacter)
{
    EXPECT_EQ(CutUtf8Bytes("abc", 63), "abc");
    // A 4-byte limit falls inside the 3-byte character, which is dropped rather than split.
    EXPECT_EQ(CutUtf8Bytes("ab中", 4), "ab"); // 中 is 3 bytes
    EXPECT_EQ(CutUtf8Bytes("ab中", 5), "ab中");
    bool fits = true;
    EXPECT_EQ(CutUtf16Units("a😀b", 2, &fits), "a"); // the emoji takes two units
    EXPECT_FALSE(fits);
    // Three units fit "a" (1) plus the emoji (2), but not the "b".
    EXPECT_EQ(CutUtf16Units("a😀b", 3, &fits), "a😀");
    EXPECT_EQ(CutUtf16Units("short", 31, &fits), "short");
    EXPECT_TRUE(fits);
    // Every ampersand is doubled, and ShownLabelText undoes the doubling, so the two calls
    // round-trip.
    EXPECT_EQ(DoubleAmpersands("R&B & Soul"), "R&&B && Soul");
    EXPECT_EQ(ShownLabelText("R&&B && Soul"), "R&B & Soul");
}

// The name comes from the last path segment once query and fragment are gone. It is not
// percent-decoded, its extension is replaced by ".mp3", and "-57" is added unless the stem already
// ends in the id as "57" or "_57". Backslashes, control characters, empty names, dots and names
// too long for the id give the plain "57.mp3".
TEST(CloudFileName, NamesFromUrlsStayInsideTheirFolder)
{
    struct Case {
        std::string url;
        std::string expected;
    };
    const std::vector<Case> cases = {
        { "http://host/files/laugh.mp3", "laugh-57.mp3" },
        { "http://host/files/57.mp3", "57.mp3" }, // the name carries the id already
        { "http://host/files/laugh_57.mp3", "laugh_57.mp3" },
        { "http://host/files/laugh_570.mp3", "laugh_570-57.mp3" }, // 570 is another number
        { "http://host/a/b/c/%E5%A4%A7%E7%AC%91.mp3", "%E5%A4%A7%E7%AC%91-57.mp3" },
        { "http://host/files/laugh.mp3?token=../../x", "laugh-57.mp3" },
        { "http://host/files/laugh.mp3#/../../x", "laugh-57.mp3" },
        { "http://host/get?id=57", "get-57.mp3" }, // a name shared by every id of the service
        { "http://host/files/.hidden", ".hidden-57.mp3" },
        { "http://host/files/大笑.mp3", "大笑-57.mp3" },
        { "laugh.mp3", "57.mp3" }, // no "/" at all
        { "", "57.mp3" },
        { "http://host", "57.mp3" }, // a host is no file name
        { "http://host/", "57.mp3" },
        { "http://host/files/", "57.mp3" },
        { "http://host/files/..", "57.mp3" },
        { "http://host/files/.", "57.mp3" },
        { "http://host/../../etc/passwd", "passwd-57.mp3" }, // only the last segment counts
        { "http://host/files/..\\..\\evil.mp3", "57.mp3" },
        { "http://host/files/a\\b.mp3", "57.mp3" },
        { "http://host/files/bad\nname.mp3", "57.mp3" },
        { "http://host/files/bad\x7Fname.mp3", "57.mp3" },
        { "http://host/files/" + std::string(256, 'x'), "57.mp3" },
        { "http://host/files/" + std::string(255, 'x'), "57.mp3" }, // no room for the id
        { "http://host/files/" + std::string(248, 'x'), std::string(248, 'x') + "-57.mp3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Arguments: the URL, id 57 and the extension to give the name.
        std::string name = CloudFileNameFromUrl(c.url, 57, ".mp3");
        EXPECT_EQ(name, c.expected);
        // Every result, fallback included, must pass as one plain file name.
        EXPECT_TRUE(IsSafeSingleFileName(name));
    }
}

TEST(CloudFileName, CloudSoundPathCreatesItsFolder)
{
    CTempDir dir;
    // The last segment "y" has no extension, so ".mp3" is added after the id.
    std::string path = CloudSoundFilePath(dir.Path(), "http://h/x/../y", 12);
    EXPECT_EQ(path, dir.Path() + "/CloudSound/y-12.mp3");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/CloudSound"));
    // A last segment of ".." cannot name a file, so only the id is used.
    EXPECT_EQ(CloudSoundFilePath(dir.Path(), "http://h/x/..", 12), dir.Path() + "/CloudSound/12.mp3");
    // A file where the folder should be: no path rather than a wrong one.
    WriteFileBytes(dir.File("blocked"), "x");
    // The folder cannot be created over an existing file, so an empty path is returned.
    EXPECT_EQ(CloudSoundFilePath(dir.File("blocked"), "http://h/a.mp3", 1), "");
    // A folder name that climbs out of the base gives an empty path.
    EXPECT_EQ(CloudEffectFolderPath(dir.Path(), "../outside"), "");
    // No folder configured: nothing lands at the root of the file system.
    EXPECT_EQ(CloudSoundFilePath("", "http://h/a.mp3", 1), "");
    // An empty base gives an empty path, for effects as well as sounds.
    EXPECT_EQ(CloudEffectFolderPath("", "CloudEffect"), "");
    EXPECT_EQ(CloudEffectFolderPath(dir.Path(), "CloudEffect"), dir.Path() + "/CloudEffect");
}

class CloudBaseUrl : public ::testing::Test {
protected:
    // Each test starts with the variable unset, so the machine's own value cannot change the
    // results.
    CScopedEnv m_environment { CCloudConfig::kEnvironmentVariable, std::nullopt };
};

// The order is: the environment variable if it holds a usable http or https URL; otherwise BaseUrl
// in the Cloud section of device.cfg, if usable; otherwise the built-in default. A trailing slash
// is dropped. An ftp or empty variable falls through to the stored value, and a file scheme, an
// empty host or a space falls through to the default.
TEST_F(CloudBaseUrl, EnvironmentThenDeviceCfgThenDefault)
{
    struct Case {
        const char* environment; // nullptr: unset
        const char* stored; // nullptr: no key
        std::string expected;
    };
    const std::string fallback = CCloudConfig::kDefaultBaseUrl;
    const std::vector<Case> cases = {
        { nullptr, nullptr, fallback },
        { nullptr, "http://cloud.example:9000/tuning", "http://cloud.example:9000/tuning" },
        { nullptr, "https://cloud.example/tuning/", "https://cloud.example/tuning" },
        { "http://127.0.0.1:1234/tuning", "http://cloud.example/tuning", "http://127.0.0.1:1234/tuning" },
        { "ftp://x/tuning", "http://cloud.example/tuning", "http://cloud.example/tuning" },
        { "", "http://cloud.example/tuning", "http://cloud.example/tuning" },
        { nullptr, "file:///etc/tuning", fallback },
        { nullptr, "http:///tuning", fallback },
        { nullptr, "http://with space/tuning", fallback },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.environment ? c.environment : "-") + " / " + (c.stored ? c.stored : "-"));
        CTempDir dir;
        // A fresh device.cfg per case, written only when the case stores a value.
        std::string cfg = dir.File("device.cfg");
        if (c.stored) {
            ASSERT_TRUE(CPrivateProfile::WriteString(cfg, "Cloud", "BaseUrl", c.stored));
        }
        // Set for this case only, on top of the fixture's unset variable.
        CScopedEnv environment(CCloudConfig::kEnvironmentVariable,
            c.environment ? std::optional<std::string>(c.environment) : std::nullopt);
        EXPECT_EQ(CCloudConfig::ResolveBaseUrl(cfg), c.expected);
    }
    // An empty config path gives the default.
    EXPECT_EQ(CCloudConfig::ResolveBaseUrl(""), fallback);
}

} // namespace
} // namespace vy::test
