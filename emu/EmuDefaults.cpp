/*
 * Builds the card's starting state from the product definitions: the current values as card words,
 * the product's table of effect parameters, packed parts and built-in effects, and the custom
 * slots. Every store goes through CardStore, which encodes values the way the card holds them and
 * folds packed parts into their carrier's word.
 */
#include "emu/EmuDefaults.h"

#include "emu/EmuEffects.h"
#include "model/Definitions.h"
#include "model/ParamEncoding.h"

namespace vy::emu {
namespace {

SEmuParam Encoded(const ParamDef& def, int32_t value)
{
    SEmuParam param;
    param.present = true;
    // The top three bits carry the parameter's width tag and the low five bits carry the value's
    // bits 12..8: valByte 1 and value 300 (0x12C) give high 0x21 and low 0x2C.
    param.high = static_cast<uint8_t>((def.valByte << 5) | ((value >> 8) & 0x1F));
    param.low = static_cast<uint8_t>(value & 0xFF);
    return param;
}

// `values` as the card stores them: packed parts folded into their words.
SEmuParamStore CardStore(const CDefinitions& defs, const int32_t* values)
{
    const std::vector<ParamDef>& params = defs.ParamDefs();
    SEmuParamStore store {};
    const std::span<const int32_t> all(values, kEffectValueCount);
    for (size_t i = 0; i < params.size() && i < static_cast<size_t>(kEmuParamCount); ++i) {
        // Packed parts get no entry of their own; their values reach the card through
        // ComposeMerged of their carrier.
        if (params[i].bitMerge != 0)
            continue;
        const auto number = static_cast<int32_t>(i);
        const bool carrier = defs.Merges().count(number) != 0;
        store[i] = Encoded(params[i], carrier ? ComposeMerged(params, defs.Merges(), all, number) : values[i]);
    }
    return store;
}

SEmuProduct Product(const CDefinitions& defs)
{
    SEmuProduct product;
    const std::vector<ParamDef>& params = defs.ParamDefs();
    for (size_t i = 0; i < params.size() && i < static_cast<size_t>(kEmuParamCount); ++i) {
        const ParamDef& def = params[i];
        if (def.bitMerge == 0) {
            // Or-ed rather than assigned, because a packed part may already have marked this word
            // as an effect's, whichever of the two comes first.
            product.effectParams[i] = product.effectParams[i] || def.sendDevice != 0;
            continue;
        }
        product.mergedParts.push_back(
            SEmuMergedPart { static_cast<int>(i), def.mergeNo, def.mergeEndBit, MergedFieldWidth(def) });
        // The word of an effect's part belongs to the effect.
        if (def.sendDevice != 0 && def.mergeNo >= 0 && def.mergeNo < kEmuParamCount)
            product.effectParams[static_cast<size_t>(def.mergeNo)] = true;
    }
    // The first DefaultEffectCount entries of the effect list are the built-in effects, clamped to
    // the list's length.
    for (int32_t e = 0; e < defs.DefaultEffectCount() && e < static_cast<int32_t>(defs.Effects().size()); ++e)
        product.builtInEffects.push_back(CardStore(defs, defs.Effects()[static_cast<size_t>(e)].values));
    return product;
}

} // namespace

void LoadProductDefaults(SEmuState& state, const CDefinitions& defs, const EffectRecord& current)
{
    state.params = CardStore(defs, current.values);
    state.effectNumberParam = defs.EffectNumberParam();
    state.product = Product(defs);
    const int slots = defs.DeviceCustomEffectCount();
    // A negative slot count leaves no slots, and slots past the end of the effect list stay as
    // empty stores.
    state.customSlots.assign(static_cast<size_t>(slots > 0 ? slots : 0), SEmuParamStore {});
    for (int s = 0; s < slots; ++s) {
        const size_t index = static_cast<size_t>(defs.DefaultEffectCount() + s);
        if (index >= defs.Effects().size())
            break;
        state.customSlots[static_cast<size_t>(s)] = CardStore(defs, defs.Effects()[index].values);
    }
}

bool LoadProductDefaults(SEmuState& state, const IResourceProvider& resources)
{
    CDefinitions defs;
    EffectRecord current;
    if (!defs.LoadParamDefs(resources, current))
        return false;
    defs.LoadGroupDefs(resources);
    defs.LoadDefaultEffects(resources);
    LoadProductDefaults(state, defs, current);
    // The card starts on the effect its number names, with that effect's values.
    SelectCardEffect(state, current.Value(defs.EffectNumberParam()));
    return true;
}

} // namespace vy::emu
