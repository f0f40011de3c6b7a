#pragma once

#include "app/effect/EffectDialog.h"

#include <cstdint>

namespace vy {

class CVYAudioProtocol;

// Stores the current values of one parameter group as a named custom preset
// ("LAYOUT:XML_SAVEPRESET"). `combo_save_to` lists the group's custom slots;
// OK stores into the chosen one with the workspace's SaveCustomPreset.
class CDlgSavePreset : public CEffectDialog {
    Q_OBJECT
public:
    CDlgSavePreset(CVYAudioProtocol& workspace, int32_t group, QWidget* owner = nullptr);
    // After OK: the preset list position that was stored.
    int32_t SavedSlot() const { return m_savedSlot; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CVYAudioProtocol& m_workspace;
    int32_t m_group;
    int32_t m_savedSlot = -1;
};

} // namespace vy
