/*
 * Provides file helpers for tests: a temporary folder removed with its contents at destruction,
 * whole-file reads and writes, a poll that waits for text to appear in a file, a sorted listing of
 * files, and the source folder's location.
 */
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace vy::test {

CTempDir::CTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vytest-XXXXXX";
    // A folder that cannot be made throws, so no test runs without one.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

CTempDir::~CTempDir()
{
    std::error_code ignored;
    // Removal errors are ignored, since a destructor cannot report them.
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> FilesUnder(const std::string& root)
{
    std::vector<std::string> files;
    std::error_code error;
    // An error, such as a missing root, ends the walk quietly with the names found so far.
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (!it->is_directory())
            files.push_back(std::filesystem::relative(it->path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadWhenContains(const std::string& path, const std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string content;
    // Reads every 20 ms; with timeoutMs zero or less the loop never runs and the result is empty.
    while (std::chrono::steady_clock::now() < deadline) {
        content = ReadFileBytes(path);
        if (content.find(text) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return content;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string SourceDir()
{
    const char* dir = std::getenv("VY_SOURCE_DIR");
    // An empty variable counts as unset; the fallback is the folder fixed at compile time.
    return dir && *dir ? dir : VY_SOURCE_DIR;
}

} // namespace vy::test
