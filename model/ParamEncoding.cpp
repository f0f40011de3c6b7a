/*
 * Turns parameter values into device words. EncodeParam packs one value into a three-byte triplet.
 * Parameters with bitMerge set are carried instead as fields of another parameter's value:
 * ComposeMerged ORs their shifted parts into that word, and ExtractMerged and UnpackMerged read
 * them back. SettleMerged keeps words and parts in step after edits, and ComposeFullSet builds the
 * whole set of words to send. Each function uses a paramNo as a position and skips numbers outside
 * the definitions or values.
 */
#include "model/ParamEncoding.h"

#include <algorithm>
#include <set>

namespace vy {
namespace {

// The value at `position` shifted into its field of the packed word.
bool ShiftedPart(const ParamDef& def, int32_t position, std::span<const int32_t> values, uint32_t& part)
{
    if (position < 0 || static_cast<size_t>(position) >= values.size())
        return false;
    if (def.mergeEndBit < 0 || def.mergeEndBit > 31)
        return false;
    // The value is cast to unsigned before shifting so a negative value shifts bit for bit; bits
    // pushed past 31 are lost.
    part = static_cast<uint32_t>(values[static_cast<size_t>(position)]) << def.mergeEndBit;
    return true;
}

} // namespace

bool EncodeParam(const std::vector<ParamDef>& defs, int32_t key, int32_t value, ParamTriplet& out)
{
    if (key < 0 || static_cast<size_t>(key) >= defs.size())
        return false;
    const auto valByte = static_cast<uint32_t>(defs[static_cast<size_t>(key)].valByte);
    const auto v = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(key & 0xFF);
    // Example: key 5, valByte 3, value 0x1234 gives 0x05, (3<<5)|0x12 = 0x72 and 0x34; only the
    // low 13 bits of the value travel.
    out[1] = static_cast<uint8_t>(((valByte << 5) | ((v >> 8) & 0x1F)) & 0xFF);
    out[2] = static_cast<uint8_t>(v & 0xFF);
    return true;
}

int32_t ComposeMerged(
    const std::vector<ParamDef>& defs, const MergeTable& merges, std::span<const int32_t> values, int32_t mergeNo)
{
    uint32_t word = 0;
    auto [begin, end] = merges.equal_range(mergeNo);
    for (auto it = begin; it != end; ++it) {
        // The table holds paramNo; it is used as a position.
        const int32_t p = it->second;
        if (p < 0 || static_cast<size_t>(p) >= defs.size())
            continue;
        uint32_t part = 0;
        // Parts are ORed, so two parts at shifts 0 and 4 with values 3 and 2 make the word 0x23.
        if (ShiftedPart(defs[static_cast<size_t>(p)], p, values, part))
            word |= part;
    }
    return static_cast<int32_t>(word);
}

int32_t MergedFieldWidth(const ParamDef& def)
{
    // An explicit field runs from mergeEndBit up to mergeStartBit: start 7 with end 4 gives width
    // 4.
    if (def.mergeStartBit >= def.mergeEndBit)
        return std::min(32, def.mergeStartBit - def.mergeEndBit + 1);
    int32_t width = 1;
    // Otherwise the width is the number of bits maxVal needs, from 1 to 31: maxVal 5 gives 3, and
    // a negative maxVal gives 31.
    while (width < 31 && (def.maxVal >> width) != 0)
        ++width;
    return width;
}

int32_t ExtractMerged(const ParamDef& def, int32_t word)
{
    if (def.mergeEndBit < 0 || def.mergeEndBit > 31)
        return 0;
    const int32_t width = MergedFieldWidth(def);
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    // Example: word 0x23 with shift 4 and width 4 gives 2.
    return static_cast<int32_t>((static_cast<uint32_t>(word) >> def.mergeEndBit) & mask);
}

void UnpackMerged(const std::vector<ParamDef>& defs, const MergeTable& merges, std::span<int32_t> values,
    int32_t mergeNo, std::vector<int32_t>* changed)
{
    if (mergeNo < 0 || static_cast<size_t>(mergeNo) >= values.size())
        return;
    const int32_t word = values[static_cast<size_t>(mergeNo)];
    auto [begin, end] = merges.equal_range(mergeNo);
    for (auto it = begin; it != end; ++it) {
        const int32_t p = it->second;
        if (p < 0 || static_cast<size_t>(p) >= defs.size() || static_cast<size_t>(p) >= values.size())
            continue;
        const int32_t part = ExtractMerged(defs[static_cast<size_t>(p)], word);
        // Only parts that differ are written and listed in `changed`.
        if (values[static_cast<size_t>(p)] == part)
            continue;
        values[static_cast<size_t>(p)] = part;
        if (changed)
            changed->push_back(p);
    }
}

void SettleMerged(const std::vector<ParamDef>& defs, const MergeTable& merges, std::span<int32_t> values,
    const std::vector<int32_t>& numbers, std::vector<int32_t>* changed)
{
    for (const int32_t n : numbers) {
        if (n < 0 || static_cast<size_t>(n) >= defs.size() || static_cast<size_t>(n) >= values.size())
            continue;
        // A number that carries a word spreads it into its parts; a number that is a part rebuilds
        // its carrier's word.
        if (merges.count(n) != 0) {
            UnpackMerged(defs, merges, values, n, changed);
            continue;
        }
        const ParamDef& def = defs[static_cast<size_t>(n)];
        if (def.bitMerge == 0 || def.mergeNo < 0 || static_cast<size_t>(def.mergeNo) >= values.size())
            continue;
        const int32_t word = ComposeMerged(defs, merges, values, def.mergeNo);
        if (values[static_cast<size_t>(def.mergeNo)] != word) {
            values[static_cast<size_t>(def.mergeNo)] = word;
            if (changed)
                changed->push_back(def.mergeNo);
        }
    }
}

void ComposeFullSet(const std::vector<ParamDef>& defs, std::span<const int32_t> values, bool all, ParamWords& words)
{
    std::set<int32_t> packedKeys;
    for (const ParamDef& def : defs)
        if (def.bitMerge != 0 && (all || def.sendDevice != 0))
            packedKeys.insert(def.mergeNo);

    // Built apart so that a word already waiting in `words` is replaced, not ORed into.
    ParamWords set;
    // Each carrier starts at 0, so its word is sent even when every part is dropped by an invalid
    // shift.
    for (const int32_t key : packedKeys)
        set[key] = 0;
    for (size_t i = 0; i < defs.size() && i < values.size(); ++i) {
        const ParamDef& def = defs[i];
        if (!all && def.sendDevice == 0)
            continue;
        const auto position = static_cast<int32_t>(i);
        if (def.bitMerge != 0) {
            uint32_t part = 0;
            if (ShiftedPart(def, position, values, part))
                set[def.mergeNo] = static_cast<int32_t>(static_cast<uint32_t>(set[def.mergeNo]) | part);
        } else if (packedKeys.count(position) == 0) {
            set[position] = values[i];
        }
    }
    // Copying last replaces only the keys this set holds; other entries in `words` stay.
    for (const auto& [key, value] : set)
        words[key] = value;
}

} // namespace vy
