/*
 * Reads and writes INI-style settings files through a process-wide cache of parsed documents,
 * guarded by one mutex. A file is decoded from UTF-16 in either byte order or from UTF-8 into
 * lines that keep their original units. A write therefore replaces or inserts only the lines it
 * touches, gives every other line back unit for unit, and always emits UTF-16LE with a byte order
 * mark. Each read compares the file's device, inode, size and modification time with the cached
 * ones and reparses on any change. Writes go to a temporary file that is renamed over the target,
 * and a CProfileBatch holds edits in the cache until its outermost level ends.
 */
#include "base/PrivateProfile.h"

#include "base/HexText.h"
#include "base/Log.h"
#include "base/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vy {
namespace {

bool IsBlank(char c)
{
    // Line feeds are absent here because lines are split on them before parsing.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// One parsed line of a profile file. The text is kept as it was, so that a
// write changes only the lines it has to.
struct Line {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string text;
    std::string name; // section or key name, trimmed
    std::string value; // key value, trimmed (quotes kept)
    // A line read from the file keeps its UTF-16 units and line end, so a
    // rewrite gives it back byte for byte (even units UTF-8 cannot carry).
    std::u16string raw;
    bool fromFile = false;
};

Line ParseLine(std::string text)
{
    Line line;
    line.text = std::move(text);
    std::string_view body = Trim(line.text);
    if (body.empty())
        return line;
    if (body.front() == '[') {
        // The last ']' closes the header, so "[Main] x" gives "Main". A '[' line with no ']' falls
        // through and is read as a key.
        size_t close = body.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = Line::kSection;
            line.name = std::string(Trim(body.substr(1, close - 1)));
            return line;
        }
    }
    // No comment syntax is recognised: ";note" becomes a key named ";note" with an empty value.
    size_t equals = body.find('=');
    line.kind = Line::kKey;
    if (equals == std::string_view::npos) {
        line.name = std::string(body);
    } else {
        line.name = std::string(Trim(body.substr(0, equals)));
        line.value = std::string(Trim(body.substr(equals + 1)));
    }
    return line;
}

struct Document {
    std::vector<Line> lines;
    // False for a file that is too large or whose bytes a rewrite would
    // change: such a file is left as it is.
    bool writable = true;
};

// Text of the file as UTF-16 units, whatever its encoding, and whether a
// rewrite would give the same bytes back.
struct DecodedText {
    std::u16string text;
    bool utf16 = false;
    bool lossless = true; // no invalid UTF-8, no half unit dropped
};

DecodedText DecodeFileText(const std::string& bytes)
{
    DecodedText decoded;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    auto fromUtf16 = [&](size_t start, bool bigEndian) {
        decoded.utf16 = true;
        // With an odd byte count the last byte is never read, and the text is marked lossy.
        decoded.lossless = (bytes.size() - start) % 2 == 0; // an odd last byte is dropped
        std::u16string& text = decoded.text;
        text.reserve((bytes.size() - start) / 2);
        for (size_t i = start; i + 1 < bytes.size(); i += 2) {
            // Example: the bytes 41 00 read little-endian give hi 0x00 and lo 0x41, the unit 'A'.
            unsigned hi = bigEndian ? byte(i) : byte(i + 1);
            unsigned lo = bigEndian ? byte(i + 1) : byte(i);
            text.push_back(static_cast<char16_t>((hi << 8) | lo));
        }
        return decoded;
    };
    auto fromUtf8 = [&](std::string_view utf8) {
        decoded.text = Utf8ToUtf16(utf8);
        // Lossless only when converting back reproduces the input bytes exactly.
        decoded.lossless = Utf16ToUtf8(decoded.text) == utf8;
        return decoded;
    };
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE)
        return fromUtf16(2, false);
    if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF)
        return fromUtf16(2, true);
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return fromUtf8(std::string_view(bytes).substr(3));
    // No mark: UTF-16LE when the text looks like it (ASCII with zero high
    // bytes), otherwise UTF-8.
    if (bytes.size() >= 2 && byte(0) != 0 && byte(1) == 0)
        return fromUtf16(0, false);
    return fromUtf8(bytes);
}

