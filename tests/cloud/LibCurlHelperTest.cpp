// CLibCurlHelper against the reference service over loopback.
#include "CloudServiceProcess.h"
#include "tests/support/LogCapture.h"

#include "cloud/LibCurlHelper.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vy::test {
namespace {

// Relative to BaseUrl. The categories endpoint is used where any small reply will do.
constexpr const char* kCategoriesPath = "/api/live/getSpecialEffectCategory.json";

// True when some record's message is exactly `message`.
bool HasMessage(const CLogCapture& log, const std::string& message)
{
    // rfind at position 0 is a prefix test, and the space after the message keeps "code:404." from
    // matching a longer line.
    for (const std::string& line : log.Lines())
        if (line.rfind(message + " ", 0) == 0)
            return true;
    return false;
}

// The growing post returns a buffer that is released with std::free.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

std::string GrowingPost(const std::string& url, const char* body, int& length)
{
    char* raw = nullptr;
    // On return, raw holds a zero-terminated buffer or stays null.
    length = CLibCurlHelper::HttpPost(url, body, &raw);
    // Taking ownership right away frees the buffer on every path out, early failures included.
    std::unique_ptr<char, FreeDeleter> reply(raw);
    // A null reply becomes an empty string. The string stops at the first zero byte.
    return reply ? std::string(reply.get()) : std::string();
}

TEST(LibCurlHelper, GrowingPostSendsEmptyBodyWithTheFormHeaderAndReturnsTheReply)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    int length = 0;
    // A null body is sent as an empty body (the log shows ""), still with the form content type.
    std::string reply = GrowingPost(service.BaseUrl() + kCategoriesPath, nullptr, length);
    ASSERT_GT(length, 0);
    EXPECT_EQ(static_cast<size_t>(length), reply.size()); // zero-terminated right behind the data
    EXPECT_NE(reply.find("\"message\":\"ok\""), std::string::npos);
    EXPECT_NE(reply.find("Fun & Games"), std::string::npos);

    Json::Value log = service.RequestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"].asString(), "POST");
    EXPECT_EQ(log[0]["body"].asString(), "");
    EXPECT_EQ(log[0]["contentType"].asString(), "application/x-www-form-urlencoded;charset=UTF-8");
}

// Replies of many sizes, so the buffer grows over several chunks and its
// first allocation takes both branches.
TEST(LibCurlHelper, GrowingPostKeepsRepliesOfEverySizeWhole)
{
    // --reply-size makes the service pad its reply to exactly that many bytes.
    for (size_t size : { size_t { 300 }, size_t { 600 }, size_t { 5000 }, size_t { 70000 }, size_t { 400000 } }) {
        SCOPED_TRACE(size);
        CCloudServiceProcess service(SampleContent(), { "--reply-size", std::to_string(size) });
        ASSERT_TRUE(service.Running());
        int length = 0;
        std::string reply = GrowingPost(service.BaseUrl() + kCategoriesPath, nullptr, length);
        // The length equals the string size, so nothing was lost or doubled between chunks and no
        // zero byte came before the end.
        EXPECT_EQ(length, static_cast<int>(size));
        EXPECT_EQ(reply.size(), size);
        // The last byte arrived, so the tail of the reply was not cut.
        EXPECT_EQ(reply.back(), '}');
    }
}

TEST(LibCurlHelper, FixedPostClearsTheBufferAndReturnsTheReplyLength)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    // Prefilled with 'X' so any byte the call leaves untouched shows up.
    std::vector<char> buffer(CLibCurlHelper::kFixedBufferSize, 'X');
    int length = CLibCurlHelper::HttpPost(service.BaseUrl() + "/api/sound/getCategoryList.json", "token=&type=1",
        buffer.data(), static_cast<int>(buffer.size()));
    ASSERT_GT(length, 0);
    // strlen matching the length puts the terminator directly after the reply.
    EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(length));
    // Every byte past the reply is zero, so the whole buffer was cleared.
    for (size_t i = static_cast<size_t>(length); i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], '\0') << "at " << i;
    Json::Value log = service.RequestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["body"].asString(), "token=&type=1");
    EXPECT_EQ(log[0]["contentType"].asString(), "application/x-www-form-urlencoded;charset=UTF-8");
}

