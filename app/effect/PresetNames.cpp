#include "app/effect/PresetNames.h"

#include "base/Utf.h"
#include "ui/toolkit/Tr.h"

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
        return TrFormat("预设%s", { std::to_string(customIndex + 1) });
    // The product's presets are named in the program's language, the user's as given.
    return customIndex < 0 ? Tr(PresetName(preset)) : PresetName(preset);
}

} // namespace vy
