// The hotkey text parser: any text either is refused or names a hotkey whose
// own text reads back as the same hotkey.
#include "base/HotkeyText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<uint32_t> hotkey = vy::ParseHotkeyText(text);
    if (!hotkey)
        return 0;
    const std::string shown = vy::HotkeyText(*hotkey);
    const std::optional<uint32_t> again = vy::ParseHotkeyText(shown);
    if (!again || *again != *hotkey)
        std::abort();
    return 0;
}
