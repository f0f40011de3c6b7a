// The download-name and URL checks: whatever URL the service hands out, the
// local name is a safe single file name, and the paths stay in their folders.
#include "cloud/CloudFileName.h"
#include "fuzz/FuzzTempFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const vy::fuzz::CFuzzTempFile folder("unused");
    const std::string url(reinterpret_cast<const char*>(data), size);
    const std::string name = vy::CloudFileNameFromUrl(url, 7, ".bin");
    if (!vy::IsSafeSingleFileName(name))
        std::abort();
    const std::string soundPath = vy::CloudSoundFilePath(folder.Folder(), url, 7);
    if (soundPath.rfind(folder.Folder() + "/CloudSound/", 0) != 0
        || soundPath.find('/', folder.Folder().size() + 12) != std::string::npos)
        std::abort();
    // The same text as a folder name from the service's settings.
    const std::string effectFolder = vy::CloudEffectFolderPath(folder.Folder(), url);
    if (!effectFolder.empty() && effectFolder != folder.Folder() + "/" + url)
        std::abort();
    return 0;
}
