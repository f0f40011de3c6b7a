#include "app/shell/ProductData.h"

#include "base/ExecutablePath.h"
#include "base/FileCopy.h"
#include "base/Log.h"
#include "model/ArchiveResourceProvider.h"

#include <filesystem>

namespace vy {
namespace fs = std::filesystem;
namespace {

constexpr const char* kArchive = "data/res/layout";

bool HasArchive(const fs::path& root)
{
    std::error_code error;
    return fs::is_regular_file(root / kArchive, error);
}

// Copies one file unless the user already has one; false on a copy error.
bool CopyIfMissing(const fs::path& from, const fs::path& to, std::string& error)
{
    std::error_code code;
    if (fs::exists(to, code))
        return true;
    fs::create_directories(to.parent_path(), code);
    // Whole or not at all: a copy cut short never looks like the user's file.
    return CopyFileReplacing(from.string(), to.string(), &error);
}

} // namespace

CProductData::CProductData(std::string root)
    : m_root(std::move(root))
{
}

CProductData CProductData::Locate(const std::string& exeFolder)
{
    const fs::path bin = exeFolder.empty() ? fs::path(ExecutableFolder()) : fs::path(exeFolder);
    // An install (<prefix>/bin -> <prefix>/share/vyaudio/PX40), then a build
    // tree (<build>/app -> <build>/data, which holds res/ itself).
    const fs::path candidates[] = {
        bin.parent_path() / "share/vyaudio/PX40",
        bin.parent_path(),
    };
    CProductData found;
    std::error_code error;
    for (const fs::path& candidate : candidates) {
        const fs::path normal = candidate.lexically_normal();
        found.m_searched.push_back(normal.string());
        if (HasArchive(normal)) {
            found.m_root = normal.string();
            return found;
        }
    }
    return found;
}

bool CProductData::IsLaidOut(const std::string& userDataFolder)
{
    std::error_code error;
    const fs::path root(userDataFolder);
    return fs::is_directory(root / "data", error) && fs::is_directory(root / "data/res", error)
        && fs::is_regular_file(root / kArchive, error);
}

bool CProductData::LayOut(const std::string& userDataFolder, std::string& error) const
{
    if (m_root.empty()) {
        error = "no product data was found";
        return false;
    }
    const fs::path source = fs::path(m_root) / "data";
    const fs::path target = fs::path(userDataFolder) / "data";
    std::error_code code;
    fs::create_directories(target / "res", code);
    if (!fs::is_directory(target / "res", code)) {
        error = "cannot create " + (target / "res").string();
        return false;
    }

    // A UI archive older than the product's is replaced; the user's old one
    // is kept next to it.
    const fs::path archive = target / "res/layout";
    const fs::path productArchive = source / "res/layout";
    if (fs::exists(archive, code)) {
        const auto mine = fs::last_write_time(archive, code);
        const auto theirs = fs::last_write_time(productArchive, code);
        if (!code && mine < theirs && !ReplaceArchive(userDataFolder, error))
            return false;
    }

    // Only the resource folder is product data (a build tree keeps its own
    // files next to it).
    for (auto it = fs::recursive_directory_iterator(source / "res", code);
         !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
        if (!it->is_regular_file(code))
            continue;
        const fs::path relative = fs::relative(it->path(), source, code);
        if (relative.filename() == "layout.bak")
            continue;
        if (!CopyIfMissing(it->path(), target / relative, error))
            return false;
    }
    if (code) {
        error = "cannot read " + source.string() + ": " + code.message();
        return false;
    }
    return IsLaidOut(userDataFolder) || (error = "the UI archive is still missing in " + target.string(), false);
}

bool CProductData::ArchiveOpens(const std::string& userDataFolder)
{
    CArchiveResourceProvider archive;
    return archive.Open((fs::path(userDataFolder) / kArchive).string()) && !archive.EntryPaths().empty();
}

bool CProductData::ReplaceArchive(const std::string& userDataFolder, std::string& error) const
{
    if (m_root.empty()) {
        error = "no product data was found";
        return false;
    }
    const fs::path archive = fs::path(userDataFolder) / kArchive;
    std::error_code code;
    if (fs::exists(archive, code)) {
        fs::path kept = archive;
        kept += ".bak";
        fs::rename(archive, kept, code);
        if (code) {
            error = "cannot keep " + archive.string() + " as " + kept.string() + ": " + code.message();
            return false;
        }
    }
    if (CopyFileReplacing((fs::path(m_root) / kArchive).string(), archive.string(), &error))
        return true;
    fs::path kept = archive;
    kept += ".bak";
    fs::rename(kept, archive, code); // the user's one back in its place
    return false;
}

} // namespace vy
