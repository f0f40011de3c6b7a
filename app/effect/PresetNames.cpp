#include "app/effect/PresetNames.h"

#include "base/Utf.h"

#include <algorithm>

namespace vy {

std::string PresetName(const SPreset& preset)
{
    const char16_t* end = std::find(std::begin(preset.name), std::end(preset.name), u'\0');
    return Utf16ToUtf8(std::u16string_view(preset.name, static_cast<size_t>(end - preset.name)));
}

std::string PresetButtonText(const SPreset& preset, int customIndex)
{
    if (preset.count == 0 && customIndex >= 0)
        return "预设" + std::to_string(customIndex + 1);
    return PresetName(preset);
}

} // namespace vy
