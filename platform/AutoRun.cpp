/*
 * Manages an XDG autostart desktop entry for the running program. SetAutoRun writes or removes
 * <config home>/autostart/<valueName>.desktop, in the user's folder only. IsAutoRun looks the same
 * file up first in the user's folder and then in each system folder, parses the first one it finds
 * and compares the program that its Exec line starts with the running executable. The text is
 * escaped in two layers, Exec quoting and then desktop-string escaping, which ReadEntry and
 * ExecProgram undo in the reverse order.
 */
#include "platform/AutoRun.h"

#include "base/ExecutablePath.h"
#include "base/Log.h"

#include <QByteArray>
#include <QSaveFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace vy {

namespace {

// The icon of the program's own desktop entry: installed into the hicolor
// theme under the application id.
constexpr const char* kAutoRunIcon = "io.github.vyaudio.VyAudio";

std::string ConfigHome()
{
    // Only an absolute XDG_CONFIG_HOME is used; otherwise HOME/.config. The result is empty when
    // HOME is unset or empty, and callers treat that as having no folder.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        return configHome;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.config" : std::string();
}

std::vector<std::string> ConfigDirs()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::vector<std::string> out;
    // An unset or empty variable falls back to /etc/xdg, and relative items in the list are
    // dropped.
    std::istringstream list(dirs && *dirs ? dirs : "/etc/xdg");
    std::string dir;
    while (std::getline(list, dir, ':')) {
        if (!dir.empty() && dir[0] == '/')
            out.push_back(dir);
    }
    return out;
}

std::string EntryPath(const std::string& configDir, const std::string& valueName)
{
    return configDir + "/autostart/" + valueName + ".desktop";
}

// A string value of a desktop entry with its escapes (\s \n \t \r \\) undone.
std::string UnescapeValue(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // An unknown escape keeps both characters, so "\q" stays "\q".
            out += '\\';
            out += value[i];
        }
    }
    return out;
}

struct Entry {
    bool exists = false;
    std::string exec;
    bool hidden = false;
    bool disabled = false;
};

Entry ReadEntry(const std::string& path)
{
    Entry entry;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return entry;
    entry.exists = true;
    bool inMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Only keys inside the [Desktop Entry] group count. The header must match exactly, and
            // a key in any later group is skipped.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        // Spaces around '=' are trimmed, so "Exec = /x" reads the same as "Exec=/x". A key
        // repeated later overwrites the earlier value.
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "Exec")
            entry.exec = UnescapeValue(value);
        else if (key == "Hidden")
            entry.hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            entry.disabled = value == "false";
    }
    return entry;
}

bool IsThisProgram(const std::string& program, const std::string& executable)
{
    if (program.empty() || executable.empty())
        return false;
    if (program == executable)
        return true;
    std::error_code error;
    // Resolving the path lets a symbolic link or a path with ".." parts still match the
    // executable. Any error, such as a missing file, counts as no match.
    const auto canonical = std::filesystem::canonical(program, error);
    return !error && canonical.string() == executable;
}

} // namespace

std::string ExecProgram(const std::string& exec)
{
    std::string program;
    // Only spaces are skipped, not tabs.
    size_t i = exec.find_first_not_of(' ');
    if (i == std::string::npos)
        return program;
    if (exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            // Inside quotes, a backslash escapes ", `, $ and \. An unterminated quote takes the
            // rest of the line, so "\"/opt/my app/vy\" -hide" gives /opt/my app/vy.
            if (exec[i] == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1]))
                ++i;
            program += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' '; ++i)
            program += exec[i];
    }
    // "%%" stands for a literal percent sign.
    for (size_t at = program.find("%%"); at != std::string::npos; at = program.find("%%", at + 1))
        program.erase(at, 1);
    return program;
}

std::string QuoteExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        // Exec quoting backslash-escapes the four special characters and doubles %, so /a$b%c
        // becomes "/a\$b%%c".
        if (std::strchr("\"`$\\", c))
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    return quoted;
}

std::string EscapeDesktopValue(const std::string& value)
{
    // Desktop-string escaping doubles every backslash, so the \$ from the Exec layer is stored as
    // \\$ in the file.
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string AutoRunEntryText(const std::string& valueName, const std::string& executable, bool hide)
{
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + EscapeDesktopValue(valueName) + "\n";
    text += "Comment=Starts " + EscapeDesktopValue(valueName) + " with the desktop session\n";
    text += "Icon=" + std::string(kAutoRunIcon) + "\n";
    // The Exec value is quoted first and then escaped for the file; reading undoes these layers in
    // the reverse order. " -hide" goes outside the quotes as a separate argument.
    text += "Exec=" + EscapeDesktopValue(QuoteExecArgument(executable) + (hide ? " -hide" : "")) + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool IsAutoRun(const std::string& valueName)
{
    const std::string executable = ExecutablePath();
    // The first entry found decides: the user's shadows the machine's.
    std::vector<std::string> dirs = { ConfigHome() };
    for (const std::string& dir : ConfigDirs())
        dirs.push_back(dir);
    for (const std::string& dir : dirs) {
        if (dir.empty())
            continue;
        const Entry entry = ReadEntry(EntryPath(dir, valueName));
        if (!entry.exists)
            continue;
        // A hidden or disabled entry found first answers false, even when an entry in a system
        // folder would start this program.
        if (entry.hidden || entry.disabled)
            return false;
        // An entry for another program also answers false, without looking at any later folder.
        return IsThisProgram(ExecProgram(entry.exec), executable);
    }
    return false;
}

bool SetAutoRun(const std::string& valueName, bool enable, bool hide)
{
    const std::string configHome = ConfigHome();
    // Only the user's folder is written or removed. A system entry with the same name stays, so
    // after disabling, IsAutoRun may still find it.
    if (configHome.empty() || valueName.empty()) {
        VY_LOG("no configuration folder for the autostart entry");
        return false;
    }
    const std::string path = EntryPath(configHome, valueName);
    if (!enable) {
        // unlink fails when there is no entry, so disabling an absent entry returns false.
        if (::unlink(path.c_str()) != 0) {
            VY_LOG("cannot remove %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        return true;
    }
    const std::string executable = ExecutablePath();
    if (executable.empty()) {
        VY_LOG("cannot name the running executable");
        return false;
    }
    std::error_code error;
    // A failure to create the folder is not checked here; it shows up as a failed open below.
    std::filesystem::create_directories(configHome + "/autostart", error);
    QSaveFile file(QString::fromLocal8Bit(path.c_str()));
    const std::string text = AutoRunEntryText(valueName, executable, hide);
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed or
    // short write leaves the previous entry as it was.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())
        || !file.commit()) {
        VY_LOG("cannot write %s: %s", path.c_str(), file.errorString().toLocal8Bit().constData());
        return false;
    }
    return true;
}

} // namespace vy