Document ParseText(const std::u16string& text)
{
    Document doc;
    size_t start = 0;
    // Runs one step past the end, so the final line is emitted without a trailing break.
    for (size_t i = 0; i <= text.size(); ++i) {
        // Lines end at LF; a NUL (damage) ends a line too. CR is trimmed.
        if (i == text.size() || text[i] == u'\n' || text[i] == u'\0') {
            // Example: "a\nb\n" gives the lines "a" and "b", with no empty third line.
            if (i == text.size() && start == i)
                break; // no empty line after the final line break
            std::u16string_view raw(text.data() + start, i - start);
            if (!raw.empty() && raw.back() == u'\r')
                raw.remove_suffix(1);
            Line line = ParseLine(Utf16ToUtf8(raw));
            // The raw copy includes the terminator (LF or NUL) when one exists; the min keeps the
            // final unterminated line in range.
            line.raw.assign(text.data() + start, std::min(i + 1, text.size()) - start);
            line.fromFile = true;
            doc.lines.push_back(std::move(line));
            start = i + 1;
        }
    }
    return doc;
}

Document ParseDocument(const std::string& bytes)
{
    DecodedText decoded = DecodeFileText(bytes);
    Document doc = ParseText(decoded.text);
    // A lossy decode makes the document read-only, so the file is never rewritten with changed
    // bytes.
    doc.writable = decoded.lossless;
    return doc;
}

// A unit no profile text holds: a control character other than the blanks
// and line ends, or a NUL.
bool IsForeignUnit(char16_t unit)
{
    // Used only by Inspect to call a file unreadable.
    return unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r' && unit != u'\v' && unit != u'\f';
}

std::string SerializeDocument(const Document& doc)
{
    std::u16string text;
    // The byte order mark; every save is UTF-16LE whatever the file held before.
    text.push_back(u'\xFEFF');
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        // Lines made by a write carry no raw units and are written from their UTF-8 text, each
        // followed by CRLF.
        if (!line.fromFile) {
            text += Utf8ToUtf16(line.text);
            text += u"\r\n";
            continue;
        }
        text += line.raw;
        // A line ended by NUL counts as ended and is written back with its NUL.
        const bool ended = !line.raw.empty() && (line.raw.back() == u'\n' || line.raw.back() == u'\0');
        if (!ended && i + 1 < doc.lines.size())
            text += u"\r\n"; // the file's last line, no longer the last
    }
    std::string bytes;
    bytes.reserve(text.size() * 2);
    // Little-endian: the unit 0x00E9 becomes the bytes E9 00.
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    bool operator==(const FileStamp& o) const
    {
        // Device and inode notice a replaced file; size and nanosecond modification time notice an
        // edit in place.
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec;
    }
};

std::optional<FileStamp> StampOf(const std::string& path)
{
    struct stat st { };
    // Directories and other non-regular files count as missing.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp { st.st_dev, st.st_ino, st.st_size, st.st_mtim };
}

// False when the file cannot be read or holds more than `limit` bytes.
bool ReadWholeFile(const std::string& path, std::string& bytes, size_t limit = kMaxProfileFileBytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    char buffer[65536];
    size_t got;
    bool ok = true;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Stops once the total would pass the limit and reports failure, so a growing file is
        // never read in full.
        if (bytes.size() + got > limit) {
            ok = false;
            break;
        }
        bytes.append(buffer, got);
    }
    ok = ok && !std::ferror(file);
    std::fclose(file);
    return ok;
}

