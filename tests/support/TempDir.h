#pragma once

#include <string>
#include <vector>

namespace vy::test {

// A fresh folder under $TMPDIR, removed with everything in it at the end.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Every file below `root` (folders left out), relative to it, sorted.
std::vector<std::string> FilesUnder(const std::string& root);

// Whole-file helpers for fixtures.
std::string ReadFileBytes(const std::string& path);
// The file's content once it holds `text` (what a running program prints), or
// what it holds when `timeoutMs` have passed.
std::string ReadWhenContains(const std::string& path, const std::string& text, int timeoutMs);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The project's source folder (tests/data lives there): $VY_SOURCE_DIR, or
// the folder the tests were built from.
std::string SourceDir();

} // namespace vy::test
