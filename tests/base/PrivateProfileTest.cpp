/*
 * Tests CPrivateProfile, an INI-style store that reads and writes UTF-16LE with a byte-order mark
 * and CRLF lines, against files built byte by byte with Utf16File. The cases cover
 * case-insensitive lookup, Windows-style integer and checksummed-struct encodings, first-match
 * rules, rewrites that change one line and keep file mode and symlinks, damaged or oversized files
 * that are read but not rewritten, CProfileBatch commit and abort, and Inspect's classification.
 * The last tests drive CProfileRecovery, which sets a damaged file aside under a .bak name and
 * keeps whatever complete lines it can.
 */
#include "base/PrivateProfile.h"
#include "base/ProfileRecovery.h"
#include "base/Utf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using vy::CPrivateProfile;
using vy::test::CTempDir;
using vy::test::ReadFileBytes;
using vy::test::WriteFileBytes;

namespace {

// UTF-16LE bytes of `text` (UTF-8), with the byte-order mark in front.
std::string Utf16File(const std::string& text)
{
    // Each unit is emitted low byte first, after the mark, so Utf16File("") is just the two mark
    // bytes, and a character outside the BMP becomes two surrogate units, four bytes in all.
    std::u16string units = u"\xFEFF" + vy::Utf8ToUtf16(text);
    std::string bytes;
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

} // namespace

TEST(PrivateProfile, ChineseTextRoundTrips)
{
    CTempDir dir;
    const std::string file = dir.File("data.db");
    // The names and values are arbitrary UTF-8, including a character outside the BMP, and the
    // second lookup shows that section and key match regardless of ASCII case.
    ASSERT_TRUE(CPrivateProfile::WriteString(file, "音效", "名称", "欢迎大哥 🎤"));
    ASSERT_TRUE(CPrivateProfile::WriteString(file, "StringSettings", "LatestPrjFile", "/家/录音.mp3"));
    EXPECT_EQ(CPrivateProfile::GetString(file, "音效", "名称"), "欢迎大哥 🎤");
    EXPECT_EQ(CPrivateProfile::GetString(file, "stringsettings", "LATESTPRJFILE"), "/家/录音.mp3");
    EXPECT_EQ(CPrivateProfile::GetString(file, "音效", "absent", "默认"), "默认");
}

// A file laid out exactly as the Windows calls lay it out: the mark, CRLF
// lines, no blank line between sections, structs as uppercase hex plus sum.
TEST(PrivateProfile, ReadsAndWritesTheWindowsLayoutByteForByte)
{
    // CRLF everywhere and no blank line between sections: the fresh file built below must
    // reproduce these bytes exactly, so an added separator or an LF-only ending would fail the
    // comparison.
    const std::string windowsText = "[Settings]\r\n"
                                    "CloseBtnOperation=1\r\n"
                                    "MainWndWidth=-20\r\n"
                                    "[LastStatus]\r\n"
                                    "CurrentEffect=0102FF02\r\n"
                                    "[StringSettings]\r\n"
                                    "LatestPrjFile=C:\\录音\\a.mp3\r\n";
    CTempDir dir;
    const std::string windowsFile = dir.File("windows.db");
    WriteFileBytes(windowsFile, Utf16File(windowsText));

    EXPECT_EQ(CPrivateProfile::GetInt(windowsFile, "settings", "closebtnoperation", 7), 1);
    EXPECT_EQ(CPrivateProfile::GetInt(windowsFile, "Settings", "MainWndWidth", 0), -20);
    std::array<unsigned char, 3> record {};
    // The stored text holds the three record bytes in hex followed by a one-byte sum of them;
    // GetStruct checks both the length and that sum before it fills record.
    ASSERT_TRUE(CPrivateProfile::GetStruct(windowsFile, "LastStatus", "CurrentEffect", record.data(), 3));
    EXPECT_EQ(record, (std::array<unsigned char, 3> { 0x01, 0x02, 0xFF }));
    EXPECT_EQ(CPrivateProfile::GetString(windowsFile, "StringSettings", "LatestPrjFile"), "C:\\录音\\a.mp3");

    // The same calls on a fresh file give the same bytes.
    const std::string ours = dir.File("ours.db");
    ASSERT_TRUE(CPrivateProfile::CreateIfMissing(ours));
    EXPECT_EQ(ReadFileBytes(ours), Utf16File(""));
    ASSERT_TRUE(CPrivateProfile::WriteInt(ours, "Settings", "CloseBtnOperation", 1));
    ASSERT_TRUE(CPrivateProfile::WriteInt(ours, "Settings", "MainWndWidth", -20));
    const unsigned char bytes[] = { 0x01, 0x02, 0xFF };
    ASSERT_TRUE(CPrivateProfile::WriteStruct(ours, "LastStatus", "CurrentEffect", bytes, sizeof bytes));
    ASSERT_TRUE(CPrivateProfile::WriteString(ours, "StringSettings", "LatestPrjFile", "C:\\录音\\a.mp3"));
    EXPECT_EQ(ReadFileBytes(ours), Utf16File(windowsText));

    // Rewriting a value changes only its line.
    ASSERT_TRUE(CPrivateProfile::WriteInt(windowsFile, "SETTINGS", "closebtnoperation", 0));
    std::string expected = windowsText;
    // 19 is the length of "CloseBtnOperation=1", so in the expected bytes only the digit changes.
    expected.replace(expected.find("CloseBtnOperation=1"), 19, "CloseBtnOperation=0");
    EXPECT_EQ(ReadFileBytes(windowsFile), Utf16File(expected));
}

TEST(PrivateProfile, StructIsAcceptedOnlyWithMatchingSizeAndChecksum)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    // The hex must hold exactly size bytes plus one checksum byte: "0102FF02" is three data bytes
    // and a sum, so asking for 2 or 4 bytes is refused.
    struct Case {
        const char* value;
        size_t size;
        bool accepted;
    } cases[] = {
        { "0102FF02", 3, true }, // 1 + 2 + 255 = 258 -> 0x02
        { "0102ff02", 3, true }, // lower-case digits read too
        { "0102FF03", 3, false }, // wrong checksum
        { "0102FF02", 2, false }, // size mismatch
        { "0102FF02", 4, false }, { "0102FG02", 3, false }, // not hex
        { "", 0, false }, // no checksum at all
        { "00", 0, true }, // empty record, checksum 0
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(CPrivateProfile::WriteString(file, "HotkeyMood", "0", c.value));
        // 0xAA marks untouched bytes, which lets the check below confirm that a refused read
        // writes nothing into out.
        std::array<unsigned char, 4> out { 0xAA, 0xAA, 0xAA, 0xAA };
        EXPECT_EQ(CPrivateProfile::GetStruct(file, "HotkeyMood", "0", out.data(), c.size), c.accepted)
            << c.value << " size " << c.size;
        if (!c.accepted) {
            EXPECT_EQ(out[0], 0xAA) << "a refused record leaves the output alone";
        }
    }
    // This is the writing half: uppercase hex of each byte, then the low byte of their sum,
    // matching the first case above.
    EXPECT_EQ(vy::EncodeProfileStruct("\x01\x02\xFF", 3), "0102FF02");
}

