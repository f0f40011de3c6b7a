#pragma once

#include "emu/EmuState.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vy::emu {

// The card's side of effects and packed words, on its state.

// Whether `number` is packed into another parameter's word.
bool IsMergedPart(const SEmuProduct& product, int number);

// The card number that holds `number`: its carrier for a packed part.
int CardNumber(const SEmuProduct& product, int number);

// Stores `value` under `number` in `store` as the card keeps it: a packed
// part lands in its field of the carrier's word (masked to the field's
// width), anything else under its own number. The card number that changed
// (the carrier for a part), or nothing when the value was already held or
// the number is outside the card.
std::optional<int> StoreCardValue(const SEmuProduct& product, SEmuParamStore& store, int number, int32_t value);

// The value of `number` as the card holds it: a part is read from its
// carrier's word. Nothing when the card holds no value for it.
std::optional<int32_t> CardValue(const SEmuProduct& product, const SEmuParamStore& store, int number);

// The card switches to effect `effectNumber`: a built-in effect (its number)
// or a custom slot (its global number after the built-in ones, or the slot
// code (slot << 4) | base) replaces every effect parameter with its stored
// value; other numbers (a personal effect whose values travel with it) only
// set the effect number. The card numbers whose value changed, the effect
// number first when it changed.
std::vector<int> SelectCardEffect(SEmuState& state, int32_t effectNumber);

} // namespace vy::emu
