/*
 * Builds the list of sound pads a script can address and finds one by favorite number or name.
 * Pads come from the store's favorites, then the built-in sounds, then local and downloaded items.
 * Each pad's id is its group's base plus its row. FindSoundPad scans that list in order and
 * returns the first match.
 */
#include "app/sound/SoundPadList.h"

#include "app/sound/EventHandlerSound.h"
#include "store/BuiltInSounds.h"
#include "store/SoundPadStore.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vy {

std::vector<SSoundPad> ListSoundPads(const CSoundPadStore& store)
{
    std::vector<SSoundPad> pads;
    auto add = [&](const std::vector<SoundItem>& items, int base, const char* group) {
        for (size_t i = 0; i < items.size(); ++i)
            pads.push_back({ base + static_cast<int>(i), 0, group, items[i].Name() });
    };
    add(store.GetFavorites(), soundpad::kFavoriteBase, "favorite");
    // Only favorites are in the list at this point, so each one's number is its row plus one: id
    // kFavoriteBase + 2 becomes favorite 3.
    for (SSoundPad& pad : pads)
        pad.favorite = pad.id - soundpad::kFavoriteBase + 1;
    for (size_t row = 0; row < kBuiltInSoundCount; ++row)
        pads.push_back({ soundpad::kBuiltInBase + static_cast<int>(row), 0, "built-in", BuiltInSoundItem(row).Name() });
    add(store.GetLocalItems(), soundpad::kLocalBase, "local");
    add(store.GetDownloadedItems(), soundpad::kDownloadedBase, "downloaded");
    return pads;
}

std::optional<SSoundPad> FindSoundPad(const std::vector<SSoundPad>& pads, const std::string& nameOrNumber)
{
    // Up to six digits counts as a number, which keeps atoi in range. "0" matches nothing, because
    // a match needs a positive favorite. Longer digit runs are compared as names.
    const bool number = !nameOrNumber.empty() && nameOrNumber.size() <= 6
        && std::all_of(nameOrNumber.begin(), nameOrNumber.end(), [](char c) { return std::isdigit(uint8_t(c)); });
    for (const SSoundPad& pad : pads) {
        if (number ? pad.favorite == std::atoi(nameOrNumber.c_str()) && pad.favorite > 0 : pad.name == nameOrNumber)
            return pad;
    }
    return std::nullopt;
}

} // namespace vy