// The file a write replaces: the final target of a symbolic link (so the
// link stays a link), otherwise the path itself.
std::string ReplacedFile(const std::string& path)
{
    std::error_code error;
    // A plain path, or an error while checking it, replaces the path itself.
    if (!std::filesystem::is_symlink(path, error))
        return path;
    std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

bool WriteFileAtomically(const std::string& linkOrPath, const std::string& bytes)
{
    const std::string path = ReplacedFile(linkOrPath);
    // The temporary file sits beside the target, so the rename stays on one file system. mkstemp
    // replaces the trailing XXXXXX.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        VY_LOG("cannot create a temporary file beside %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // The replacement keeps the permissions of the file it replaces; a new
    // file gets the usual ones.
    struct stat old { };
    ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a zero-byte write counts as failure, so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            VY_LOG("cannot write %s: %s", temp.c_str(), std::strerror(errno));
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Flushed before the rename, so the new contents reach the disk before they replace the old
    // file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        VY_LOG("cannot flush %s: %s", temp.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    // On one file system, rename swaps the file in one step, so readers see either the old file or
    // the new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        VY_LOG("cannot replace %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Parsed files, checked against the file's stamp on every use, so a change
// made by another program is seen. One lock serialises every call.
class ProfileCache {
public:
    std::mutex mutex;
    // Called with the cache mutex held, so it must not call CPrivateProfile again.
    CPrivateProfile::WriteFailureHandler writeFailed;

    // The document of `path` (empty when the file is missing or unreadable).
    Document& Load(const std::string& path)
    {
        Entry& entry = m_entries[path];
        // While a batch is open, its in-memory copy is authoritative and the file is not checked.
        if (entry.batchDepth > 0)
            return entry.doc; // the batch's own copy
        std::optional<FileStamp> stamp = StampOf(path);
        if (!stamp) {
            // A missing file gives an empty, writable document, so a later write creates the file.
            entry = Entry {};
            return entry.doc;
        }
        if (!entry.stamp || !(*entry.stamp == *stamp)) {
            std::string bytes;
            if (static_cast<size_t>(stamp->size) > kMaxProfileFileBytes) {
                VY_LOG("%s is %lld bytes, beyond any settings file: not read", path.c_str(),
                    static_cast<long long>(stamp->size));
                entry.doc = Document {};
                entry.doc.writable = false;
            } else if (ReadWholeFile(path, bytes)) {
                entry.doc = ParseDocument(bytes);
            } else {
                entry.doc = Document {};
                // After a failed read, the document is writable only if the file has since
                // vanished.
                entry.doc.writable = StampOf(path) == std::nullopt; // gone meanwhile: a write may create it
            }
            // The stamp is recorded even after a failed read, so the file is not retried until it
            // changes.
            entry.stamp = stamp;
        }
        return entry.doc;
    }

    bool Save(const std::string& path, const Document& doc)
    {
        if (!doc.writable) {
            VY_LOG("%s is too large or holds bytes that a rewrite would change: left as it is", path.c_str());
            return false;
        }
        auto batch = m_entries.find(path);
        // Inside a batch, the document is only stored and marked dirty; nothing reaches the disk
        // yet.
        if (batch != m_entries.end() && batch->second.batchDepth > 0) {
            batch->second.doc = doc;
            batch->second.dirty = true;
            return true;
        }
        if (!WriteFileAtomically(path, SerializeDocument(doc))) {
            // Dropping the entry makes the next Load reread the file instead of trusting a
            // document that was never written.
            m_entries.erase(path);
            if (writeFailed)
                writeFailed(path);
            return false;
        }
        Entry& entry = m_entries[path];
        entry.doc = doc;
        // Restamped after the write, so the cache's own write does not force a reparse.
        entry.stamp = StampOf(path);
        return true;
    }

    void BeginBatch(const std::string& path)
    {
        // A batch starts from the file's current contents.
        Load(path);
        ++m_entries[path].batchDepth;
    }

    // Ends one level; the outermost writes the file (commit) or forgets the
    // changes (abort). False when the write failed.
    bool EndBatch(const std::string& path, bool commit)
    {
        Entry& entry = m_entries[path];
        if (entry.batchDepth > 0)
            --entry.batchDepth;
        // An abort at any level aborts the whole batch.
        if (!commit)
            entry.aborted = true;
        if (entry.batchDepth > 0)
            return true;
        bool write = entry.dirty && !entry.aborted;
        bool discard = entry.aborted;
        entry.dirty = false;
        entry.aborted = false;
        if (discard) {
            m_entries.erase(path); // the next read goes back to the file
            return false;
        }
        // Passes a copy, because a failed write erases the entry that owns entry.doc.
        return write ? Save(path, Document(entry.doc)) : true;
    }

private:
    struct Entry {
        std::optional<FileStamp> stamp;
        Document doc;
        int batchDepth = 0;
        bool dirty = false;
        bool aborted = false;
    };
    std::map<std::string, Entry> m_entries;
};

ProfileCache& Cache()
{
    static ProfileCache cache;
    return cache;
}

// Index of the first section header of that name, or -1.
long FindSection(const Document& doc, std::string_view section)
{
    // Case-insensitive, first match only; a later section with the same name is never found.
    for (size_t i = 0; i < doc.lines.size(); ++i)
        if (doc.lines[i].kind == Line::kSection && EqualsNoCase(doc.lines[i].name, section))
            return static_cast<long>(i);
    return -1;
}

// One past the last line of the section starting at `header`.
size_t SectionEnd(const Document& doc, size_t header)
{
    size_t i = header + 1;
    // A section runs to the next header or to the end of the file.
    while (i < doc.lines.size() && doc.lines[i].kind != Line::kSection)
        ++i;
    return i;
}

long FindKey(const Document& doc, std::string_view section, std::string_view key)
{
    long header = FindSection(doc, section);
    if (header < 0)
        return -1;
    size_t end = SectionEnd(doc, static_cast<size_t>(header));
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
        if (doc.lines[i].kind == Line::kKey && EqualsNoCase(doc.lines[i].name, key))
            return static_cast<long>(i);
    return -1;
}

std::string Unquote(std::string_view value)
{
    // One matching pair of quotes is removed: 'abc' gives abc, while "abc' is kept as written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

bool ValidName(std::string_view name)
{
    // The explicit length 3 puts the NUL inside the set of rejected characters.
    return !Trim(name).empty() && name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// A value is one line: line breaks would split the record.
std::string FlatValue(std::string_view value)
{
    // Example: "a\r\nb" becomes "a  b".
    std::string flat(value);
    for (char& c : flat)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return flat;
}

std::optional<std::string> ReadValue(const std::string& path, std::string_view section, std::string_view key)
{
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    // The reference is valid only under the lock, so the value is copied out before returning.
    const Document& doc = cache.Load(path);
    long index = FindKey(doc, section, key);
    if (index < 0)
        return std::nullopt;
    return Unquote(doc.lines[static_cast<size_t>(index)].value);
}

} // namespace

bool CPrivateProfile::HasKey(const std::string& path, std::string_view section, std::string_view key)
{
    return ReadValue(path, section, key).has_value();
}

std::string CPrivateProfile::GetString(
    const std::string& path, std::string_view section, std::string_view key, std::string_view defaultValue)
{
    std::optional<std::string> value = ReadValue(path, section, key);
    return value ? *value : std::string(defaultValue);
}

int CPrivateProfile::GetInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue)
{
    std::optional<std::string> value = ReadValue(path, section, key);
    if (!value || value->empty())
        return defaultValue;
    // Like the Windows call: a 30-character buffer, base 10, wrap-around.
    std::string_view text = std::string_view(*value).substr(0, 29);
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t result = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        result = result * 10u + static_cast<uint32_t>(text[i] - '0');
    if (negative)
        result = 0u - result;
    return static_cast<int>(result);
}

bool CPrivateProfile::GetStruct(
    const std::string& path, std::string_view section, std::string_view key, void* out, size_t size)
{
    std::optional<std::string> value = ReadValue(path, section, key);
    // An absent key leaves out untouched.
    return value && DecodeProfileStruct(*value, out, size);
}

// An empty result means the value may be stored.
std::string CPrivateProfile::WhyNotStorable(std::string_view section, std::string_view key, std::string_view value)
{
    if (!ValidName(section))
        return "a section name must not be empty or hold a line break";
    if (!ValidName(key))
        return "a key name must not be empty or hold a line break";
    if (key.find('=') != std::string_view::npos)
        return "a key name cannot contain \"=\"";
    // A line that would read back as something else ("[k=]" is a section
    // header) is never written.
    const std::string keyName(Trim(key));
    // Example: the key "[k" with the value "]" gives "[k=]", which parses as a section header.
    const Line line = ParseLine(keyName + "=" + FlatValue(value));
    if (line.kind != Line::kKey || !EqualsNoCase(line.name, keyName))
        return "the line \"" + line.text + "\" would read back as a section header";
    return {};
}

void CPrivateProfile::SetWriteFailureHandler(WriteFailureHandler handler)
{
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.writeFailed = std::move(handler);
}

bool CPrivateProfile::WriteString(
    const std::string& path, std::string_view section, std::string_view key, std::string_view value)
{
    if (path.empty())
        return false;
    if (std::string why = WhyNotStorable(section, key, value); !why.empty()) {
        VY_LOG("not written to %s: %s", path.c_str(), why.c_str());
        return false;
    }
    // Flattened exactly as in WhyNotStorable, so the checked line is the line written.
    const std::string flat = FlatValue(value);
    std::string keyName(Trim(key));
    std::string sectionName(Trim(section));

    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    // A copy: the cached document changes only through Save, so a refused write leaves it as it
    // was.
    Document doc = cache.Load(path);
    long index = FindKey(doc, sectionName, keyName);
    // The key keeps the spelling it has in the file.
    const Line written = ParseLine((index >= 0 ? doc.lines[static_cast<size_t>(index)].name : keyName) + "=" + flat);
    if (index >= 0) {
        doc.lines[static_cast<size_t>(index)] = written;
    } else {
        long header = FindSection(doc, sectionName);
        Line entry = written;
        if (header < 0) {
            // A new section goes to the end of the file.
            doc.lines.push_back(ParseLine("[" + sectionName + "]"));
            doc.lines.push_back(std::move(entry));
        } else {
            // After the section's last non-blank line.
            size_t end = SectionEnd(doc, static_cast<size_t>(header));
            size_t at = end;
            // Example: header, "a=1", a blank line, then "[Next]". The new key lands after "a=1",
            // and the blank line stays before the next header.
            while (at > static_cast<size_t>(header) + 1 && Trim(doc.lines[at - 1].text).empty())
                --at;
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        }
    }
    return cache.Save(path, doc);
}

bool CPrivateProfile::WriteInt(const std::string& path, std::string_view section, std::string_view key, long value)
{
    char text[32];
    // Any long fits the 32-character buffer.
    std::snprintf(text, sizeof text, "%ld", value);
    return WriteString(path, section, key, text);
}

bool CPrivateProfile::WriteStruct(
    const std::string& path, std::string_view section, std::string_view key, const void* data, size_t size)
{
    // A null buffer with size 0 encodes to the checksum alone, "00".
    if (!data && size > 0)
        return false;
    return WriteString(path, section, key, EncodeProfileStruct(data, size));
}

bool CPrivateProfile::DeleteKey(const std::string& path, std::string_view section, std::string_view key)
{
    if (path.empty())
        return false;
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    Document doc = cache.Load(path);
    if (!doc.writable)
        return false; // what it holds is not known
    long index = FindKey(doc, section, key);
    if (index < 0)
        return true; // nothing to delete is not a failure
    doc.lines.erase(doc.lines.begin() + index);
    return cache.Save(path, doc);
}

bool CPrivateProfile::DeleteSection(const std::string& path, std::string_view section)
{
    if (path.empty())
        return false;
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    Document doc = cache.Load(path);
    if (!doc.writable)
        return false;
    long header = FindSection(doc, section);
    if (header < 0)
        return true;
    size_t end = SectionEnd(doc, static_cast<size_t>(header));
    // Removes the first section of that name, from its header up to the next header, blank lines
    // included.
    doc.lines.erase(doc.lines.begin() + header, doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
    return cache.Save(path, doc);
}

const char* ProfileFileStateName(ProfileFileState state)
{
    switch (state) {
    case ProfileFileState::kMissing:
        return "missing";
    case ProfileFileState::kFine:
        return "fine";
    case ProfileFileState::kEmpty:
        return "empty";
    case ProfileFileState::kTruncated:
        return "truncated";
    case ProfileFileState::kUnreadable:
        return "unreadable";
    case ProfileFileState::kTooLarge:
        return "too large";
    }
    // Reached only for values outside the enumeration.
    return "?";
}

ProfileFileState CPrivateProfile::Inspect(const std::string& path)
{
    // Reads the file directly, bypassing the cache and its lock.
    std::optional<FileStamp> stamp = StampOf(path);
    if (!stamp)
        return ProfileFileState::kMissing;
    if (static_cast<size_t>(stamp->size) > kMaxProfileFileBytes)
        return ProfileFileState::kTooLarge;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        stamp = StampOf(path); // it may have grown meanwhile
        return stamp && static_cast<size_t>(stamp->size) > kMaxProfileFileBytes ? ProfileFileState::kTooLarge
                                                                                : ProfileFileState::kUnreadable;
    }
    if (bytes.empty())
        return ProfileFileState::kEmpty;
    const DecodedText decoded = DecodeFileText(bytes);
    // Invalid UTF-8 makes a file unreadable; an odd-length UTF-16 file falls through to the
    // truncation test.
    if (!decoded.utf16 && !decoded.lossless)
        return ProfileFileState::kUnreadable;
    if (std::any_of(decoded.text.begin(), decoded.text.end(), IsForeignUnit))
        return ProfileFileState::kUnreadable;
    // Every line this program and the Windows one write ends with a line
    // break; a UTF-16 file that stops inside a line or a unit was cut short.
    if (decoded.utf16 && (!decoded.lossless || (!decoded.text.empty() && decoded.text.back() != u'\n')))
        return ProfileFileState::kTruncated;
    // Also reached by a file holding only a byte order mark, and by UTF-8 text without a final
    // line break.
    return ProfileFileState::kFine;
}

bool CPrivateProfile::WriteReadablePart(const std::string& damaged, const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(damaged, bytes))
        return false;
    const DecodedText decoded = DecodeFileText(bytes);
    Document doc = ParseText(decoded.text);
    // Drops a final UTF-16 line not ended by LF (one ended by NUL included). Each raw line holds
    // at least one unit, so back() is defined.
    if (decoded.utf16 && !doc.lines.empty() && doc.lines.back().raw.back() != u'\n')
        doc.lines.pop_back();
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    // The parsed document keeps its default writable flag, so the readable part is written as
    // UTF-16LE even after a lossy decode.
    return cache.Save(path, doc);
}

bool CPrivateProfile::CreateIfMissing(const std::string& path)
{
    if (path.empty())
        return false;
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    // An existing file is never touched; a new one holds only the byte order mark.
    if (StampOf(path))
        return true;
    return cache.Save(path, Document {});
}

std::vector<std::string> CPrivateProfile::SectionNames(const std::string& path)
{
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    std::vector<std::string> names;
    // In file order, duplicates included.
    for (const Line& line : cache.Load(path).lines)
        if (line.kind == Line::kSection)
            names.push_back(line.name);
    return names;
}

std::vector<std::pair<std::string, std::string>> CPrivateProfile::SectionEntries(
    const std::string& path, std::string_view section)
{
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    const Document& doc = cache.Load(path);
    std::vector<std::pair<std::string, std::string>> entries;
    long header = FindSection(doc, section);
    if (header < 0)
        return entries;
    size_t end = SectionEnd(doc, static_cast<size_t>(header));
    // Only keys of the first matching section are listed.
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
        if (doc.lines[i].kind == Line::kKey)
            entries.emplace_back(doc.lines[i].name, Unquote(doc.lines[i].value));
    return entries;
}

CProfileBatch::CProfileBatch(std::string path)
    : m_path(std::move(path))
{
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.BeginBatch(m_path);
}

CProfileBatch::~CProfileBatch()
{
    // A batch not ended earlier commits on destruction.
    Commit();
}

bool CProfileBatch::Commit()
{
    // A batch ends once; later calls return false without touching the cache.
    if (!m_open)
        return false;
    m_open = false;
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    // Batches on the same path nest through one shared depth, and only the outermost end writes.
    return cache.EndBatch(m_path, true);
}

void CProfileBatch::Abort()
{
    if (!m_open)
        return;
    m_open = false;
    ProfileCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.EndBatch(m_path, false);
}

std::string EncodeProfileStruct(const void* data, size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    text.reserve(size * 2 + 2);
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i) {
        // Example: the bytes 01 FF give "01FF", then the sum 0x100 adds its low byte, "00", for
        // "01FF00".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
        sum += bytes[i];
    }
    text.push_back(kDigits[(sum >> 4) & 0x0F]);
    text.push_back(kDigits[sum & 0x0F]);
    return text;
}

bool DecodeProfileStruct(std::string_view text, void* out, size_t size)
{
    // Exactly two digits per byte plus two for the checksum; size 0 accepts only a two-digit
    // checksum.
    if (!out || text.size() != size * 2 + 2)
        return false;
    std::vector<unsigned char> bytes(size + 1);
    // Reads through index size, so the checksum byte is decoded too.
    for (size_t i = 0; i <= size; ++i) {
        int hi = HexDigit(text[2 * i]);
        int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += bytes[i];
    // The checksum is the byte sum mod 256.
    if ((sum & 0xFF) != bytes[size])
        return false;
    // out is written only after every check has passed.
    std::memcpy(out, bytes.data(), size);
    return true;
}

} // namespace vy