TEST(PrivateProfile, IntegersReadLikeTheWindowsCall)
{
    CTempDir dir;
    const std::string file = dir.File("data.db");
    // The expected values imply leading spaces and a sign are allowed, only leading decimal digits
    // count, surrounding quotes are dropped, 4294967295 wraps to -1, and the default comes back
    // only for an empty value; anything unparsable gives 0.
    struct Case {
        const char* value;
        int expected;
    } cases[] = {
        { "42", 42 },
        { "  17", 17 },
        { "-5", -5 },
        { "+8", 8 },
        { "12abc", 12 },
        { "abc", 0 },
        { "0x10", 0 },
        { "\"9\"", 9 },
        { "4294967295", -1 },
        { "", 77 },
        { "-", 0 },
        { "007", 7 },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(CPrivateProfile::WriteString(file, "S", "k", c.value));
        EXPECT_EQ(CPrivateProfile::GetInt(file, "S", "k", 77), c.expected) << "value '" << c.value << "'";
    }
    // A missing key or a missing file gives the default, unlike a present but unparsable value,
    // which gives 0.
    EXPECT_EQ(CPrivateProfile::GetInt(file, "S", "missing", 77), 77);
    EXPECT_EQ(CPrivateProfile::GetInt(dir.File("no-such-file"), "S", "k", 3), 3);
}

