/*
 * Tests autostart through XDG desktop entries named after the program, here PX40.desktop in an
 * autostart folder. IsAutoRun looks in the user's configuration folder and then in each machine
 * folder, and the first entry found decides, so a user entry can shadow a machine one. In these
 * cases an entry counts only when its Exec names the running test binary, directly or through a
 * symlink, and Hidden=true or X-GNOME-Autostart-enabled=false turn it off. SetAutoRun writes or
 * removes only the user entry, and the written files are checked with desktop-file-validate.
 */
#include "platform/AutoRun.h"

#include "tests/support/TempDir.h"

#include <QProcess>
#include <QStandardPaths>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace vy {
namespace {

std::string ThisExecutable()
{
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length. On failure n
    // is -1 and the result is empty.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string Entry(const std::string& exec, const std::string& extra = {})
{
    // Extra lines go after Exec, still inside the Desktop Entry group.
    return "[Desktop Entry]\nType=Application\nName=PX40\nExec=" + exec + "\n" + extra;
}

// Points the XDG configuration folders at a temporary home and two machine
// folders, and puts the variables back at the end.
class AutoRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old values are saved before being overwritten, so TearDown can restore or unset
        // them.
        Save("XDG_CONFIG_HOME", m_savedHome);
        Save("XDG_CONFIG_DIRS", m_savedDirs);
        setenv("XDG_CONFIG_HOME", UserDir().c_str(), 1);
        // A relative folder sits between the two machine folders; the cases expect it to be passed
        // over, as the XDG rules ignore relative paths.
        setenv("XDG_CONFIG_DIRS", (SystemDir(0) + ":relative/ignored:" + SystemDir(1)).c_str(), 1);
        // All three autostart folders exist up front. SetWritesAndRemovesTheUserEntryOnly removes
        // the user one to test creation on demand.
        for (const std::string& dir : { UserDir(), SystemDir(0), SystemDir(1) })
            std::filesystem::create_directories(dir + "/autostart");
    }
    void TearDown() override
    {
        Restore("XDG_CONFIG_HOME", m_savedHome);
        Restore("XDG_CONFIG_DIRS", m_savedDirs);
    }

    std::string UserDir() const { return m_dir.File("home-config"); }
    std::string SystemDir(int i) const { return m_dir.File("xdg" + std::to_string(i)); }
    static std::string EntryFile(const std::string& dir) { return dir + "/autostart/PX40.desktop"; }

    test::CTempDir m_dir;

private:
    static void Save(const char* name, std::optional<std::string>& saved)
    {
        const char* value = std::getenv(name);
        saved = value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& saved)
    {
        // A variable that was unset before is unset again, not set to an empty string.
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }
    std::optional<std::string> m_savedHome, m_savedDirs;
};

TEST_F(AutoRunTest, EntriesOfUserAndMachine)
{
    const std::string exe = ThisExecutable();
    // The link's name holds blanks, so an entry that uses it must quote it in Exec.
    const std::string link = m_dir.File("link to program");
    std::filesystem::create_symlink(exe, link);
    struct Case {
        const char* what;
        std::string user; // empty: no entry
        std::string system0; // first machine folder
        std::string system1; // second machine folder
        bool on;
    };
    const Case cases[] = {
        { "no entry anywhere", "", "", "", false },
        { "user, quoted, -hide", Entry("\"" + exe + "\" -hide"), "", "", true },
        { "user, quoted, nothing after", Entry("\"" + exe + "\""), "", "", true },
        { "user, unquoted", Entry(exe), "", "", true },
        { "user, unquoted with -hide", Entry(exe + " -hide"), "", "", true },
        { "user, through a symlink with a blank", Entry("\"" + link + "\""), "", "", true },
        { "user, another program", Entry("\"/usr/bin/true\" -hide"), "", "", false },
        { "user, another program shadows the machine's", Entry("/usr/bin/true"), Entry(exe), "", false },
        { "user Hidden=true shadows the machine's", Entry(exe, "Hidden=true\n"), Entry(exe), "", false },
        { "user disabled shadows the machine's", Entry(exe, "X-GNOME-Autostart-enabled=false\n"), Entry(exe), "",
            false },
        { "user enabled explicitly", Entry(exe, "X-GNOME-Autostart-enabled=true\nHidden=false\n"), "", "", true },
        { "Exec outside the main group", "[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=" + exe + "\n",
            "", "", false },
        { "machine only", "", Entry("\"" + exe + "\""), "", true },
        { "second machine folder only", "", "", Entry(exe), true },
        { "first machine folder shadows the second", "", Entry("/usr/bin/true"), Entry(exe), false },
        { "empty Exec", Entry(""), "", "", false },
    };
    // Every case first clears all three entry files, so nothing from an earlier case is left
    // behind.
    for (const Case& c : cases) {
        const std::pair<std::string, const std::string*> files[] = { { EntryFile(UserDir()), &c.user },
            { EntryFile(SystemDir(0)), &c.system0 }, { EntryFile(SystemDir(1)), &c.system1 } };
        for (const auto& [path, text] : files) {
            std::filesystem::remove(path);
            if (!text->empty())
                test::WriteFileBytes(path, *text);
        }
        EXPECT_EQ(IsAutoRun("PX40"), c.on) << c.what;
    }
}

