/*
 * Remembers the folder of the last chosen file and gives the start folder for the next dialog.
 */
#include "app/shell/DialogFolder.h"

#include <QDir>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace vy {

QString CDialogFolder::Start() const
{
    // The error_code overload means a vanished or unreadable folder counts as absent instead of
    // throwing.
    std::error_code ec;
    if (!m_last.empty() && std::filesystem::is_directory(m_last, ec))
        return QString::fromStdString(m_last);
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QDir(music).exists())
        return music;
    return QDir::homePath();
}

void CDialogFolder::Remember(const std::string& chosenFile)
{
    std::string folder = std::filesystem::path(chosenFile).parent_path().string();
    // A bare file name has no parent, so the remembered folder stays as it was.
    if (!folder.empty())
        m_last = folder;
}

} // namespace vy
