#pragma once

#include <cstdint>
#include <string>

namespace vy {

class CVYAudioProtocol;

// The text of the effect button of global index g: the effect's shown name, or
// "名字(热键)" when it has a hotkey; an empty my-effect slot shows
// "自定义%d" with its slot number from 1. Empty for an index that names no effect.
std::string EffectButtonText(const CVYAudioProtocol& workspace, int32_t g);

// The name of an effect as the user reads it: the product's own effects in
// the program's language, names the user or the cloud gave as they are.
std::string ShownEffectName(const std::string& name, int32_t kind);

// The plain name of the effect at global index g (no hotkey), the same
// "自定义%d" for an empty my-effect slot.
std::string EffectName(const CVYAudioProtocol& workspace, int32_t g);

} // namespace vy
