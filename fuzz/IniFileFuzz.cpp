// The INI engine on whole files: any bytes read without a crash, and a key
// written into a damaged file reads back.
#include "base/PrivateProfile.h"
#include "fuzz/FuzzTempFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const vy::fuzz::CFuzzTempFile file("data.db");
    using vy::CPrivateProfile;
    if (!file.Write(data, size))
        return 0;
    const std::string& path = file.Path();
    for (const std::string& section : CPrivateProfile::SectionNames(path)) {
        for (const auto& [key, value] : CPrivateProfile::SectionEntries(path, section)) {
            (void)CPrivateProfile::GetString(path, section, key);
            (void)CPrivateProfile::GetInt(path, section, key, -1);
            uint8_t record[16];
            (void)CPrivateProfile::GetStruct(path, section, key, record, sizeof(record));
        }
    }
    // A write replaces the file atomically (and waits for the disk): one input
    // in eight is enough to keep the writer in the run.
    if (size % 8 != 0)
        return 0;
    if (!CPrivateProfile::WriteString(path, "FuzzSection", "FuzzKey", "value"))
        return 0;
    if (CPrivateProfile::GetString(path, "FuzzSection", "FuzzKey") != "value")
        std::abort();
    (void)CPrivateProfile::DeleteSection(path, "FuzzSection");
    return 0;
}
