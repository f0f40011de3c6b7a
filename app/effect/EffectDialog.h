#pragma once

#include "ui/toolkit/HostDialog.h"

#include <string>
#include <vector>

namespace vy {

// The common ground of the effect page's small dialogs: `btn_close` and
// `btnCancel` cancel, `btnOK` runs OnOK; a refusal shows in a tip control of
// the dialog for 3000 ms (timer 2024) or, without that control, in a message
// box titled "提示". The dialog stays open after a refusal.
class CEffectDialog : public SHostDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTipTimerId = 2024;
    static constexpr uint32_t kTipDurationMs = 3000;
    static constexpr const char* kCaption = "提示";

    explicit CEffectDialog(std::string layoutName, QWidget* owner = nullptr);

    // The text of the last refusal, empty when the last OK was accepted.
    const std::string& LastRefusal() const { return m_lastRefusal; }

protected:
    bool OnUiEvent(CUiEvent& event) override;
    void OnTimer(uint32_t id) override;
    // Shows `text` in the tip control `tipName` (shown with the text when it
    // has none of its own), or in a message box.
    void Refuse(const std::string& tipName, const std::string& text, bool putText);
    // A refusal that is always a message box.
    void RefuseWithMessage(const std::string& text);
    void Accept() { m_lastRefusal.clear(); }

private:
    std::vector<std::string> m_tips; // tip controls shown since the timer started
    std::string m_lastRefusal;
};

} // namespace vy