// A reply must leave room for the terminating zero: one that fills the
// buffer exactly is refused like one that overflows it.
TEST(LibCurlHelper, FixedPostRefusesRepliesThatDoNotLeaveRoomForTheTerminator)
{
    struct Case {
        size_t replySize;
        int expected;
    };
    // Of the cases, only capacity - 1 fits. Exactly capacity, capacity + 1 and 250000 bytes are
    // refused.
    const int capacity = CLibCurlHelper::kFixedBufferSize;
    for (Case c :
        { Case { static_cast<size_t>(capacity - 1), capacity - 1 }, Case { static_cast<size_t>(capacity), -1 },
            Case { static_cast<size_t>(capacity + 1), -1 }, Case { 250000, -1 } }) {
        SCOPED_TRACE(c.replySize);
        CCloudServiceProcess service(SampleContent(), { "--reply-size", std::to_string(c.replySize) });
        ASSERT_TRUE(service.Running());
        CLogCapture log;
        std::vector<char> buffer(static_cast<size_t>(capacity));
        std::string url = service.BaseUrl() + kCategoriesPath;
        int length = CLibCurlHelper::HttpPost(url, "", buffer.data(), capacity);
        EXPECT_EQ(length, c.expected);
        if (c.expected < 0) {
            // CURLcode 23 is libcurl's write error, raised when the write callback refuses the
            // bytes that do not fit.
            EXPECT_TRUE(HasMessage(log, "url:" + url + " easy_perform return CURLcode:23"));
        } else {
            // A reply that fits logs nothing.
            EXPECT_TRUE(log.Lines().empty());
        }
        // Even a refused reply leaves the last byte zero.
        EXPECT_EQ(buffer[static_cast<size_t>(capacity - 1)], '\0'); // always terminated
    }
}

// Any status outside 200-299 fails both post overloads with -1, including the redirect 302, and
// logs "url:<url> return code:<status>.".
TEST(LibCurlHelper, StatusOutsideTwoHundredsFailsBothPostsWithItsLogLine)
{
    struct Case {
        std::vector<std::string> faults;
        std::string path;
        int status;
    };
    const std::vector<Case> cases = {
        { {}, "/api/no/such/endpoint.json", 404 },
        { { "--status", "404" }, kCategoriesPath, 404 },
        { { "--status", "503" }, kCategoriesPath, 503 },
        { { "--status", "302" }, kCategoriesPath, 302 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        CCloudServiceProcess service(SampleContent(), c.faults);
        ASSERT_TRUE(service.Running());
        std::string url = service.BaseUrl() + c.path;
        std::string expectedLine = "url:" + url + " return code:" + std::to_string(c.status) + ".";
        {
            CLogCapture log;
            int length = 0;
            GrowingPost(url, nullptr, length);
            EXPECT_EQ(length, -1);
            EXPECT_TRUE(HasMessage(log, expectedLine));
        }
        {
            CLogCapture log;
            std::vector<char> buffer(CLibCurlHelper::kFixedBufferSize);
            EXPECT_EQ(CLibCurlHelper::HttpPost(url, "", buffer.data(), static_cast<int>(buffer.size())), -1);
            EXPECT_TRUE(HasMessage(log, expectedLine));
        }
    }
}

TEST(LibCurlHelper, DeadServerFailsWithTheTransferCode)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    std::string url = service.BaseUrl() + kCategoriesPath;
    // The service is gone before the request, so the connection is refused.
    service.Kill();
    CLogCapture log;
    int length = 0;
    GrowingPost(url, nullptr, length);
    EXPECT_EQ(length, -1);
    std::vector<char> buffer(CLibCurlHelper::kFixedBufferSize);
    EXPECT_EQ(CLibCurlHelper::HttpPost(url, "", buffer.data(), static_cast<int>(buffer.size())), -1);
    // CURLcode 7 is libcurl's failure to connect. The two overloads log it in different words:
    // "return:7" and "return CURLcode:7".
    EXPECT_TRUE(HasMessage(log, "url:" + url + " easy_perform return:7"));
    EXPECT_TRUE(HasMessage(log, "url:" + url + " easy_perform return CURLcode:7"));
}

TEST(LibCurlHelper, PostWithoutOutputOrBufferFailsWithoutARequest)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    std::string url = service.BaseUrl() + kCategoriesPath;
    // A missing output pointer, a null buffer and a zero-sized buffer each give -1 before any
    // request, as the empty log shows.
    EXPECT_EQ(CLibCurlHelper::HttpPost(url, nullptr, static_cast<char**>(nullptr)), -1);
    EXPECT_EQ(CLibCurlHelper::HttpPost(url, "", static_cast<char*>(nullptr), 100), -1);
    char one = 'x';
    EXPECT_EQ(CLibCurlHelper::HttpPost(url, "", &one, 0), -1);
    EXPECT_EQ(service.RequestLog().size(), 0u);
}

