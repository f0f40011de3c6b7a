#pragma once

#include <string>

namespace vy {

// Start with the desktop session, through XDG autostart entries:
// $XDG_CONFIG_HOME/autostart/<valueName>.desktop for the current user (read
// and written), <dir>/autostart/<valueName>.desktop for each folder of
// $XDG_CONFIG_DIRS (default /etc/xdg) for the whole machine (read only).

// True when an entry starts this executable (the user's entry first; one that
// is hidden or disabled reads as off and shadows the machine's).
bool IsAutoRun(const std::string& valueName);

// enable: writes the user's entry, Exec= the quoted path of this executable
// followed by "-hide" when hide is set; disable: removes the user's entry.
// False when the file cannot be written or removed.
bool SetAutoRun(const std::string& valueName, bool enable, bool hide);

// The pieces, for tests: the program of an Exec= value (its escapes as a
// desktop entry string already undone); an argument quoted for Exec=; the
// entry SetAutoRun writes.
std::string ExecProgram(const std::string& exec);
std::string QuoteExecArgument(const std::string& argument);
std::string AutoRunEntryText(const std::string& valueName, const std::string& executable, bool hide);

} // namespace vy