TEST(PrivateProfile, FirstMatchWinsAndQuotesAreStripped)
{
    CTempDir dir;
    const std::string file = dir.File("dup.db");
    // [A] and [a] are the same section and k and K the same key; reads take the first match, while
    // SectionEntries covers only the first [A] block, duplicate included. The spaces around q and
    // its value are trimmed and the surrounding quotes removed.
    WriteFileBytes(
        file, Utf16File("[A]\r\nk=first\r\nK=second\r\n[a]\r\nk=third\r\n[B]\r\n q = \"quoted value\" \r\n"));
    EXPECT_EQ(CPrivateProfile::GetString(file, "a", "k"), "first");
    EXPECT_EQ(CPrivateProfile::GetString(file, "B", "Q"), "quoted value");
    auto entries = CPrivateProfile::SectionEntries(file, "A");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].second, "second");
}

TEST(PrivateProfile, DeleteKeyAndSection)
{
    CTempDir dir;
    const std::string file = dir.File("data.db");
    ASSERT_TRUE(CPrivateProfile::WriteInt(file, "EffectHotKey", "count", 2));
    ASSERT_TRUE(CPrivateProfile::WriteInt(file, "EffectHotKey", "3", 131121));
    ASSERT_TRUE(CPrivateProfile::WriteInt(file, "Other", "x", 1));
    ASSERT_TRUE(CPrivateProfile::DeleteKey(file, "effecthotkey", "3"));
    EXPECT_EQ(CPrivateProfile::GetInt(file, "EffectHotKey", "3", -1), -1);
    ASSERT_TRUE(CPrivateProfile::DeleteSection(file, "EFFECTHOTKEY"));
    EXPECT_EQ(CPrivateProfile::GetInt(file, "EffectHotKey", "count", -1), -1);
    // After both deletes only [Other] remains, with no leftover header or blank line.
    EXPECT_EQ(ReadFileBytes(file), Utf16File("[Other]\r\nx=1\r\n"));
    // Deleting from a section that does not exist still reports success.
    EXPECT_TRUE(CPrivateProfile::DeleteKey(file, "Nothing", "here"));
}

TEST(PrivateProfile, NewKeyGoesAtTheEndOfItsSection)
{
    CTempDir dir;
    const std::string file = dir.File("data.db");
    // The new key lands after a=1 but before the blank line, so the comment and the spacing
    // between sections stay where they were.
    WriteFileBytes(file, Utf16File("; comment\r\n[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n"));
    ASSERT_TRUE(CPrivateProfile::WriteString(file, "A", "c", "3"));
    EXPECT_EQ(ReadFileBytes(file), Utf16File("; comment\r\n[A]\r\na=1\r\nc=3\r\n\r\n[B]\r\nb=2\r\n"));
}

TEST(PrivateProfile, WritesFromTwoThreadsLoseNothing)
{
    CTempDir dir;
    const std::string file = dir.File("data.db");
    ASSERT_TRUE(CPrivateProfile::CreateIfMissing(file));
    // Each thread writes its own section; if one thread's read-modify-write overwrote the other's,
    // some keys would read back as -1.
    constexpr int kKeys = 100;
    auto writer = [&](const char* section) {
        for (int i = 0; i < kKeys; ++i)
            CPrivateProfile::WriteInt(file, section, std::to_string(i), i * 3);
    };
    std::thread a(writer, "ThreadA");
    std::thread b(writer, "ThreadB");
    a.join();
    b.join();
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(CPrivateProfile::GetInt(file, "ThreadA", std::to_string(i), -1), i * 3);
        EXPECT_EQ(CPrivateProfile::GetInt(file, "ThreadB", std::to_string(i), -1), i * 3);
    }
}

