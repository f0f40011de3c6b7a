// The old progress callback is set on purpose beside the new one.
#define CURL_DISABLE_DEPRECATION 1

#include "cloud/LibCurlHelper.h"

#include "base/Log.h"

#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vy {
namespace {

// Upper bound on how long Perform waits for socket activity before it asks the cancel check again,
// so a cancel takes effect within about this long even on a stalled connection.
constexpr long kPollSliceMs = 50;
// Handed to libcurl for first requests and for redirects alike; HasWebScheme holds the URL text to
// the same two schemes before any transfer starts.
constexpr const char* kAllowedProtocols = "http,https";

// libcurl's global setup has to run before the first handle is made; call_once runs it exactly
// once even when several worker threads start transfers together, and later calls return at once.
void EnsureGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These deleters let unique_ptr release the handle, header list and file on every early return
// below, so no path has to free them by hand.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderListPtr = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// What the progress callbacks see: the announced size and the cancel check.
struct ProgressState {
    // Points at the caller's CancelCheck, which lives at least as long as the call; the extra
    // *cancel test skips an empty std::function, since calling one throws.
    const CLibCurlHelper::CancelCheck* cancel = nullptr;
    // -1 until a positive total is reported; a later report of zero leaves an earlier size in
    // place.
    int64_t expectedTotal = -1;
};

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, a cancel point inside
// libcurl's own work beside the one in Perform.
int OnProgressNew(void* user, curl_off_t dlTotal, curl_off_t, curl_off_t, curl_off_t)
{
    auto* state = static_cast<ProgressState*>(user);
    if (dlTotal > 0)
        state->expectedTotal = static_cast<int64_t>(dlTotal);
    return (state->cancel && *state->cancel && (*state->cancel)()) ? 1 : 0;
}

// The double-sized form of OnProgressNew; HttpGetFile installs both against one ProgressState, so
// whichever fires records the same total.
int OnProgressOld(void* user, double dlTotal, double, double, double)
{
    auto* state = static_cast<ProgressState*>(user);
    if (dlTotal > 0)
        state->expectedTotal = static_cast<int64_t>(dlTotal);
    return (state->cancel && *state->cancel && (*state->cancel)()) ? 1 : 0;
}

// Runs one transfer through a multi handle so that the cancel check is asked
// at least every kPollSliceMs, however quiet the connection is.
CURLcode Perform(CURL* easy, const CLibCurlHelper::CancelCheck& cancel)
{
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // With nothing running, the result comes from this handle's DONE message; if none is found
        // the call reports CURLE_RECV_ERROR rather than success.
        if (running == 0) {
            int left = 0;
            result = CURLE_RECV_ERROR;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    result = message->data.result;
            }
            break;
        }
        // Asked after every perform step, so a cancel that answers true before any byte arrives
        // still ends the call, with the same code the progress callback would give.
        if (cancel && cancel()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
    }
    // Removing the easy handle before the multi cleanup leaves it usable, so callers can still
    // read its response code and announced size.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

void SetCommonOptions(CURL* easy, const std::string& url, long timeoutSeconds)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Keeps libcurl from installing signal handlers or raising signals, which would otherwise
    // reach other threads of the process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Both limits take one value, so connecting and the whole transfer share it: a file download
    // with kFileTimeoutSeconds of 3 ends after 3 seconds however much is left.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, timeoutSeconds);
    // URLs come from the service's answers: never let one reach local files
    // or other schemes.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
}

