/*
 * Names effects by global index: device effects first, then my-effect slots. EffectName gives the
 * stored name, or a numbered placeholder for an empty my-effect slot, and empty text for any index
 * outside the lists. EffectButtonText builds on it, translating built-in and file names and
 * appending the effect's hotkey.
 */
#include "app/effect/EffectNames.h"

#include "base/HotkeyText.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/toolkit/Tr.h"

namespace vy {

std::string EffectName(const CVYAudioProtocol& workspace, int32_t g)
{
    // Negative indexes, and indexes past either list, give empty text.
    if (g < 0)
        return {};
    const int32_t deviceCount = workspace.DeviceEffectCount();
    if (g < deviceCount) {
        if (g >= static_cast<int32_t>(workspace.Effects().size()))
            return {};
        return workspace.Effects()[static_cast<size_t>(g)].Name();
    }
    const int32_t slot = g - deviceCount;
    if (slot >= static_cast<int32_t>(workspace.MyEffects().size()))
        return {};
    const EffectRecord& record = workspace.MyEffects()[static_cast<size_t>(slot)];
    // Empty slots are numbered from 1: slot 0 is "自定义1".
    if (record.empty != 0)
        return "自定义" + std::to_string(slot + 1);
    return record.Name();
}

std::string ShownEffectName(const std::string& name, int32_t kind)
{
    // Only built-in and file effects are translated; user-chosen names are shown as stored.
    return kind == kEffectKindBuiltIn || kind == kEffectKindFile ? Tr(name) : name;
}

std::string EffectButtonText(const CVYAudioProtocol& workspace, int32_t g)
{
    std::string name = EffectName(workspace, g);
    if (name.empty())
        return name;
    // A negative slot means a device effect; EffectName returned text, so `g` lies inside the list
    // being indexed.
    const int32_t slot = g - workspace.DeviceEffectCount();
    const bool emptySlot = slot >= 0 && workspace.MyEffects()[static_cast<size_t>(slot)].empty != 0;
    if (emptySlot)
        return TrFormat("自定义%s", { std::to_string(slot + 1) });
    if (slot < 0)
        name = ShownEffectName(name, workspace.Effects()[static_cast<size_t>(g)].kind);
    const auto hotkey = workspace.Hotkeys().find(g);
    // No hotkey entry, or a hotkey of 0, shows the name without brackets.
    if (emptySlot || hotkey == workspace.Hotkeys().end() || hotkey->second == 0)
        return name;
    return name + "(" + HotkeyText(hotkey->second) + ")";
}

} // namespace vy