TEST(LibCurlHelper, GetFileWritesTheServedBytesAndRecordsTheAnnouncedSize)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    CTempDir dir;
    std::string target = dir.File("kiss.mp3");
    // An older, longer file at the target must not leave its extra bytes behind.
    WriteFileBytes(target, std::string(50000, 'o')); // an older, longer file is truncated
    int64_t announced = 0;
    // 1 is success. The empty braces are the cancel check, and announced receives the size the
    // server announces.
    EXPECT_EQ(CLibCurlHelper::HttpGetFile(
                  target, CLibCurlHelper::NewHandle(), service.ServerUrl() + "/files/sounds/kiss.mp3", {}, &announced),
        1);
    std::string served = ReadFileBytes(SampleContent() + "/files/sounds/kiss.mp3");
    EXPECT_EQ(ReadFileBytes(target), served);
    // The announced size equals the served length.
    EXPECT_EQ(announced, static_cast<int64_t>(served.size()));
    Json::Value log = service.RequestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"].asString(), "GET");
    // Unlike the posts, the download is a GET and sends no content type.
    EXPECT_FALSE(log[0]["hasContentType"].asBool());
}

TEST(LibCurlHelper, FailedDownloadsLogAndLeaveNoFile)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    struct Case {
        std::string url;
        std::string logged; // "" when nothing may be logged
    };
    const std::string missing = service.ServerUrl() + "/files/sounds/none.mp3";
    const std::string escaping = service.ServerUrl() + "/files/sounds/%2e%2e/%2e%2e/sound-categories.json";
    const std::vector<Case> cases = {
        { missing, "url:" + missing + " return code:404." },
        { escaping, "url:" + escaping + " return code:404." },
        // Only http and https: a link to a local file copies nothing.
        { "file:///etc/hostname", "url:file:///etc/hostname easy_perform return:1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CTempDir dir;
        std::string target = dir.File("sound.mp3");
        CLogCapture log;
        // 0 is failure.
        EXPECT_EQ(CLibCurlHelper::HttpGetFile(target, CLibCurlHelper::NewHandle(), c.url), 0);
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_TRUE(HasMessage(log, c.logged));
        // No leftover of any name stays next to the target.
        EXPECT_TRUE(FilesUnder(dir.Path()).empty());

        // An earlier good copy survives the failure, byte for byte.
        WriteFileBytes(target, "the good copy");
        // After a failed download the existing file keeps its content, and no other file is added.
        EXPECT_EQ(CLibCurlHelper::HttpGetFile(target, CLibCurlHelper::NewHandle(), c.url), 0);
        EXPECT_EQ(ReadFileBytes(target), "the good copy");
        EXPECT_EQ(FilesUnder(dir.Path()), std::vector<std::string> { "sound.mp3" });
    }
    // A transfer that cannot start leaves the target alone and creates nothing.
    CTempDir dir;
    WriteFileBytes(dir.File("sound.mp3"), "the good copy");
    // A null handle fails with 0 and leaves the existing target as it was.
    EXPECT_EQ(CLibCurlHelper::HttpGetFile(dir.File("sound.mp3"), nullptr, missing), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("sound.mp3")), "the good copy");
    EXPECT_EQ(FilesUnder(dir.Path()), std::vector<std::string> { "sound.mp3" });
}

TEST(LibCurlHelper, UnwritableTargetFailsSilentlyAndReleasesTheHandle)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    CTempDir dir;
    CLogCapture log;
    // The target's folder does not exist. The call returns 0 without a log line and before any
    // request, as the empty request log shows.
    EXPECT_EQ(CLibCurlHelper::HttpGetFile(dir.File("no/such/folder/x.mp3"), CLibCurlHelper::NewHandle(),
                  service.ServerUrl() + "/files/sounds/kiss.mp3"),
        0);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(service.RequestLog().size(), 0u);
}

TEST(LibCurlHelper, DownloadDoesNotFollowASymbolicLinkPlantedAtItsTarget)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    CTempDir dir;
    std::string victim = dir.File("victim.txt");
    WriteFileBytes(victim, "keep me");
    // The target name is a link to another file.
    std::filesystem::create_symlink(victim, dir.File("kiss.mp3"));
    EXPECT_EQ(CLibCurlHelper::HttpGetFile(
                  dir.File("kiss.mp3"), CLibCurlHelper::NewHandle(), service.ServerUrl() + "/files/sounds/kiss.mp3"),
        0);
    // The call fails, and the file the link points to keeps its content.
    EXPECT_EQ(ReadFileBytes(victim), "keep me");
}

