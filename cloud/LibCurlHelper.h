#pragma once

#include <cstdint>
#include <functional>
#include <string>

typedef void CURL;

namespace vy {

// What a downloaded file may take: sounds and effect files are small, and a
// download never leaves the disk with less than `keepFreeBytes` free.
struct SDownloadLimits {
    int64_t maxBytes = 50ll << 20;
    int64_t keepFreeBytes = 256ll << 20;
};

// The thin HTTP layer under the cloud features: two forms of POST for the API
// and one file download. Every call makes and releases its own transfer, so
// calls on different threads do not interfere. All transfers run without
// signals. A call given a cancel check polls it about every 50 ms and gives
// up as soon as it answers true, so a worker thread stops promptly.
class CLibCurlHelper {
public:
    using CancelCheck = std::function<bool()>;

    static constexpr int kGrowingTimeoutSeconds = 5;
    static constexpr int kFixedTimeoutSeconds = 7;
    static constexpr int kFileTimeoutSeconds = 3;
    // Size of the response buffer every fixed-buffer caller supplies.
    static constexpr int kFixedBufferSize = 102400;
    // A growing reply larger than this is refused rather than filling memory.
    static constexpr size_t kGrowingReplyLimit = 16u << 20;
    using FileLimits = SDownloadLimits;
    static constexpr const char* kContentTypeHeader = "Content-Type:application/x-www-form-urlencoded;charset=UTF-8";

    // POST into a growing buffer. `*response` receives the buffer in every
    // case (NULL when nothing came), zero-terminated, owned by the caller and
    // freed with free(). Returns the reply's length in bytes, or -1.
    static int HttpPost(const std::string& url, const char* body, char** response, const CancelCheck& cancel = {});

    // POST into the caller's buffer of `capacity` bytes, which is cleared
    // first. A reply that does not fit, or that fills the buffer so that no
    // terminating zero is left, fails the transfer. Returns the bytes
    // received, or -1.
    static int HttpPost(
        const std::string& url, const char* body, char* buffer, int capacity, const CancelCheck& cancel = {});

    // GET `url` into the file `localPath`: the bytes go to a temporary file in
    // the same folder, which replaces `localPath` only when the transfer
    // succeeded (a failure leaves an earlier file as it was and no partial
    // one; a symbolic link at `localPath` fails the call). Takes over
    // `handle` (from curl_easy_init) and releases it in every case. Returns 1
    // on success and 0 on failure.
    // `expectedSize`, when given, receives the size the server announced
    // (-1 when it announced none). A file beyond `limits` is refused as soon
    // as its announced size (or the bytes received) pass them.
    static int HttpGetFile(const std::string& localPath, CURL* handle, const std::string& url,
        const CancelCheck& cancel = {}, int64_t* expectedSize = nullptr, const FileLimits& limits = {});

    // Convenience: a fresh transfer handle for HttpGetFile (NULL on failure).
    static CURL* NewHandle();

    // The last transfer of this thread that failed: its URL and the cause in
    // words ("Couldn't connect to server", "the server answered with HTTP
    // status 404"); empty when none failed since ClearLastFailure.
    struct Failure {
        std::string url;
        std::string cause;
    };
    static Failure LastFailure();
    static void ClearLastFailure();
};

} // namespace vy