TEST(PrivateProfile, DamagedFilesReadWhatTheyCan)
{
    const std::string good = Utf16File("[S]\r\nk=v\r\n");
    // Wherever an intact line for it survives, [S] k must still be found, whether after a stray
    // odd byte, without a mark, in UTF-8, after a NUL, or past a 200000-character line. A header
    // lacking its closing bracket opens no section, so k is not found there.
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected; // value of [S] k
        bool rewritable = true; // false: its bytes would not come back from a rewrite
    } cases[] = {
        { "odd byte count", good + "X", "v", false },
        { "no byte-order mark", good.substr(2), "v" },
        { "UTF-8 text", "[S]\nk=v\n", "v" },
        { "UTF-8 with mark", "\xEF\xBB\xBF[S]\r\nk=v", "v" },
        { "NUL inside a line", Utf16File("[S]\r\nk=v") + std::string("\0\0x\0=\0", 6), "v" },
        { "garbage bytes", std::string("\xFF\xFE\x00\xD8\x41\x00\n\0[\0S\0]\0\n\0k\0=\0v\0", 22), "v" },
        { "overlong line", Utf16File("[S]\r\nlong=" + std::string(200000, 'x') + "\r\nk=v\r\n"), "v" },
        { "only garbage", std::string("\x01\x02\x03\x04\x05", 5), "" },
        { "empty file", "", "" },
        { "header without bracket", Utf16File("[S\r\nk=v\r\n"), "" },
    };
    CTempDir dir;
    for (const Case& c : cases) {
        const std::string file = dir.File("damaged.db");
        WriteFileBytes(file, c.bytes);
        EXPECT_EQ(CPrivateProfile::GetString(file, "S", "k"), c.expected) << c.name;
        // A write to a damaged file succeeds and leaves a well-formed file,
        // unless it would lose bytes: then the file stays as it is.
        if (!c.rewritable) {
            // Only the odd-byte file could not be reproduced by a rewrite, so the write must fail
            // and leave its bytes as they were.
            EXPECT_FALSE(CPrivateProfile::WriteString(file, "New", "key", "值")) << c.name;
            EXPECT_TRUE(ReadFileBytes(file) == c.bytes) << c.name;
            continue;
        }
        ASSERT_TRUE(CPrivateProfile::WriteString(file, "New", "key", "值")) << c.name;
        EXPECT_EQ(CPrivateProfile::GetString(file, "New", "key"), "值") << c.name;
    }
}

TEST(PrivateProfile, RefusesWhatCannotBeStored)
{
    CTempDir dir;
    const std::string file = dir.File("data.db");
    // An empty path or section, a key containing '=', or a file in a folder that does not exist
    // each makes the write fail.
    EXPECT_FALSE(CPrivateProfile::WriteString("", "S", "k", "v"));
    EXPECT_FALSE(CPrivateProfile::WriteString(file, "", "k", "v"));
    EXPECT_FALSE(CPrivateProfile::WriteString(file, "S", "a=b", "v"));
    EXPECT_FALSE(CPrivateProfile::WriteString(dir.File("missing/folder/x.db"), "S", "k", "v"));
    // A value with line breaks stays one line.
    ASSERT_TRUE(CPrivateProfile::WriteString(file, "S", "k", "one\r\ntwo"));
    // CR and LF each become a space, so the two line breaks come back as two spaces.
    EXPECT_EQ(CPrivateProfile::GetString(file, "S", "k"), "one  two");
    EXPECT_TRUE(CPrivateProfile::SectionNames(file) == std::vector<std::string> { "S" });
}

