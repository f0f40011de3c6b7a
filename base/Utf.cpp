/*
 * Converts between UTF-8 and UTF-16 by decoding each sequence to a code point and encoding it
 * again, turning each malformed sequence, encoded surrogate or value above 0x10FFFF into U+FFFD.
 * Fixed UTF-16 fields are written zero-padded and read up to their first NUL. Comparison and
 * lowering fold only ASCII A to Z.
 */
#include "base/Utf.h"

#include <algorithm>

namespace vy {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Example: U+00E9 gives 0xC3 0xA9, from 0xC0|(0xE9>>6) and 0x80|(0xE9&0x3F). The only caller never
// passes a surrogate or anything above 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Example: U+1F600 minus 0x10000 is 0xF600, whose top ten bits give 0xD83D and whose low ten bits
// give 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit, so the input length is always enough.
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        // The lead byte fixes how many continuation bytes follow and the smallest value that
        // length may encode. Anything smaller is an overlong form: 0xC0 0x80 decodes to 0 and is
        // rejected.
        int extra;
        char32_t cp;
        char32_t minimum;
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1, cp = b0 & 0x1F, minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, cp = b0 & 0x0F, minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, cp = b0 & 0x07, minimum = 0x10000;
        } else {
            // A stray continuation byte, or a lead of 0xF8 and up, becomes one U+FFFD per byte.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        if (!ok || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            // A sequence cut short leaves j on the offending byte, which is read again as a new
            // lead, so E2 82 41 gives U+FFFD then 'A'. A complete but invalid sequence is skipped
            // whole.
            i = ok ? j : std::max(j, i + 1);
            continue;
        }
        AppendUtf16(out, cp);
        i = j;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate joins only a following low one, so 0xD83D 0xDE00 gives U+1F600. An
        // unpaired half becomes U+FFFD and uses up one unit.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

bool CopyToFixedUtf16(std::u16string_view text, char16_t* field, size_t capacity)
{
    if (!field || capacity == 0)
        return text.empty();
    // Zeroing the whole field clears old contents and leaves the last unit as the terminator.
    std::fill(field, field + capacity, u'\0');
    // Example: capacity 4 and 'ab' plus 0xD83D 0xDE00 gives room 3. The third unit would be the
    // lone high half, so only 'ab' is copied and false comes back.
    size_t room = capacity - 1;
    size_t count = std::min(room, text.size());
    // Never end on the high half of a surrogate pair.
    if (count < text.size() && count > 0 && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF)
        --count;
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), field);
    return count == text.size();
}

std::u16string ReadFixedUtf16(const char16_t* field, size_t capacity)
{
    if (!field)
        return {};
    size_t length = 0;
    while (length < capacity && field[length] != u'\0')
        ++length;
    return std::u16string(field, length);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Only U+0041 to U+005A fold. Any other unit, including accented letters and surrogate halves,
// must match exactly.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

} // namespace vy
