#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vy {

// Settings files are small: one far beyond any real one (a runaway write, a
// file put there by mistake) is never read whole nor rewritten.
constexpr size_t kMaxProfileFileBytes = 4u * 1024 * 1024;

// What a look at a profile file found.
enum class ProfileFileState {
    kMissing,
    kFine,
    kEmpty, // 0 bytes
    kTruncated, // a UTF-16 file cut inside a unit or inside its last line
    kUnreadable, // bytes that are not text of a profile file
    kTooLarge, // beyond kMaxProfileFileBytes
};
const char* ProfileFileStateName(ProfileFileState state);

// Windows-style INI files ("private profiles"): UTF-16LE with a byte-order
// mark, CRLF lines, "[Section]" headers and "key=value" lines. Section and
// key names compare without regard to case and the first match wins.
// Every write replaces the file atomically (temporary file, then rename):
// the file keeps its permissions, a symbolic link stays a link to the
// rewritten target, and lines the write does not change keep their bytes.
// All calls are safe from several threads. A damaged file yields what can
// be read; nothing here throws. Paths and texts are UTF-8.
// A file beyond kMaxProfileFileBytes reads as empty, and a file whose bytes
// would not come back unchanged from a rewrite (invalid UTF-8, half a UTF-16
// unit) reads as far as it can: writes to either fail and leave it as it is.
class CPrivateProfile {
public:
    // The value of the key, surrounding blanks and one pair of matching
    // quotes removed; `defaultValue` when the key is absent.
    static bool HasKey(const std::string& path, std::string_view section, std::string_view key);
    static std::string GetString(
        const std::string& path, std::string_view section, std::string_view key, std::string_view defaultValue = {});
    // Reads the value as a base-10 integer the way the Windows call does:
    // leading blanks and a sign, then digits up to the first other character
    // ("12abc" is 12, "abc" is 0); an absent or empty value gives the default.
    static int GetInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue);
    // A record written by WriteStruct: true only when the value holds exactly
    // `size` bytes and its checksum matches; `out` is untouched otherwise.
    static bool GetStruct(
        const std::string& path, std::string_view section, std::string_view key, void* out, size_t size);

    // Why a key and value cannot be written ("" when they can): an empty
    // name, a line break or "=" in the key, or a line that would read back
    // differently (the key "[k" with the value "]" makes a section header).
    // Writes refuse what this refuses, and change nothing then.
    static std::string WhyNotStorable(std::string_view section, std::string_view key, std::string_view value);
    // Called with the file's path when writing a file failed (a read-only or
    // full folder), on the writing thread with the profile lock held: it must
    // only hand the news on. An empty handler removes it.
    using WriteFailureHandler = std::function<void(const std::string& path)>;
    static void SetWriteFailureHandler(WriteFailureHandler handler);
    static bool WriteString(
        const std::string& path, std::string_view section, std::string_view key, std::string_view value);
    // Decimal, as "%ld".
    static bool WriteInt(const std::string& path, std::string_view section, std::string_view key, long value);
    static bool WriteStruct(
        const std::string& path, std::string_view section, std::string_view key, const void* data, size_t size);
    static bool DeleteKey(const std::string& path, std::string_view section, std::string_view key);
    static bool DeleteSection(const std::string& path, std::string_view section);

    // Looks at the file's bytes without keeping them (at most
    // kMaxProfileFileBytes are read).
    static ProfileFileState Inspect(const std::string& path);
    // Writes to `path` the lines of `damaged` that were read whole: a last
    // line cut short and half a unit are left out. False when `damaged`
    // cannot be read or is too large.
    static bool WriteReadablePart(const std::string& damaged, const std::string& path);

    // Creates the file holding only the byte-order mark when it is missing.
    static bool CreateIfMissing(const std::string& path);
    static std::vector<std::string> SectionNames(const std::string& path);
    // The key/value pairs of the first section of that name, in file order.
    static std::vector<std::pair<std::string, std::string>> SectionEntries(
        const std::string& path, std::string_view section);
};

// Groups writes to one file into a single replacement of the file: while a
// batch is open, writes to that path change only the parsed copy, and the
// outermost batch writes the file once when it commits (or is destroyed).
// Abort drops every change of the batch, leaving the file as it was. Reads
// during the batch see its changes.
class CProfileBatch {
public:
    explicit CProfileBatch(std::string path);
    ~CProfileBatch();
    CProfileBatch(const CProfileBatch&) = delete;
    CProfileBatch& operator=(const CProfileBatch&) = delete;

    // Writes the file if anything changed; false when it could not be written
    // (the file is then unchanged). Only the first Commit or Abort counts.
    bool Commit();
    void Abort();

private:
    std::string m_path;
    bool m_open = true;
};

// The struct value format: each byte as two uppercase hex digits, then the low
// 8 bits of the byte sum as two more.
std::string EncodeProfileStruct(const void* data, size_t size);
bool DecodeProfileStruct(std::string_view text, void* out, size_t size);

} // namespace vy
