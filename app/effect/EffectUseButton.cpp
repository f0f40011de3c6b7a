/*
 * Helpers for effect rows: they set a use button's check and caption, turn each doubled "&&" in a
 * name back into one "&", and test whether the current effect is the cloud effect with a given id.
 */
#include "app/effect/EffectUseButton.h"

#include "protocol/VYAudioProtocol.h"
#include "ui/toolkit/Tr.h"
#include "ui/toolkit/Window.h"

namespace vy {

void ShowUseState(SWindow& button, bool inUse)
{
    button.SetCheck(inUse);
    button.SetWindowText(inUse ? Tr("使用中") : Tr("使用"));
}

std::string ShownName(const std::string& name)
{
    std::string shown;
    shown.reserve(name.size());
    // Example: "A&&B" gives "A&B", and "&&&" gives "&&".
    for (size_t i = 0; i < name.size(); ++i) {
        shown += name[i];
        if (name[i] == '&' && i + 1 < name.size() && name[i + 1] == '&')
            ++i;
    }
    return shown;
}

bool IsCurrentCloudEffect(const CVYAudioProtocol& workspace, int32_t cloudId)
{
    // Only a cloud effect carries a cloud id that means something.
    const EffectRecord& current = workspace.Current();
    return (current.kind == kEffectKindDownloaded || current.kind == kEffectKindCloudFile)
        && current.cloudId == cloudId;
}

} // namespace vy
