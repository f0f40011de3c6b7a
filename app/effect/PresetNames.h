#pragma once

#include "protocol/SettingsFile.h"

#include <string>

namespace vy {

// A preset's name in UTF-8.
std::string PresetName(const SPreset& preset);
// The text of a preset button or slot: the name, or "预设%d" (from 1)
// for an empty custom slot `customIndex` (-1: a built-in one).
std::string PresetButtonText(const SPreset& preset, int customIndex);

} // namespace vy
