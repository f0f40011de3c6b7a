#pragma once

#include <cstdint>
#include <vector>

namespace vy {

// Windows virtual-key codes and X keysyms. A code maps to the keysym of its
// key on a US layout (lowercase for letters, the digit for keypad digits);
// the reverse also takes the key's other levels (uppercase, shifted
// punctuation, keypad keys with NumLock off, keypad Enter).

// 0 for a code that has no key here.
uint32_t VirtualKeyToKeysym(uint32_t virtualKey);
// Every keysym whose key stands for the code: VirtualKeyToKeysym first, then
// keys Windows treats as the same code (keypad Enter for Return).
std::vector<uint32_t> VirtualKeyKeysyms(uint32_t virtualKey);
// 0 for a keysym without a code.
uint32_t KeysymToVirtualKey(uint32_t keysym);
// The codes VirtualKeyToKeysym maps, in ascending order.
std::vector<uint32_t> MappedVirtualKeys();

} // namespace vy