// Only explicit http:// and https:// URLs are fetched: a URL without a
// scheme would otherwise be guessed at and looked up as a host name.
bool HasWebScheme(const std::string& url)
{
    auto startsWith = [&url](const char* prefix) {
        size_t n = std::strlen(prefix);
        if (url.size() < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

// Runs the transfer unless the URL is one we never fetch.
CURLcode PerformChecked(CURL* easy, const std::string& url, const CLibCurlHelper::CancelCheck& cancel)
{
    // A refused URL returns before any network activity and is reported like any libcurl error, so
    // callers describe it through curl_easy_strerror.
    if (!HasWebScheme(url))
        return CURLE_UNSUPPORTED_PROTOCOL;
    return Perform(easy, cancel);
}

long ResponseCode(CURL* easy)
{
    // Stays 0 when no HTTP response was received, which IsSuccessStatus then rejects.
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool IsSuccessStatus(long code)
{
    // Only 2xx counts: 204 passes, while a 301 fails because no redirect is followed here.
    return code >= 200 && code <= 299;
}

// ---- growing buffer ----

struct GrowingBuffer {
    char* data = nullptr;
    size_t used = 0;
    size_t capacity = 0;
};

size_t OnWriteGrowing(char* chunk, size_t size, size_t count, void* user)
{
    auto* buffer = static_cast<GrowingBuffer*>(user);
    size_t length = size * count;
    // Returning 0 for a zero-length chunk equals its length, so it is accepted without allocating.
    if (length == 0)
        return 0;
    // Past 16 MiB in total the short count makes libcurl end with a write error; the bytes already
    // held stay in the buffer and still reach the caller.
    if (buffer->used + length > CLibCurlHelper::kGrowingReplyLimit)
        return 0;
    if (!buffer->data) {
        // A first chunk of 100 bytes gets 2048 bytes; one of 1000 gets 5096.
        size_t first = length >= 512 ? length + 4096 : 2048;
        buffer->data = static_cast<char*>(std::malloc(first));
        if (!buffer->data)
            return 0;
        buffer->capacity = first;
    } else if (buffer->used + length >= buffer->capacity) {
        size_t grown = buffer->used + length + 4096;
        char* bigger = static_cast<char*>(std::realloc(buffer->data, grown));
        if (!bigger)
            return 0;
        buffer->data = bigger;
        buffer->capacity = grown;
    }
    std::memcpy(buffer->data + buffer->used, chunk, length);
    buffer->used += length;
    return length;
}

// ---- fixed buffer ----

struct FixedBuffer {
    char* data = nullptr;
    size_t used = 0;
    size_t capacity = 0;
};

size_t OnWriteFixed(char* chunk, size_t size, size_t count, void* user)
{
    auto* buffer = static_cast<FixedBuffer*>(user);
    size_t length = size * count;
    // One byte always stays free for the terminating zero: a reply that
    // would take it is as much too large as one that overflows.
    size_t room = buffer->capacity > buffer->used ? buffer->capacity - buffer->used - 1 : 0;
    if (length > room) {
        std::memcpy(buffer->data + buffer->used, chunk, room);
        buffer->used += room;
        return room; // short count: the transfer fails
    }
    std::memcpy(buffer->data + buffer->used, chunk, length);
    buffer->used += length;
    return length;
}

// ---- file ----

// Where a download's bytes go, and what stops it: the size allowed and the
// free space the disk must keep.
struct FileSink {
    FILE* file = nullptr;
    // Read in OnWriteFile for the size the server announced.
    CURL* easy = nullptr;
    std::string folder;
    CLibCurlHelper::FileLimits limits;
    int64_t written = 0;
    // Byte count at which free space is next queried; 0 forces a query on the next check.
    int64_t nextSpaceCheck = 0;
    std::string refusal; // why the transfer was stopped
};

// 4 MiB: the disk is queried at most once per this many bytes, not on every chunk.
constexpr int64_t kSpaceCheckEvery = 4 << 20;

int64_t FreeBytes(const std::string& folder)
{
    struct statvfs info { };
    // An empty folder means the target has no slash, so the current directory's file system is
    // asked; a failed query gives -1, which CheckRoom treats as no space limit known.
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

std::string Megabytes(int64_t bytes)
{
    // Rounds up to whole MiB: 1 byte reads "1 MB", 50 << 20 reads "50 MB".
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// Empty when `more` bytes may still come, else why not.
std::string CheckRoom(FileSink& sink, int64_t more)
{
    // The size limit is tested on every call and first: with the default 50 MiB, an announced 60
    // MiB file is refused before any byte is kept.
    if (sink.written + more > sink.limits.maxBytes)
        return "the file is larger than the " + Megabytes(sink.limits.maxBytes) + " a download may take";
    if (sink.written + more < sink.nextSpaceCheck)
        return {};
    // Scheduled by bytes, not time: a first 16 KiB chunk at written 0 puts the next query at 4 MiB
    // + 16 KiB.
    sink.nextSpaceCheck = sink.written + more + kSpaceCheckEvery;
    const int64_t free = FreeBytes(sink.folder);
    // The requested bytes must fit while keepFreeBytes stays free: with 300 MiB free and 256 MiB
    // to keep, a 50 MiB file is refused since 250 < 256.
    if (free >= 0 && free - more < sink.limits.keepFreeBytes)
        return "the download would leave less than " + Megabytes(sink.limits.keepFreeBytes) + " free on the disk";
    return {};
}

size_t OnWriteFile(char* chunk, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<FileSink*>(user);
    const size_t length = size * count;
    if (sink->written == 0) {
        // The announced size decides at once, before the first byte is kept.
        curl_off_t announced = -1;
        curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) {
            sink->refusal = CheckRoom(*sink, static_cast<int64_t>(announced));
            // Reset so the first chunk queries the disk again and the 4 MiB schedule counts from
            // bytes actually written; left at announced + 4 MiB, no later space check would happen
            // for the whole file.
            sink->nextSpaceCheck = 0;
        }
    }
    // A refusal already set from the announced size is kept, not overwritten by the chunk check.
    if (sink->refusal.empty())
        sink->refusal = CheckRoom(*sink, static_cast<int64_t>(length));
    if (!sink->refusal.empty())
        return 0; // a short count ends the transfer
    // A short fwrite returns fewer bytes than offered, which libcurl also treats as a failure;
    // written counts only what fwrite accepted.
    const size_t stored = std::fwrite(chunk, 1, length, sink->file);
    sink->written += static_cast<int64_t>(stored);
    return stored;
}

// Creates or truncates the file for writing; a symbolic link in its place is
// not followed, so a download cannot be redirected out of its folder.
// A new file beside `target` for the download to go to until it is complete.
FilePtr OpenTemporaryBeside(const std::string& target, std::string& tempPath)
{
    // "/data/a.wav" gives folder "/data/" and pattern "/data/.a.wav.part-XXXXXX"; a bare "a.wav"
    // gives ".a.wav.part-XXXXXX" in the current directory. Keeping the temporary in the target's
    // folder keeps the final rename on one file system.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "." + name + ".part-XXXXXX";
    // mkostemp fills in the X's and creates a new file of that unique name with mode 0600, which
    // fchmod then widens to 0644.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, 0644);
    FILE* file = ::fdopen(fd, "wb");
    // A failed fdopen closes the descriptor and unlinks the empty file, leaving nothing behind and
    // tempPath untouched.
    if (!file) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return nullptr;
    }
    tempPath = pattern;
    return FilePtr(file);
}

bool IsSymbolicLink(const std::string& path)
{
    struct stat info { };
    // lstat describes the link itself, not its target; a missing path gives false, so a first
    // download proceeds.
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Per thread: each worker reads its own last failure and never another thread's.
thread_local CLibCurlHelper::Failure t_lastFailure;

void NoteFailure(const std::string& url, const std::string& cause)
{
    t_lastFailure = { url, cause };
}

} // namespace

CLibCurlHelper::Failure CLibCurlHelper::LastFailure()
{
    return t_lastFailure;
}

void CLibCurlHelper::ClearLastFailure()
{
    t_lastFailure = {};
}

CURL* CLibCurlHelper::NewHandle()
{
    // The global setup runs first, so a caller passing this handle to HttpGetFile needs nothing
    // else.
    EnsureGlobalInit();
    return curl_easy_init();
}

int CLibCurlHelper::HttpPost(const std::string& url, const char* body, char** response, const CancelCheck& cancel)
{
    if (!response)
        return -1;
    *response = nullptr;
    EnsureGlobalInit();
    EasyPtr easy(curl_easy_init());
    if (!easy)
        return -1;
    HeaderListPtr headers(curl_slist_append(nullptr, kContentTypeHeader));
    GrowingBuffer buffer;
    ProgressState progress { &cancel, -1 };

    SetCommonOptions(easy.get(), url, kGrowingTimeoutSeconds);
    curl_easy_setopt(easy.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    // The body is copied here, so the caller's string may change afterwards; a null body sends an
    // empty one.
    curl_easy_setopt(easy.get(), CURLOPT_COPYPOSTFIELDS, body ? body : "");
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, OnWriteGrowing);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &buffer);
    curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, OnProgressNew);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &progress);

    CURLcode result = PerformChecked(easy.get(), url, cancel);
    // The growth rule keeps used below capacity whenever data is set, so any reply gets its zero;
    // a reply with no bytes leaves data null.
    if (buffer.data && buffer.used < buffer.capacity)
        buffer.data[buffer.used] = '\0';
    *response = buffer.data;
    if (result != CURLE_OK) {
        VY_LOG("url:%s easy_perform return:%d", url.c_str(), static_cast<int>(result));
        NoteFailure(url, curl_easy_strerror(result));
        return -1;
    }
    long code = ResponseCode(easy.get());
    if (!IsSuccessStatus(code)) {
        VY_LOG("url:%s return code:%d.", url.c_str(), static_cast<int>(code));
        NoteFailure(url, "the server answered with HTTP status " + std::to_string(code));
        return -1;
    }
    // Fits an int because kGrowingReplyLimit caps the reply at 16 MiB.
    return static_cast<int>(buffer.used);
}

int CLibCurlHelper::HttpPost(
    const std::string& url, const char* body, char* buffer, int capacity, const CancelCheck& cancel)
{
    if (!buffer || capacity <= 0)
        return -1;
    EnsureGlobalInit();
    EasyPtr easy(curl_easy_init());
    if (!easy)
        return -1;
    // Zeroing first terminates the reply through the bytes after it, since OnWriteFixed never
    // writes the last byte.
    std::memset(buffer, 0, static_cast<size_t>(capacity));
    HeaderListPtr headers(curl_slist_append(nullptr, kContentTypeHeader));
    FixedBuffer fixed { buffer, 0, static_cast<size_t>(capacity) };
    ProgressState progress { &cancel, -1 };

    SetCommonOptions(easy.get(), url, kFixedTimeoutSeconds);
    curl_easy_setopt(easy.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_COPYPOSTFIELDS, body ? body : "");
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, OnWriteFixed);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &fixed);
    curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, OnProgressNew);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &progress);

    CURLcode result = PerformChecked(easy.get(), url, cancel);
    if (result != CURLE_OK) {
        VY_LOG("url:%s easy_perform return CURLcode:%d", url.c_str(), static_cast<int>(result));
        NoteFailure(url, curl_easy_strerror(result));
        return -1;
    }
    long code = ResponseCode(easy.get());
    if (!IsSuccessStatus(code)) {
        VY_LOG("url:%s return code:%d.", url.c_str(), static_cast<int>(code));
        NoteFailure(url, "the server answered with HTTP status " + std::to_string(code));
        return -1;
    }
    // At most capacity - 1.
    return static_cast<int>(fixed.used);
}

