/*
 * Builds the translated notice for a file that was set aside at start. The text is chosen by
 * whether readable content was kept, and its two markers are filled with bare file names.
 */
#include "app/shell/RecoveryNotice.h"

#include "ui/toolkit/UiApp.h"

#include <filesystem>

namespace vy {
namespace {

constexpr const char* kResetText = "%1 was damaged and starts again from its defaults; the old file is kept as %2.";
constexpr const char* kKeptReadableText
    = "%1 was cut short: what could be read is kept, and the old file is kept as %2.";

void ReplaceFirst(std::string& text, const std::string& marker, const std::string& value)
{
    // Replaces only the first occurrence. A translation that lacks the marker is returned without
    // it.
    if (size_t at = text.find(marker); at != std::string::npos)
        text.replace(at, marker.size(), value);
}

} // namespace

std::string RecoveryNotice(const std::string& path, const SProfileRecovery& recovery)
{
    // Nothing set aside means an empty string, which callers can take as no notice to show.
    if (!recovery.SetAside())
        return {};
    std::string text
        = CUiApp::Instance().Translate("mainWindow", recovery.keptReadable ? kKeptReadableText : kResetText);
    ReplaceFirst(text, "%1", std::filesystem::path(path).filename().string());
    // Beside the file: its name says enough.
    ReplaceFirst(text, "%2", std::filesystem::path(recovery.backupPath).filename().string());
    return text;
}

} // namespace vy