TEST(PrivateProfile, BatchWritesTheFileOnceOrNotAtAll)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    ASSERT_TRUE(CPrivateProfile::WriteInt(file, "Config", "Volume", 50));
    const std::string before = ReadFileBytes(file);
    {
        // While batch lives, writes to this path are held back: reads already see them, but the
        // file keeps its old bytes until Commit.
        vy::CProfileBatch batch(file);
        ASSERT_TRUE(CPrivateProfile::DeleteSection(file, "Config"));
        ASSERT_TRUE(CPrivateProfile::WriteInt(file, "HotkeyMood", "count", 1));
        EXPECT_EQ(CPrivateProfile::GetInt(file, "HotkeyMood", "count", 0), 1) << "reads see the batch";
        EXPECT_EQ(ReadFileBytes(file), before) << "nothing reaches the file before the commit";
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(ReadFileBytes(file), Utf16File("[HotkeyMood]\r\ncount=1\r\n"));

    const std::string committed = ReadFileBytes(file);
    {
        vy::CProfileBatch batch(file);
        ASSERT_TRUE(CPrivateProfile::DeleteSection(file, "HotkeyMood"));
        // Abort discards the pending delete, so the committed file and its count stay.
        batch.Abort();
    }
    EXPECT_EQ(ReadFileBytes(file), committed);
    EXPECT_EQ(CPrivateProfile::GetInt(file, "HotkeyMood", "count", 0), 1) << "an aborted batch is forgotten";

    // A batch whose file cannot be written reports it.
    vy::CProfileBatch broken(dir.File("missing/folder/x.db"));
    // Inside the batch, a write to a missing folder still reports success; the failure only shows
    // when Commit returns.
    ASSERT_TRUE(CPrivateProfile::WriteInt(dir.File("missing/folder/x.db"), "A", "b", 1));
    EXPECT_FALSE(broken.Commit());
}

TEST(PrivateProfile, RewriteKeepsModeLinkAndUntouchedLines)
{
    CTempDir dir;
    // A LF-only line, an unpaired surrogate and a last line without a line
    // end: none of them is the line being changed, so none may change.
    std::string text = Utf16File("[S]\nk=1\r\nodd=");
    // Appended as raw bytes so that no conversion step can alter the lone surrogate before it
    // reaches the file.
    text += std::string("\x00\xD8", 2); // U+D800 alone
    // substr(2) drops the second mark, so only one byte-order mark heads the file.
    text += Utf16File("x\r\n[T]\r\nlast=y").substr(2);
    const std::string target = dir.File("real.db");
    WriteFileBytes(target, text);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const std::string link = dir.File("data.db");
    // A relative link to real.db: writes through data.db must update the target and leave the link
    // itself in place.
    std::filesystem::create_symlink("real.db", link);

    ASSERT_TRUE(CPrivateProfile::WriteInt(link, "S", "k", 2));
    ASSERT_TRUE(CPrivateProfile::WriteString(link, "T", "new", "z"));

    EXPECT_TRUE(std::filesystem::is_symlink(link)); // still a link, the target was rewritten
    struct stat info { };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask keeps the permission and special bits; a rewrite that created the file anew with a
    // default mode would fail this check.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::string expected = text;
    const std::string one = Utf16File("k=1").substr(2);
    expected.replace(expected.find(one), one.size(), Utf16File("k=2").substr(2));
    // last=y had no line end, so appending new=z first adds CRLF to finish that line.
    expected += Utf16File("\r\nnew=z\r\n").substr(2);
    EXPECT_EQ(ReadFileBytes(target), expected);
    EXPECT_EQ(CPrivateProfile::GetString(link, "T", "last"), "y");
}

