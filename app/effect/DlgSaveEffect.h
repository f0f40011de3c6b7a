#pragma once

#include "app/effect/EffectDialog.h"

#include <cstdint>
#include <string>

namespace vy {

class CVYAudioProtocol;

// Stores the current settings as a device custom effect (type 0) or a
// my-effect (type 1) ("LAYOUT:XML_SAVEEFFECT"). After OK, SavedIndex() is
// the global index of the stored effect and SwitchToSaved() tells whether the
// rules want the page to switch to it.
class CDlgSaveEffect : public CEffectDialog {
    Q_OBJECT
public:
    // The source id whose selection changes only move the focus to the name.
    static constexpr int kFocusOnlySourceId = 888999;

    explicit CDlgSaveEffect(CVYAudioProtocol& workspace, QWidget* owner = nullptr);
    int32_t SavedIndex() const { return m_savedIndex; }
    bool SwitchToSaved() const { return m_switch; }

protected:
    bool OnInitDialog() override;
    bool OnUiEvent(CUiEvent& event) override;
    void OnOK() override;

private:
    void ShowType(int type);
    // Asks whether the effect in the slot of that name may be replaced.
    bool ConfirmOverwrite(const std::string& slotName);

    CVYAudioProtocol& m_workspace;
    int32_t m_savedIndex = -1;
    bool m_switch = false;
};

} // namespace vy
