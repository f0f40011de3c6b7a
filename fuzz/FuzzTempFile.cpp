/*
 * Each object makes its own folder with mkdtemp, under /dev/shm when it exists, otherwise under
 * TMPDIR, falling back to /tmp. Write truncates and rewrites the one file on every run, and the
 * destructor deletes the folder with everything in it.
 */
#include "fuzz/FuzzTempFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vy::fuzz {

CFuzzTempFile::CFuzzTempFile(const std::string& name)
{
    // Memory-backed when possible: the fuzzer writes the file on every run.
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/vyfuzz-XXXXXX";
    if (mkdtemp(pattern.data()))
        m_folder = pattern;
    m_path = m_folder + "/" + name;
}

CFuzzTempFile::~CFuzzTempFile()
{
    std::error_code ignored;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

bool CFuzzTempFile::Write(const uint8_t* data, size_t size) const
{
    FILE* file = std::fopen(m_path.c_str(), "wb");
    if (!file)
        return false;
    // An empty input skips fwrite and leaves an empty file; the fclose result is checked too, so a
    // failed flush also returns false.
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace vy::fuzz
