#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vy::fuzz {

// A file in a private temporary folder that a fuzz input is written to, for
// the readers that take a path. The folder goes with the object.
class CFuzzTempFile {
public:
    explicit CFuzzTempFile(const std::string& name);
    ~CFuzzTempFile();
    CFuzzTempFile(const CFuzzTempFile&) = delete;
    CFuzzTempFile& operator=(const CFuzzTempFile&) = delete;

    // Replaces the file's content; false when it cannot be written.
    bool Write(const uint8_t* data, size_t size) const;
    const std::string& Path() const { return m_path; }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_path;
};

} // namespace vy::fuzz