TEST(AutoRunExec, ProgramOfExecValue)
{
    const std::pair<const char*, const char*> cases[] = {
        { "\"/opt/px 40/vyaudio\" -hide", "/opt/px 40/vyaudio" },
        { "/usr/bin/vyaudio -hide", "/usr/bin/vyaudio" },
        { "  /usr/bin/vyaudio", "/usr/bin/vyaudio" },
        { R"("/a \"b\" \$c \`d\` \\e/100%%/x" %U)", R"(/a "b" $c `d` \e/100%/x)" },
        { "\"/unterminated", "/unterminated" },
        { "", "" },
    };
    for (const auto& [exec, program] : cases)
        EXPECT_EQ(ExecProgram(exec), program) << exec;
    const std::string odd = R"(/a "b" $c `d` \e/100%/x)";
    // Quoting a path and reading it back gives the same path.
    EXPECT_EQ(ExecProgram(QuoteExecArgument(odd) + " -hide"), odd);
}

bool Validates(const std::string& path, std::string& output)
{
    // A missing tool fails the calling test with this message instead of skipping it.
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        output = "desktop-file-validate is not installed (scripts/setup)";
        return false;
    }
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", { QString::fromStdString(path) });
    validate.waitForFinished(30000);
    output = validate.readAll().toStdString();
    // Passes only on a normal exit with code 0 and no output at all, so warnings count as failures
    // too.
    return validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0 && output.empty();
}

TEST_F(AutoRunTest, SetWritesAndRemovesTheUserEntryOnly)
{
    const std::string machine = Entry("/usr/bin/true");
    test::WriteFileBytes(EntryFile(SystemDir(0)), machine);
    std::filesystem::remove_all(UserDir() + "/autostart"); // created on demand

    // The third argument adds -hide to Exec, as the check below shows, and the program path is
    // written quoted.
    ASSERT_TRUE(SetAutoRun("PX40", true, true));
    EXPECT_TRUE(IsAutoRun("PX40"));
    const std::string written = test::ReadFileBytes(EntryFile(UserDir()));
    EXPECT_NE(written.find("Exec=\"" + ThisExecutable() + "\" -hide\n"), std::string::npos) << written;
    for (const char* line : { "Type=Application\n", "Name=PX40\n", "Icon=io.github.vyaudio.VyAudio\n", "Comment=" })
        EXPECT_NE(written.find(line), std::string::npos) << line;
    std::string output;
    EXPECT_TRUE(Validates(EntryFile(UserDir()), output)) << output;

    // Setting the entry again replaces it in place, this time without -hide.
    ASSERT_TRUE(SetAutoRun("PX40", true, false));
    EXPECT_NE(test::ReadFileBytes(EntryFile(UserDir())).find("Exec=\"" + ThisExecutable() + "\"\n"), std::string::npos);
    EXPECT_TRUE(IsAutoRun("PX40"));
    // Nothing but the entry itself is left in the folder (no temporary file).
    EXPECT_EQ(std::distance(
                  std::filesystem::directory_iterator(UserDir() + "/autostart"), std::filesystem::directory_iterator()),
        1);

    // Turning autorun off deletes the user entry and leaves the machine entry for the other
    // program untouched.
    ASSERT_TRUE(SetAutoRun("PX40", false, false));
    EXPECT_FALSE(std::filesystem::exists(EntryFile(UserDir())));
    EXPECT_FALSE(IsAutoRun("PX40"));
    // Removing what is not there fails, as deleting a missing value does.
    EXPECT_FALSE(SetAutoRun("PX40", false, false));
    EXPECT_EQ(test::ReadFileBytes(EntryFile(SystemDir(0))), machine);
}

TEST_F(AutoRunTest, MachineEntryCannotBeRemoved)
{
    // Only the second machine folder has an entry for this program. SetAutoRun cannot remove it,
    // so it reports failure and autorun stays on.
    test::WriteFileBytes(EntryFile(SystemDir(1)), Entry("\"" + ThisExecutable() + "\""));
    EXPECT_TRUE(IsAutoRun("PX40"));
    EXPECT_FALSE(SetAutoRun("PX40", false, false));
    EXPECT_TRUE(IsAutoRun("PX40"));
}

TEST_F(AutoRunTest, UnwritableFolderFails)
{
    // XDG_CONFIG_HOME now names a regular file, so no autostart folder can be made under it and
    // SetAutoRun must fail.
    test::WriteFileBytes(UserDir() + "/blocker", "");
    setenv("XDG_CONFIG_HOME", (UserDir() + "/blocker").c_str(), 1);
    EXPECT_FALSE(SetAutoRun("PX40", true, false));
}

TEST_F(AutoRunTest, OddExecutablePathRoundTripsThroughTheFile)
{
    // Quotes, a dollar sign, backticks, a backslash and a percent sign all need escaping in Exec.
    // The entry must still validate and be recognised.
    const std::string folder = m_dir.File(R"(odd "dir" $HOME `x` \ 100%)");
    std::filesystem::create_directories(folder);
    const std::string link = folder + "/program";
    std::filesystem::create_symlink(ThisExecutable(), link);
    test::WriteFileBytes(EntryFile(UserDir()), AutoRunEntryText("PX40", link, true));
    std::string output;
    EXPECT_TRUE(Validates(EntryFile(UserDir()), output)) << output;
    EXPECT_TRUE(IsAutoRun("PX40"));
}

} // namespace
} // namespace vy
