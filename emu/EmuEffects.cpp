/*
 * Maps parameter numbers to what the card stores, where a packed part lives as a bit field inside
 * its carrier's word, and switches the card to an effect. StoreCardValue and CardValue write and
 * read either a plain value or a field, finding the part by a linear search of the product's
 * merged parts. SelectCardEffect stores the effect number through StoreCardValue and then copies a
 * built-in effect or a custom slot in with ApplyEffectValues, returning the changed card numbers.
 */
#include "emu/EmuEffects.h"

#include "emu/EmuCommandSet.h"

namespace vy::emu {
namespace {

const SEmuMergedPart* FindPart(const SEmuProduct& product, int number)
{
    for (const SEmuMergedPart& part : product.mergedParts)
        if (part.param == number)
            return &part;
    return nullptr;
}

uint32_t FieldMask(const SEmuMergedPart& part)
{
    // A width of 32 or more takes the full mask, since shifting 1u by 32 is undefined; width 3
    // gives 0x7.
    return part.width >= 32 ? 0xFFFFFFFFu : (1u << part.width) - 1;
}

bool InCard(int number)
{
    return number >= 0 && number < kEmuParamCount;
}

// The effect parameters of `source` replace those of the card; the card
// numbers that changed are added to `changed`.
void ApplyEffectValues(SEmuState& state, const SEmuParamStore& source, std::vector<int>& changed)
{
    for (int n = 0; n < kEmuParamCount; ++n) {
        const SEmuParam& from = source[static_cast<size_t>(n)];
        // The effect number itself and parameters no effect sets are left alone, so applying an
        // effect never changes which effect is selected.
        if (n == state.effectNumberParam || !from.present || !state.product.effectParams[static_cast<size_t>(n)])
            continue;
        SEmuParam& to = state.params[static_cast<size_t>(n)];
        if (to.present && to.Value() == from.Value())
            continue;
        // An existing value keeps its width tag through StoreValue; an empty one takes the
        // source's bytes whole.
        to = to.present ? StoreValue(to, from.Value()) : from;
        changed.push_back(n);
    }
}

} // namespace

bool IsMergedPart(const SEmuProduct& product, int number)
{
    return FindPart(product, number) != nullptr;
}

int CardNumber(const SEmuProduct& product, int number)
{
    const SEmuMergedPart* part = FindPart(product, number);
    return part ? part->carrier : number;
}

std::optional<int> StoreCardValue(const SEmuProduct& product, SEmuParamStore& store, int number, int32_t value)
{
    if (!InCard(number))
        return std::nullopt;
    if (const SEmuMergedPart* part = FindPart(product, number)) {
        if (!InCard(part->carrier) || part->shift < 0 || part->shift > 31)
            return std::nullopt;
        SEmuParam& carrier = store[static_cast<size_t>(part->carrier)];
        const uint32_t mask = FieldMask(*part) << part->shift;
        const uint32_t word = carrier.present ? static_cast<uint32_t>(carrier.Value()) : 0;
        // Only the part's bits change. With width 3, shift 4, word 0x105 and value 6, the mask is
        // 0x70 and the word becomes 0x165.
        const uint32_t packed = (word & ~mask) | ((static_cast<uint32_t>(value) << part->shift) & mask);
        if (carrier.present && packed == word)
            return std::nullopt;
        carrier = StoreValue(carrier, static_cast<int32_t>(packed));
        return part->carrier;
    }
    SEmuParam& stored = store[static_cast<size_t>(number)];
    // Compared on the 13 bits StoreValue keeps, so a value that differs only above bit 12 counts
    // as unchanged.
    if (stored.present && stored.Value() == (value & 0x1FFF))
        return std::nullopt;
    stored = StoreValue(stored, value);
    return number;
}

std::optional<int32_t> CardValue(const SEmuProduct& product, const SEmuParamStore& store, int number)
{
    if (!InCard(number))
        return std::nullopt;
    if (const SEmuMergedPart* part = FindPart(product, number)) {
        if (!InCard(part->carrier) || part->shift < 0 || part->shift > 31)
            return std::nullopt;
        const SEmuParam& carrier = store[static_cast<size_t>(part->carrier)];
        if (!carrier.present)
            return std::nullopt;
        // Reads the field back: word 0x165 with shift 4 and width 3 gives 6.
        return static_cast<int32_t>((static_cast<uint32_t>(carrier.Value()) >> part->shift) & FieldMask(*part));
    }
    const SEmuParam& stored = store[static_cast<size_t>(number)];
    return stored.present ? std::optional<int32_t>(stored.Value()) : std::nullopt;
}

std::vector<int> SelectCardEffect(SEmuState& state, int32_t effectNumber)
{
    std::vector<int> changed;
    if (const std::optional<int> number
        = StoreCardValue(state.product, state.params, state.effectNumberParam, effectNumber))
        changed.push_back(*number);
    const auto builtIn = static_cast<int32_t>(state.product.builtInEffects.size());
    const auto slots = static_cast<int32_t>(state.customSlots.size());
    int32_t slot = -1;
    if (effectNumber >= 0 && effectNumber < builtIn) {
        ApplyEffectValues(state, state.product.builtInEffects[static_cast<size_t>(effectNumber)], changed);
        return changed;
    }
    // Past the built-ins, numbers first index the custom slots in order; otherwise the high nibble
    // names a slot counted from 1. With 10 built-ins and 5 slots, 12 selects slot index 2 and 35
    // (0x23) selects slot index 1.
    if (effectNumber >= builtIn && effectNumber < builtIn + slots)
        slot = effectNumber - builtIn;
    else if (effectNumber >= 16 && (effectNumber >> 4) <= slots)
        slot = (effectNumber >> 4) - 1;
    if (slot >= 0)
        ApplyEffectValues(state, state.customSlots[static_cast<size_t>(slot)], changed);
    return changed;
}

} // namespace vy::emu
