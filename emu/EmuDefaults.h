#pragma once

#include "emu/EmuState.h"

namespace vy {
class CDefinitions;
class IResourceProvider;
struct EffectRecord;
} // namespace vy

namespace vy::emu {

// Makes the card hold what the product definitions declare: every defined
// parameter with `current`'s value (the defaults after loading), the custom
// slots of the effect list with their values, the effect-number parameter,
// and what the card does with them (the built-in effects it applies when
// their number is selected, which parameters an effect sets, the packed
// words). A parameter packed into another's word is no parameter of the
// card: its value lives in its field of the carrier's word.
void LoadProductDefaults(SEmuState& state, const CDefinitions& defs, const EffectRecord& current);

// The same from the definition documents of `resources`; false (the state
// untouched) when they hold no parameters.
bool LoadProductDefaults(SEmuState& state, const IResourceProvider& resources);

} // namespace vy::emu
