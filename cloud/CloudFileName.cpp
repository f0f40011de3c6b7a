/*
 * Builds local paths for downloaded cloud files. A download URL is cut to its last path segment,
 * checked as a single file name, and given the cloud id when the name lacks it, with
 * "<id><extension>" as the fallback. The public path builders check their base folder, create the
 * target folder through EnsureFolder, and return "" on any failure, so callers test the string
 * before using it.
 */
#include "cloud/CloudFileName.h"

#include "base/Log.h"

#include <filesystem>
#include <system_error>

namespace vy {
namespace {

constexpr size_t kMaxNameBytes = 255;

bool EnsureFolder(const std::string& path)
{
    // The error_code overloads keep filesystem failures from throwing; they are reported through
    // the boolean result.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return true;
    std::filesystem::create_directories(path, error);
    // The second is_directory check also catches a path that already exists as a plain file, where
    // create_directories fails.
    if (error || !std::filesystem::is_directory(path, error)) {
        VY_LOG("cannot create folder %s", path.c_str());
        return false;
    }
    return true;
}

// True when `number` stands in `text` as a whole run of digits.
bool HasNumberToken(std::string_view text, std::string_view number)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Each search restarts one byte after the previous hit. With number "57", "track57b" matches
    // because 'k' and 'b' are not digits, while "157" does not because '1' precedes the match.
    for (size_t at = text.find(number); at != std::string_view::npos; at = text.find(number, at + 1)) {
        const size_t end = at + number.size();
        if ((at == 0 || !isDigit(text[at - 1])) && (end == text.size() || !isDigit(text[end])))
            return true;
    }
    return false;
}

} // namespace

bool IsSafeSingleFileName(std::string_view name)
{
    // Bytes of 0x80 and above are allowed, so UTF-8 names pass; only separators and control
    // characters are rejected.
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes)
        return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

std::string CloudFileNameFromUrl(std::string_view url, int id, std::string_view fallbackExtension)
{
    std::string_view path = url;
    size_t end = path.find_first_of("?#");
    if (end != std::string_view::npos)
        path = path.substr(0, end);
    // The host of "http://host" is no file name.
    size_t scheme = path.find("://");
    size_t pathStart = scheme == std::string_view::npos ? 0 : path.find('/', scheme + 3);
    size_t slash = path.rfind('/');
    std::string_view name;
    if (slash != std::string_view::npos && pathStart != std::string_view::npos && slash >= pathStart)
        name = path.substr(slash + 1);
    const std::string idText = std::to_string(id);
    if (!IsSafeSingleFileName(name))
        return idText + std::string(fallbackExtension);
    // Different sounds may share a name ("get" of ".../get?id=101" and
    // ".../get?id=102", or the same name in two folders): a name that does not
    // already carry the id gets it before its extension.
    const size_t dot = name.rfind('.');
    // A leading dot does not count as an extension, so ".mp3" is treated as a stem of its own.
    const bool hasExtension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = hasExtension ? name.substr(0, dot) : name;
    // With id 57, "laugh57.mp3" and "57.mp3" are kept as they are, but "laugh157.mp3" is not,
    // because the match must be a whole run of digits.
    if (HasNumberToken(stem, idText))
        return std::string(name);
    const std::string extension = hasExtension ? std::string(name.substr(dot)) : std::string(fallbackExtension);
    std::string unique = std::string(stem) + "-" + idText + extension;
    // Adding "-<id>" can push a name near 255 bytes over the limit, so the result is checked
    // again.
    if (IsSafeSingleFileName(unique))
        return unique;
    return idText + std::string(fallbackExtension);
}

std::string CloudSoundFilePath(const std::string& userDataFolder, std::string_view url, int id)
{
    if (userDataFolder.empty()) {
        VY_LOG("no user data folder for cloud sounds");
        return {};
    }
    std::string folder = userDataFolder + "/CloudSound";
    if (!EnsureFolder(folder))
        return {};
    return folder + "/" + CloudFileNameFromUrl(url, id, ".mp3");
}

std::string CloudEffectFolderPath(const std::string& resourceFolder, const std::string& cloudEffectFolder)
{
    if (resourceFolder.empty()) {
        VY_LOG("no resource folder for cloud effects");
        return {};
    }
    // Names such as "..", "a/b" or "" are rejected here, so the folder always sits directly under
    // resourceFolder.
    if (!IsSafeSingleFileName(cloudEffectFolder)) {
        VY_LOG("cloud effect folder name \"%s\" is not a single folder name", cloudEffectFolder.c_str());
        return {};
    }
    std::string folder = resourceFolder + "/" + cloudEffectFolder;
    if (!EnsureFolder(folder))
        return {};
    return folder;
}

} // namespace vy