TEST(PrivateProfile, NeverWritesALineThatReadsBackDifferently)
{
    // The key "[k" with the value "]" would be the line "[k=]": a section
    // header that loses the value and takes in every later key.
    CTempDir dir;
    const std::string file = dir.File("bracket-key.ini");
    // The fixture is copied so it can be changed here; per the reads below, it already holds key
    // "[k" with value 1 and key v with value "]".
    WriteFileBytes(file, ReadFileBytes(vy::test::SourceDir() + "/tests/data/base/bracket-key.ini"));
    const std::string before = ReadFileBytes(file);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(CPrivateProfile::GetString(file, "s", "[k"), "1");
    // Either write would produce a line starting with '[' and ending with ']', which reads back as
    // a header; a key holding a NUL is refused as well.
    EXPECT_FALSE(CPrivateProfile::WriteString(file, "s", "[k", "]"));
    EXPECT_FALSE(CPrivateProfile::WriteString(file, "s", "[new", "a]"));
    EXPECT_FALSE(CPrivateProfile::WriteString(file, "s", std::string("a\0b", 3), "v"));
    EXPECT_EQ(ReadFileBytes(file), before);
    // A line that starts with '[' still reads as a key as long as it does not end with ']'.
    ASSERT_TRUE(CPrivateProfile::WriteString(file, "s", "[k", "2")); // "[k=2" still reads as a key
    ASSERT_TRUE(CPrivateProfile::WriteString(file, "s", "after", "x"));
    EXPECT_EQ(CPrivateProfile::GetString(file, "s", "[k"), "2");
    EXPECT_EQ(CPrivateProfile::GetString(file, "s", "v"), "]");
    EXPECT_EQ(CPrivateProfile::GetString(file, "s", "after"), "x");
    EXPECT_EQ(CPrivateProfile::SectionNames(file), std::vector<std::string> { "s" });
}

namespace {

// Bytes come from a fixed congruential sequence, so the same seed gives the same content on every
// run; each byte is taken from bits 16 and up of the state.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned state = seed;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

// The last line, EnableHoey=1, is the one the cut cases below land in.
const std::string kTwoSections = "[Settings]\r\nMainWndWidth=640\r\n[HotKey]\r\nEnableHoey=1\r\n";

} // namespace

TEST(PrivateProfile, InspectTellsDamageFromWhatTheProgramsWrite)
{
    // Dropping 8 bytes removes the four units "=1\r\n", leaving "EnableHoey" without a line end;
    // dropping 1 byte leaves half of the final LF.
    const std::string whole = Utf16File(kTwoSections);
    // Inspect separates what a program could have written (empty, mark only, whole UTF-16, or
    // UTF-8 even without a final break) from a file cut mid-write, which is kTruncated, from NULs,
    // noise or bad UTF-8, which are kUnreadable, and from anything over the size limit.
    struct Case {
        const char* what;
        std::string bytes;
        vy::ProfileFileState expected;
    } cases[] = {
        { "empty", "", vy::ProfileFileState::kEmpty },
        { "only the mark", Utf16File(""), vy::ProfileFileState::kFine },
        { "whole UTF-16", whole, vy::ProfileFileState::kFine },
        { "UTF-8 without a final line break", "[Cloud]\nBaseUrl=http://x", vy::ProfileFileState::kFine },
        { "UTF-16 cut inside a line", whole.substr(0, whole.size() - 8), vy::ProfileFileState::kTruncated },
        { "UTF-16 cut inside a unit", whole.substr(0, whole.size() - 1), vy::ProfileFileState::kTruncated },
        { "random bytes", RandomBytes(4096, 3), vy::ProfileFileState::kUnreadable },
        { "invalid UTF-8", "[Settings]\nName=\xC3\x28\xFF\n", vy::ProfileFileState::kUnreadable },
        { "NUL inside", Utf16File("[Settings]\r\nA=1\r\n") + std::string(40, '\0'), vy::ProfileFileState::kUnreadable },
        { "beyond the limit", std::string(vy::kMaxProfileFileBytes + 1, 'a'), vy::ProfileFileState::kTooLarge },
    };
    CTempDir dir;
    EXPECT_EQ(CPrivateProfile::Inspect(dir.File("absent.db")), vy::ProfileFileState::kMissing);
    for (const Case& c : cases) {
        const std::string file = dir.File("inspected.db");
        WriteFileBytes(file, c.bytes);
        EXPECT_EQ(CPrivateProfile::Inspect(file), c.expected) << c.what;
    }
}

