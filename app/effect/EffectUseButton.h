#pragma once

#include <cstdint>
#include <string>

namespace vy {

class CVYAudioProtocol;
class SWindow;

// The use button of a list row: checked with "使用中" for the current
// effect, else unchecked with "使用".
void ShowUseState(SWindow& button, bool inUse);
// A cloud effect's name as a label shows it: the service's names come with
// every "&" doubled for labels that take "&" as a shortcut marker, which ours
// do not.
std::string ShownName(const std::string& name);
// The current effect is the cloud effect with this id.
bool IsCurrentCloudEffect(const CVYAudioProtocol& workspace, int32_t cloudId);

} // namespace vy
