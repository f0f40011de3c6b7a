// px40ctl as a user meets it: each subcommand run as a process, checked by
// its output, its messages and its exit code. Library log records ("... at
// file.cpp:NN") never reach the terminal without --verbose.
#include "Px40ctlRun.h"

#include "base/PrivateProfile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace vy::test {
namespace {

// A library log record names its source file and line.
bool HasLogRecord(const std::string& text)
{
    // Any ".cpp:" followed by digits anywhere in the text counts; for example "at Store.cpp:42"
    // matches, while a plain message that names no source file does not.
    static const std::regex record(R"(\.cpp:\d+)");
    return std::regex_search(text, record);
}

// One row of a table-driven check: the subcommand's arguments, the exit code it must return, and
// text that must appear in each stream.
struct SCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    // The expected text is found with std::string::find, and find("") returns 0, so an empty
    // string accepts any output, including none.
    std::string out; // expected in standard output ("" for anything)
    std::string err; // expected in standard error ("" for anything)
};

// Each expectation streams what the program printed, so a failure shows the actual output, and
// SCOPED_TRACE tags it with the case name. The last check holds for every case, failing ones too:
// no library log record may reach standard error.
void Check(const SCase& c, const std::vector<std::string>& environment = {})
{
    SCOPED_TRACE(c.name);
    const SProgramRun run = Px40ctl(c.arguments, environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_FALSE(HasLogRecord(run.err)) << run.err;
}

// Exit code 1 marks a missing file, key or record, and 2 marks an argument the tool refuses before
// touching the file, such as "=" in a key name. The get-int case uses a lower-case section and key
// and still expects 640.
TEST(Px40ctl, IniReadsWritesAndSaysWhyNot)
{
    CTempDir dir;
    const std::string file = dir.File("data.db");
    // The file is written through the library first, so the get cases read a value the tool did
    // not write itself.
    ASSERT_TRUE(CPrivateProfile::WriteString(file, "Settings", "MainWndWidth", "640"));
    // All cases share one file and run in order: "set" writes S/k, "set-struct" writes S/r,
    // "get-struct" reads it back as 3 bytes and refuses 4, and "delete" removes S/k. Reordering
    // these rows breaks the checks.
    const SCase cases[] = {
        { "get", { "ini", "get", file, "Settings", "MainWndWidth" }, 0, "640\n", "" },
        { "get-int", { "ini", "get-int", file, "settings", "mainwndwidth" }, 0, "640\n", "" },
        { "absent key", { "ini", "get", file, "Settings", "Nope" }, 1, "", "no key Nope in section [Settings]" },
        { "absent key, integer", { "ini", "get-int", file, "Settings", "Nope" }, 1, "", "no key Nope" },
        { "absent with a default", { "ini", "get", file, "Settings", "Nope", "--default", "x" }, 0, "x\n", "" },
        { "absent int with a default", { "ini", "get-int", file, "S", "k", "--default", "7" }, 0, "7\n", "" },
        { "missing file", { "ini", "get", dir.File("none.db"), "S", "k" }, 1, "", "the file does not exist" },
        { "= in a key", { "ini", "set", file, "S", "a=b", "v" }, 2, "", "a key name cannot contain \"=\"" },
        { "bracket key", { "ini", "set", file, "S", "[k", "]" }, 2, "", "would read back as a section header" },
        { "set", { "ini", "set", file, "S", "k", "值" }, 0, "", "" },
        { "set-struct", { "ini", "set-struct", file, "S", "r", "0102ff" }, 0, "", "" },
        { "get-struct", { "ini", "get-struct", file, "S", "r", "3" }, 0, "0102ff\n", "" },
        { "get-struct of another size", { "ini", "get-struct", file, "S", "r", "4" }, 1, "", "no record of 4 bytes" },
        { "delete", { "ini", "delete", file, "S", "k" }, 0, "", "" },
        { "unwritable", { "ini", "set", dir.File("no/folder/x.db"), "S", "k", "v" }, 1, "", "cannot write" },
    };
    for (const SCase& c : cases)
        Check(c);
    // After the "delete" case S/k is absent, so GetString falls back to its default "gone"; this
    // shows the delete really reached the file.
    EXPECT_EQ(CPrivateProfile::GetString(file, "S", "k", "gone"), "gone");
}

TEST(Px40ctl, BytesDefinitionsAndPackets)
{
    // A stored effect from the source tree; "pack-effect" must accept it as a 502 effect with exit
    // 0.
    const std::string effect = SourceDir() + "/data/res/effects/studio_vocal.eff";
    // Junk input is a usage error (exit 2), while a missing definitions folder or file is exit 1,
    // and its message must name the path.
    const SCase cases[] = {
        { "crc", { "crc", "616263" }, 0, "b9\n", "" },
        { "crc of junk", { "crc", "61x" }, 2, "", "not hex bytes" },
        { "scramble twice restores",
            { "scramble", "--seed", "0", "--modulus", "0", "--multiplier", "0", "--increment", "0", "--count", "0",
                "00112233" },
            0, "00112233", "" },
        { "defs", { "defs", "show", "--data", DefinitionsFolder() }, 0, "Effects: 8 built-in", "" },
        { "defs of a missing folder", { "defs", "show", "--data", "/nonexistent" }, 1, "", "/nonexistent" },
        { "encode-param", { "encode-param", "--data", DefinitionsFolder(), "13", "300" }, 0, "0d 41 2c\n", "" },
        { "encode-param unknown", { "encode-param", "--data", DefinitionsFolder(), "64", "1" }, 1, "",
            "is not defined" },
        { "pack-effect", { "pack-effect", "--variant", "502", "--number", "3", effect }, 0, "", "" },
        { "pack-effect of a missing file", { "pack-effect", "--variant", "502", "--number", "3", "/nonexistent" }, 1,
            "", "is not a 502 effect file" },
    };
    for (const SCase& c : cases)
        Check(c);
}

TEST(Px40ctl, PadsWorkspaceAndWhatTheySkip)
{
    CTempDir user;
    // The user folder copies the layout the tool reads from: a data.db under data/res.
    const std::string res = user.Path() + "/data/res";
    std::filesystem::create_directories(res);
    // A damaged data.db: two billion downloads counted, none present.
    WriteFileBytes(res + "/data.db", ReadFileBytes(SourceDir() + "/tests/data/protocol/huge-download-count.db"));
    // A parameter document whose effect-number group names no parameter.
    CTempDir data;
    // Only effect.xml and rule.xml are copied unchanged, so the damaged parameter.xml written
    // below is the only difference from the real definitions.
    for (const char* name : { "effect.xml", "rule.xml" })
        WriteFileBytes(data.File(name), ReadFileBytes(DefinitionsFolder() + "/" + name));
    std::string parameter = ReadFileBytes(DefinitionsFolder() + "/parameter.xml");
    // Group 1 captures from the effect-number group's name attribute through the opening quote of
    // paramNos; the rest of the match is the old value and its closing quote. For example,
    // name="…" paramNos="1,2" becomes name="…" paramNos="-50000000".
    const std::regex effectNumberGroup(R"((name="音效编号"[^>]*paramNos=")[^"]*")");
    const std::string damaged = std::regex_replace(parameter, effectNumberGroup, "$1-50000000\"");
    // If the pattern matched nothing, the copy would be undamaged and the case below would test
    // nothing, so the test stops here instead.
    ASSERT_NE(damaged, parameter);
    WriteFileBytes(data.File("parameter.xml"), damaged);

    // Both workspace cases expect exit 0 with the damage reported in standard output: the huge
    // download count and the bad parameter number are named as skipped, not treated as fatal.
    const SCase cases[] = {
        { "pads", { "pads", "show", SourceDir() + "/tests/data/store/mood_windows.db" }, 0, "", "" },
        { "pads of a missing file", { "pads", "show", "/nonexistent/mood.db" }, 1, "", "no sound pad file" },
        { "workspace", { "workspace", "show", "--user-dir", user.Path(), "--data", DefinitionsFolder() }, 0,
            "skipped: 2000000000 of the 2000000000 downloaded effects", "" },
        { "workspace, damaged definitions", { "workspace", "show", "--user-dir", user.Path(), "--data", data.Path() },
            0, "names effect-number parameter -50000000", "" },
        { "workspace without a settings file", { "workspace", "show", "--user-dir", "/nonexistent" }, 1, "",
            "no settings file" },
    };
    for (const SCase& c : cases)
        Check(c);
}

TEST(Px40ctl, SoundFiles)
{
    CTempDir dir;
    // "convert" writes this file and "wav-info" reads it, so the convert row must come first.
    const std::string out = dir.File("slot1.wav");
    const SCase cases[] = {
        { "convert",
            { "convert", SourceDir() + "/tests/data/audio/tone-mono-44100.mp3", "-o", out, "--data",
                DefinitionsFolder() },
            0, "", "" },
        { "wav-info", { "wav-info", out }, 0, "44100", "" },
        { "convert a missing file",
            { "convert", "/nonexistent.mp3", "-o", dir.File("x.wav"), "--data", DefinitionsFolder() }, 1, "",
            "no such file: /nonexistent.mp3" },
        { "wav-info of a missing file", { "wav-info", "/nonexistent.wav" }, 1, "", "refused" },
    };
    for (const SCase& c : cases)
        Check(c);
}

TEST(Px40ctl, AudioWithoutASoundServerSaysSo)
{
    CTempDir dir;
    // PULSE_SERVER points at a socket path in an empty temporary folder, and PULSE_AUTOSPAWN=0
    // stops a server from being started for the client, so every audio command runs without a
    // sound server.
    const std::vector<std::string> noServer = { "PULSE_SERVER=unix:" + dir.File("no-server"), "PULSE_AUTOSPAWN=0" };
    const std::string mp3 = SourceDir() + "/tests/data/audio/tone-mono-44100.mp3";
    // Each case expects exit 1 and a message prefixed "px40ctl: ", not a crash or a log record;
    // only master-volume checks the full wording.
    const SCase cases[] = {
        { "audio devices", { "audio", "devices" }, 1, "", "px40ctl: " },
        { "master volume", { "audio", "master-volume" }, 1, "", "px40ctl: cannot read the system volume" },
        { "play", { "play", mp3 }, 1, "", "px40ctl: " },
        { "record", { "record", dir.File("r.mp3"), "--seconds", "1" }, 1, "", "px40ctl: " },
    };
    for (const SCase& c : cases)
        Check(c, noServer);
}

TEST(Px40ctl, CloudFailuresInPlainWords)
{
    // Port 1 on loopback: nothing listens there.
    const std::string base = "http://127.0.0.1:1/tuning";
    CTempDir dir;
    const std::string kept = dir.File("kept.mp3");
    // The destination already holds known bytes; a failed download must leave them unchanged,
    // which is checked after the table runs.
    WriteFileBytes(kept, "an earlier good copy");
    // A malformed base URL is a usage error (exit 2), while an unreachable server is exit 1. The
    // sound-categories message must mention the VYAUDIO_CLOUD_URL variable.
    const SCase cases[] = {
        { "effects", { "cloud", "effects", "--base-url", base }, 1, "", "Couldn't connect to server" },
        { "sound categories", { "cloud", "sound-categories", "--base-url", base }, 1, "", "VYAUDIO_CLOUD_URL" },
        { "bad base URL", { "cloud", "effects", "--base-url", "ftp://x" }, 2, "", "--base-url must be" },
        { "download", { "cloud", "download", base + "/files/a.mp3", "-o", kept }, 1, "",
            "(the file there is as it was)" },
    };
    for (const SCase& c : cases)
        Check(c);
    EXPECT_EQ(ReadFileBytes(kept), "an earlier good copy");
    // This is a separate run because SCase checks only one expected string per stream; here
    // standard error must also contain the URL that was tried.
    const SProgramRun run = Px40ctl({ "cloud", "effects", "--base-url", base });
    EXPECT_NE(run.err.find(base), std::string::npos) << run.err; // the URL it tried
    // With --verbose the library's records are shown too.
    const SProgramRun verbose = Px40ctl({ "cloud", "effects", "--base-url", base, "--verbose" });
    // This is the reverse of the rule Check enforces: --verbose is the one way the library's
    // records reach standard error.
    EXPECT_TRUE(HasLogRecord(verbose.err)) << verbose.err;
}

} // namespace
} // namespace vy::test