int CLibCurlHelper::HttpGetFile(const std::string& localPath, CURL* handle, const std::string& url,
    const CancelCheck& cancel, int64_t* expectedSize, const FileLimits& limits)
{
    // Owned from here, so the handle is released on every return below, the early ones included.
    EasyPtr easy(handle);
    if (expectedSize)
        *expectedSize = -1;
    // The download goes to a file of its own and replaces the target only
    // when complete: a failure keeps whatever good copy was there. A link
    // planted at the target is never replaced.
    if (!easy)
        return 0;
    if (IsSymbolicLink(localPath)) {
        NoteFailure(url, localPath + " is a symbolic link: it is not replaced");
        return 0;
    }
    std::string tempPath;
    FilePtr file = OpenTemporaryBeside(localPath, tempPath);
    if (!file) {
        NoteFailure(url, "cannot create a file beside " + localPath + ": " + std::strerror(errno));
        return 0;
    }
    ProgressState progress { &cancel, -1 };
    FileSink sink;
    sink.file = file.get();
    sink.easy = easy.get();
    // "dir/a.wav" gives "dir" as the folder whose free space is checked; a path without a slash
    // gives "".
    sink.folder = localPath.substr(0, localPath.rfind('/') == std::string::npos ? 0 : localPath.rfind('/'));
    sink.limits = limits;

    SetCommonOptions(easy.get(), url, kFileTimeoutSeconds);
    curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, OnWriteFile);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    // Both progress callbacks share one state, so the announced size lands in
    // progress.expectedTotal through either.
    curl_easy_setopt(easy.get(), CURLOPT_PROGRESSFUNCTION, OnProgressOld);
    curl_easy_setopt(easy.get(), CURLOPT_PROGRESSDATA, &progress);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, OnProgressNew);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &progress);

    int ok = 1;
    CURLcode result = PerformChecked(easy.get(), url, cancel);
    // A refusal ends the transfer as a libcurl write error, so it is tested first: the caller
    // learns the size or space reason instead of a generic write failure.
    if (!sink.refusal.empty()) {
        VY_LOG("url:%s refused: %s", url.c_str(), sink.refusal.c_str());
        NoteFailure(url, sink.refusal);
        ok = 0;
    } else if (result != CURLE_OK) {
        VY_LOG("url:%s easy_perform return:%d", url.c_str(), static_cast<int>(result));
        NoteFailure(url, curl_easy_strerror(result));
        ok = 0;
    } else {
        long code = ResponseCode(easy.get());
        if (!IsSuccessStatus(code)) {
            VY_LOG("url:%s return code:%d.", url.c_str(), static_cast<int>(code));
            NoteFailure(url, "the server answered with HTTP status " + std::to_string(code));
            ok = 0;
        }
    }
    // Released from the FilePtr so it is not closed twice; closing before the rename flushes
    // stdio's buffer into the temporary file.
    if (std::fclose(file.release()) != 0)
        ok = 0; // the last bytes never reached the disk
    if (progress.expectedTotal < 0) {
        curl_off_t announced = -1; // a refusal may come before any progress call
        // Read from the handle while it still exists, before the reset below releases it.
        curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        progress.expectedTotal = announced > 0 ? static_cast<int64_t>(announced) : -1;
    }
    easy.reset();
    if (expectedSize)
        *expectedSize = progress.expectedTotal;
    // rename swaps localPath in one step within the folder, so readers see either the old file or
    // the complete new one.
    if (ok && std::rename(tempPath.c_str(), localPath.c_str()) != 0) {
        VY_LOG("cannot replace %s: %s", localPath.c_str(), std::strerror(errno));
        NoteFailure(url, "cannot replace " + localPath + ": " + std::strerror(errno));
        ok = 0;
    }
    // Any failure, a failed close or rename included, deletes the temporary file, so no partial
    // download stays beside the target.
    if (!ok)
        std::remove(tempPath.c_str());
    return ok;
}

} // namespace vy
