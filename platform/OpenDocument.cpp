/*
 * Hands an existing path to the desktop's default handler as a file URL.
 */
#include "platform/OpenDocument.h"

#include "base/Log.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace vy {

bool OpenDocument(const std::string& path)
{
    std::error_code error;
    // The error_code overload keeps a filesystem error from throwing, and such a path reads as
    // missing.
    if (path.empty() || !std::filesystem::exists(path, error)) {
        VY_LOG("no such file or folder: %s", path.c_str());
        return false;
    }
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If absolute() fails, the path is used as given. decodeName turns the local filename bytes
    // into a QString.
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName((error ? path : absolute.string()).c_str()));
    if (!QDesktopServices::openUrl(url)) {
        VY_LOG("nothing opens %s", path.c_str());
        return false;
    }
    return true;
}

} // namespace vy