TEST(LibCurlHelper, DownloadTakingLongerThanThreeSecondsFailsAndRemovesThePartialFile)
{
    CTempDir content;
    WriteContentFile(content.Path(), "files/big.bin", std::string(20 * 1024, 'b'));
    // 1 KB every 400 ms: about 8 s for the whole file.
    CCloudServiceProcess service(content.Path(), { "--trickle-ms", "400" });
    // 20 KB at 1 KB every 400 ms takes about 8 s, well past the 3 s limit.
    ASSERT_TRUE(service.Running());
    CTempDir dir;
    std::string target = dir.File("big.bin");
    std::string url = service.ServerUrl() + "/files/big.bin";
    std::atomic<bool> sawPartial { false };
    std::atomic<bool> done { false };
    // Polls the folder every 20 ms for any non-empty regular file, under whatever name, to prove
    // bytes reached the disk before the time-out.
    std::thread watcher([&] {
        while (!done) {
            std::error_code error;
            // The error_code overloads keep a file vanishing mid-scan from throwing on the watcher
            // thread.
            for (const auto& entry : std::filesystem::directory_iterator(dir.Path(), error))
                if (entry.is_regular_file(error) && entry.file_size(error) > 0 && !error)
                    sawPartial = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    CLogCapture log;
    int64_t announced = 0;
    int result = CLibCurlHelper::HttpGetFile(target, CLibCurlHelper::NewHandle(), url, {}, &announced);
    done = true;
    watcher.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(sawPartial.load()); // bytes had arrived before the time-out
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(FilesUnder(dir.Path()).empty());
    // CURLcode 28 is libcurl's time-out.
    EXPECT_TRUE(HasMessage(log, "url:" + url + " easy_perform return:28"));
    // The announced size is still reported for a download that failed.
    EXPECT_EQ(announced, 20 * 1024);
}

// A cancelled transfer gives up at once instead of running into its time-out.
TEST(LibCurlHelper, CancelCheckEndsEveryKindOfTransfer)
{
    // Every reply is held back 30 s, so only the cancel check can end a transfer within the test's
    // time.
    CCloudServiceProcess service(SampleContent(), { "--delay-ms", "30000" });
    ASSERT_TRUE(service.Running());
    CTempDir dir;
    std::atomic<bool> cancel { false };
    CLibCurlHelper::CancelCheck check = [&] { return cancel.load(); };
    std::vector<std::function<int()>> transfers = {
        [&] {
            char* raw = nullptr;
            int length = CLibCurlHelper::HttpPost(service.BaseUrl() + kCategoriesPath, nullptr, &raw, check);
            std::free(raw);
            return length;
        },
        [&] {
            std::vector<char> buffer(CLibCurlHelper::kFixedBufferSize);
            return CLibCurlHelper::HttpPost(
                service.BaseUrl() + kCategoriesPath, "", buffer.data(), static_cast<int>(buffer.size()), check);
        },
        [&] {
            // 1 or 0 from HttpGetFile becomes 1 or -1, so all three transfers share the expected
            // -1.
            return CLibCurlHelper::HttpGetFile(dir.File("kiss.mp3"), CLibCurlHelper::NewHandle(),
                       service.ServerUrl() + "/files/sounds/kiss.mp3", check)
                    == 1
                ? 1
                : -1;
        },
    };
    for (size_t i = 0; i < transfers.size(); ++i) {
        SCOPED_TRACE(i);
        // Reset before each transfer, because the previous one left it true.
        cancel = false;
        CLogCapture log;
        // The flag is raised 200 ms in, while the request is waiting for its reply.
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancel = true;
        });
        int result = transfers[i]();
        canceller.join();
        EXPECT_EQ(result, -1);
        bool aborted = false;
        for (const std::string& line : log.Lines())
            aborted = aborted || line.find("return:42") != std::string::npos
                || line.find("CURLcode:42") != std::string::npos;
        // CURLcode 42 is libcurl's abort by callback, as opposed to 28 for a time-out.
        EXPECT_TRUE(aborted) << "expected an abort (42), not a time-out";
    }
    // The cancelled download left no file at its target.
    EXPECT_FALSE(std::filesystem::exists(dir.File("kiss.mp3")));
}

// A download beyond what a sound or an effect file can be is refused from its
// announced size, before its bytes reach the disk; so is one that would leave
// the disk nearly full. Nothing of a refused download stays behind.
TEST(LibCurlHelper, DownloadsBeyondTheirLimitsAreRefusedEarly)
{
    CTempDir content;
    WriteContentFile(content.Path(), "files/small.mp3", std::string(1000, 's'));
    // 1 << 30 bytes = 1 GiB.
    const int64_t huge = 1ll << 30;
    // Announced as 1 GiB; sparse, so the test costs no disk.
    WriteContentFile(content.Path(), "files/huge.mp3", "");
    // Grown with resize_file, so the file is sparse.
    std::filesystem::resize_file(content.Path() + "/files/huge.mp3", static_cast<uintmax_t>(huge));
    CCloudServiceProcess service(content.Path());
    ASSERT_TRUE(service.Running());

    using Limits = CLibCurlHelper::FileLimits;
    // Limits holds a maximum size first, then an amount of disk that must stay free. The braces
    // pick the defaults, whose refusal names 50 MB. 1 << 50 bytes of free space cannot be met, and
    // a 500-byte maximum is named as 1 MB.
    struct Case {
        const char* what;
        const char* file;
        Limits limits;
        int64_t announced;
        const char* cause; // null: the download succeeds
    } cases[] = {
        { "a sound of 1 GiB", "huge.mp3", Limits {}, huge, "larger than the 50 MB" },
        { "beyond a tight limit", "small.mp3", Limits { 500, 0 }, 1000, "larger than the 1 MB" },
        { "the disk would fill", "small.mp3", Limits { 50 << 20, 1ll << 50 }, 1000, "free on the disk" },
        { "within the limits", "small.mp3", Limits {}, 1000, nullptr },
    };
    for (const Case& c : cases) {
        CTempDir dir;
        const std::string target = dir.File(c.file);
        // Cleared so that a cause left by an earlier case cannot satisfy this case's check.
        CLibCurlHelper::ClearLastFailure();
        int64_t announced = 0;
        const int result = CLibCurlHelper::HttpGetFile(
            target, CLibCurlHelper::NewHandle(), service.ServerUrl() + "/files/" + c.file, {}, &announced, c.limits);
        // The announced size is reported for refused downloads as well.
        EXPECT_EQ(announced, c.announced) << c.what;
        if (!c.cause) {
            EXPECT_EQ(result, 1) << c.what;
            EXPECT_EQ(std::filesystem::file_size(target), 1000u) << c.what;
            continue;
        }
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_NE(CLibCurlHelper::LastFailure().cause.find(c.cause), std::string::npos)
            << c.what << ": " << CLibCurlHelper::LastFailure().cause;
        // A refused download leaves nothing in the folder.
        EXPECT_TRUE(FilesUnder(dir.Path()).empty()) << c.what;
    }
}

// A file sent without its length is stopped once the bytes received pass the
// limit; nothing of it stays.
TEST(LibCurlHelper, ADownloadWithoutAnnouncedLengthStopsAtTheLimit)
{
    CTempDir content;
    WriteContentFile(content.Path(), "files/endless.mp3", "");
    // 8 << 20 bytes = 8 MiB, sparse.
    std::filesystem::resize_file(content.Path() + "/files/endless.mp3", 8u << 20); // sparse
    // The service sends no Content-Length, so announced comes back as -1.
    CCloudServiceProcess service(content.Path(), { "--no-length" });
    ASSERT_TRUE(service.Running());
    CTempDir dir;
    int64_t announced = 0;
    CLibCurlHelper::ClearLastFailure();
    // A 1 MiB limit with no announced size: the transfer is stopped once more than 1 MiB has
    // arrived.
    EXPECT_EQ(
        CLibCurlHelper::HttpGetFile(dir.File("endless.mp3"), CLibCurlHelper::NewHandle(),
            service.ServerUrl() + "/files/endless.mp3", {}, &announced, CLibCurlHelper::FileLimits { 1 << 20, 0 }),
        0);
    EXPECT_EQ(announced, -1);
    EXPECT_NE(CLibCurlHelper::LastFailure().cause.find("larger than the 1 MB"), std::string::npos)
        << CLibCurlHelper::LastFailure().cause;
    EXPECT_TRUE(FilesUnder(dir.Path()).empty());
    // Within the limit the same reply is stored whole.
    EXPECT_EQ(CLibCurlHelper::HttpGetFile(dir.File("endless.mp3"), CLibCurlHelper::NewHandle(),
                  service.ServerUrl() + "/files/endless.mp3", {}, nullptr, CLibCurlHelper::FileLimits { 16 << 20, 0 }),
        1);
    // With a 16 MiB limit the full 8 MiB reply is stored.
    EXPECT_EQ(std::filesystem::file_size(dir.File("endless.mp3")), 8u << 20);
}

} // namespace
} // namespace vy::test
