/*
 * Translates between Windows virtual-key codes and X keysyms through two maps built once, on first
 * use. The forward map gives one keysym per code. The reverse map also takes each key's other
 * keysyms, so a keysym read under Shift or with NumLock off still finds its code.
 * VirtualKeyKeysyms widens the forward lookup for keys that share a code.
 */
#include "platform/X11KeyMap.h"

#include "base/HotkeyText.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <algorithm>
#include <map>

namespace vy {

namespace {

// Forward and reverse lookups; every Add entry appears in both, every Also entry only in the
// reverse one.
struct KeyTables {
    std::map<uint32_t, uint32_t> toKeysym;
    std::map<uint32_t, uint32_t> toVirtualKey;

    // A later Add with the same code or keysym replaces the earlier entry in that map.
    void Add(uint32_t vk, uint32_t keysym)
    {
        toKeysym[vk] = keysym;
        toVirtualKey[keysym] = vk;
    }
    // Another keysym of the same key (read only).
    void Also(uint32_t vk, uint32_t keysym) { toVirtualKey.emplace(keysym, vk); }
};

const KeyTables& Tables()
{
    // A function-local static, so the tables are built on the first call, and the language runs
    // that build once even when several threads call at once.
    static const KeyTables tables = [] {
        KeyTables t;
        // Letters map forward to lowercase keysyms and uppercase only reads back, so a code's
        // keysym never depends on Shift; code and keysym advance together, so kVkA + 2 pairs with
        // XK_c.
        for (uint32_t i = 0; i < 26; ++i) {
            t.Add(kVkA + i, XK_a + i);
            t.Also(kVkA + i, XK_A + i);
        }
        for (uint32_t i = 0; i < 10; ++i)
            t.Add(kVk0 + i, XK_0 + i);
        for (uint32_t i = 0; i < 24; ++i)
            t.Add(kVkF1 + i, XK_F1 + i);
        // Entry i is what keypad digit i sends with NumLock off (XK_KP_Insert for 0, XK_KP_Prior
        // for 9), so the order must follow XK_KP_0 + i in the loop below.
        const uint32_t keypadWithoutNumLock[10] = { XK_KP_Insert, XK_KP_End, XK_KP_Down, XK_KP_Next, XK_KP_Left,
            XK_KP_Begin, XK_KP_Right, XK_KP_Home, XK_KP_Up, XK_KP_Prior };
        for (uint32_t i = 0; i < 10; ++i) {
            t.Add(VkNumpad(i), XK_KP_0 + i);
            t.Also(VkNumpad(i), keypadWithoutNumLock[i]);
        }
        t.Add(kVkMultiply, XK_KP_Multiply);
        t.Add(kVkAdd, XK_KP_Add);
        t.Add(kVkSeparator, XK_KP_Separator);
        t.Add(kVkSubtract, XK_KP_Subtract);
        t.Add(kVkDecimal, XK_KP_Decimal);
        t.Also(kVkDecimal, XK_KP_Delete);
        t.Add(kVkDivide, XK_KP_Divide);

        t.Add(kVkBack, XK_BackSpace);
        t.Add(kVkTab, XK_Tab);
        // Shift+Tab reads back as Tab.
        t.Also(kVkTab, XK_ISO_Left_Tab);
        t.Add(kVkClear, XK_Clear);
        t.Add(kVkReturn, XK_Return);
        // Keypad Enter reads back as Return; the forward direction gets it only from
        // VirtualKeyKeysyms.
        t.Also(kVkReturn, XK_KP_Enter);
        t.Add(kVkPause, XK_Pause);
        t.Add(kVkEscape, XK_Escape);
        t.Add(kVkSpace, XK_space);
        t.Add(kVkPrior, XK_Prior);
        t.Add(kVkNext, XK_Next);
        t.Add(kVkEnd, XK_End);
        t.Add(kVkHome, XK_Home);
        t.Add(kVkLeft, XK_Left);
        t.Add(kVkUp, XK_Up);
        t.Add(kVkRight, XK_Right);
        t.Add(kVkDown, XK_Down);
        t.Add(kVkSnapshot, XK_Print);
        t.Add(kVkInsert, XK_Insert);
        t.Add(kVkDelete, XK_Delete);
        t.Add(kVkApps, XK_Menu);

        const std::pair<uint32_t, uint32_t> punctuation[] = {
            { kVkOem1, XK_semicolon },
            { kVkOemPlus, XK_equal },
            { kVkOemComma, XK_comma },
            { kVkOemMinus, XK_minus },
            { kVkOemPeriod, XK_period },
            { kVkOem2, XK_slash },
            { kVkOem3, XK_grave },
            { kVkOem4, XK_bracketleft },
            { kVkOem5, XK_backslash },
            { kVkOem6, XK_bracketright },
            { kVkOem7, XK_apostrophe },
        };
        // Paired by index with `punctuation`: entry i is the shifted keysym of the same US key, so
        // index 0 gives semicolon and colon; reordering one array alone maps keys to the wrong
        // codes.
        const uint32_t shifted[] = { XK_colon, XK_plus, XK_less, XK_underscore, XK_greater, XK_question, XK_asciitilde,
            XK_braceleft, XK_bar, XK_braceright, XK_quotedbl };
        for (size_t i = 0; i < std::size(punctuation); ++i) {
            t.Add(punctuation[i].first, punctuation[i].second);
            t.Also(punctuation[i].first, shifted[i]);
        }

        t.Add(kVkVolumeMute, XF86XK_AudioMute);
        t.Add(kVkVolumeDown, XF86XK_AudioLowerVolume);
        t.Add(kVkVolumeUp, XF86XK_AudioRaiseVolume);
        t.Add(kVkMediaNextTrack, XF86XK_AudioNext);
        t.Add(kVkMediaPrevTrack, XF86XK_AudioPrev);
        t.Add(kVkMediaStop, XF86XK_AudioStop);
        t.Add(kVkMediaPlayPause, XF86XK_AudioPlay);
        t.Also(kVkMediaPlayPause, XF86XK_AudioPause);
        // Browser and launch keys (VK_BROWSER_BACK .. VK_LAUNCH_APP2).
        const std::pair<uint32_t, uint32_t> launch[] = {
            { 0xA6, XF86XK_Back },
            { 0xA7, XF86XK_Forward },
            { 0xA8, XF86XK_Refresh },
            { 0xA9, XF86XK_Stop },
            { 0xAA, XF86XK_Search },
            { 0xAB, XF86XK_Favorites },
            { 0xAC, XF86XK_HomePage },
            { 0xB4, XF86XK_Mail },
            { 0xB5, XF86XK_AudioMedia },
            { 0xB6, XF86XK_MyComputer },
            { 0xB7, XF86XK_Calculator },
        };
        for (const auto& [vk, keysym] : launch)
            t.Add(vk, keysym);
        return t;
    }();
    return tables;
}

} // namespace

uint32_t VirtualKeyToKeysym(uint32_t virtualKey)
{
    const auto& map = Tables().toKeysym;
    const auto found = map.find(virtualKey);
    return found == map.end() ? 0 : found->second;
}

std::vector<uint32_t> VirtualKeyKeysyms(uint32_t virtualKey)
{
    std::vector<uint32_t> keysyms;
    // The forward keysym comes first; an unmapped code yields an empty vector, and kVkReturn
    // yields {XK_Return, XK_KP_Enter}.
    if (const uint32_t keysym = VirtualKeyToKeysym(virtualKey))
        keysyms.push_back(keysym);
    if (virtualKey == kVkReturn)
        keysyms.push_back(XK_KP_Enter);
    return keysyms;
}

uint32_t KeysymToVirtualKey(uint32_t keysym)
{
    const auto& map = Tables().toVirtualKey;
    const auto found = map.find(keysym);
    // Reads the reverse map, so both XK_A and XK_a give kVkA.
    return found == map.end() ? 0 : found->second;
}

std::vector<uint32_t> MappedVirtualKeys()
{
    std::vector<uint32_t> codes;
    // std::map iterates its keys in ascending order without duplicates, which gives the sorted
    // list; keysyms added by Also add no codes.
    for (const auto& entry : Tables().toKeysym)
        codes.push_back(entry.first);
    return codes;
}

} // namespace vy