// A file far beyond any settings file is neither read whole nor rewritten,
// and one whose bytes would not come back from a rewrite keeps its bytes:
// the write fails instead.
TEST(PrivateProfile, WritesLeaveFilesTheyCannotRewriteFaithfullyAsTheyAre)
{
    // None of these files would come back intact from a rewrite, so both the write and the delete
    // must fail and leave every byte in place.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "oversized", "[Device]\ncurrent=PX40\n" + std::string(vy::kMaxProfileFileBytes, 'x') + "\n" },
        { "invalid UTF-8", "[Device]\ncurrent=PX40\n[Other]\nName=\xC3\x28\xFF\xFE\n" },
        { "half a UTF-16 unit", Utf16File(kTwoSections) + "A" },
    };
    CTempDir dir;
    for (const Case& c : cases) {
        const std::string file = dir.File(std::string(c.what) + ".cfg");
        WriteFileBytes(file, c.bytes);
        EXPECT_FALSE(CPrivateProfile::WriteString(file, "Device", "current", "PX40")) << c.what;
        EXPECT_FALSE(CPrivateProfile::DeleteSection(file, "Other")) << c.what;
        EXPECT_TRUE(ReadFileBytes(file) == c.bytes) << c.what;
    }
    // What can be read of the readable ones is still read.
    EXPECT_EQ(CPrivateProfile::GetString(dir.File("invalid UTF-8.cfg"), "Device", "current"), "PX40");
    // The oversized file is not read at all, so even its first key gives the empty default, while
    // the invalid UTF-8 file still yields the key on its readable lines.
    EXPECT_EQ(CPrivateProfile::GetString(dir.File("oversized.cfg"), "Device", "current"), "");
}

TEST(ProfileRecovery, KeepsTheDamagedBytesAsBakAndCarriesOverWholeLines)
{
    const std::string whole = Utf16File(kTwoSections);
    // Nine bytes remove "=1\r\n" and the high byte of 'y', so the file ends in half a unit inside
    // an unfinished line.
    const std::string cut = whole.substr(0, whole.size() - 9); // inside "EnableHoey=1"
    // emptyIsDamage only decides whether an empty file is set aside; an oversized one is set aside
    // even when it is false. A set-aside file's bytes go to .bak unchanged, and the file itself is
    // removed unless complete lines, here through "[HotKey]\r\n", can be carried over.
    struct Case {
        const char* what;
        std::string bytes;
        bool emptyIsDamage;
        bool setAside;
        std::string newBytes; // the file afterwards ("-" for none)
    } cases[] = {
        { "whole", whole, true, false, whole },
        { "empty, where empty is fine", "", false, false, "" },
        { "empty", "", true, true, "-" },
        { "random", RandomBytes(1000, 7), true, true, "-" },
        { "oversized", std::string(vy::kMaxProfileFileBytes + 10, 'z'), false, true, "-" },
        { "cut short", cut, true, true, Utf16File("[Settings]\r\nMainWndWidth=640\r\n[HotKey]\r\n") },
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so no .bak left by an earlier case shifts the backup
        // name.
        CTempDir dir;
        const std::string file = dir.File("data.db");
        WriteFileBytes(file, c.bytes);
        const vy::SProfileRecovery recovery = vy::CProfileRecovery::Check(file, c.emptyIsDamage);
        ASSERT_EQ(recovery.SetAside(), c.setAside) << c.what;
        if (c.setAside) {
            EXPECT_EQ(recovery.backupPath, file + ".bak") << c.what;
            EXPECT_TRUE(ReadFileBytes(file + ".bak") == c.bytes) << c.what;
        }
        if (c.newBytes == "-")
            EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
        else
            EXPECT_TRUE(ReadFileBytes(file) == c.newBytes) << c.what;
    }
}

TEST(ProfileRecovery, AnEarlierBackupIsNeverReplaced)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    WriteFileBytes(file + ".bak", "first");
    WriteFileBytes(file, "");
    // With .bak already taken, the next free name is .bak.2, and the first backup keeps its bytes.
    EXPECT_EQ(vy::CProfileRecovery::Check(file, true).backupPath, file + ".bak.2");
    EXPECT_EQ(ReadFileBytes(file + ".bak"), "first");
    EXPECT_TRUE(std::filesystem::exists(file + ".bak.2"));
}
