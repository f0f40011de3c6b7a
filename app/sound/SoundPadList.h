#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vy {

class CSoundPadStore;

// One pad of the sound page as a script sees it: the control id behind it,
// its favorite number (1 for the first favorite, 0 when it is not one), the
// grid it sits in and its name.
struct SSoundPad {
    int id = 0;
    int favorite = 0;
    std::string group; // "favorite", "built-in", "local" or "downloaded"
    std::string name;
};

// The pads of the favorites, local (built-in first) and downloaded grids, in
// the order the page shows them. The cloud's pads play from a download and
// are not listed.
std::vector<SSoundPad> ListSoundPads(const CSoundPadStore& store);

// The pad a script names: a favorite number ("2"), or a name, the first pad
// of that name in the order above.
std::optional<SSoundPad> FindSoundPad(const std::vector<SSoundPad>& pads, const std::string& nameOrNumber);

} // namespace vy
