/*
 * The base of the effect page's dialogs: it routes the close, cancel and OK buttons, and shows
 * refusals. Refuse shows one tip control at a time, or a message box when the tip is missing. A
 * single timer later hides every tip listed in `m_tips`. LastRefusal holds the latest refusal text
 * until Accept clears it.
 */
#include "app/effect/EffectDialog.h"

#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/Tr.h"

#include <algorithm>

namespace vy {

CEffectDialog::CEffectDialog(std::string layoutName, QWidget* owner)
    : SHostDialog(std::move(layoutName), owner)
{
}

bool CEffectDialog::OnUiEvent(CUiEvent& event)
{
    // Cancel and OK are handled before the base class sees them; every other event goes to
    // SHostDialog.
    if (event.Id() == EventCmd::kId && (event.NameFrom() == "btn_close" || event.NameFrom() == "btnCancel")) {
        OnCancel();
        return true;
    }
    if (event.Id() == EventCmd::kId && event.NameFrom() == "btnOK") {
        OnOK();
        return true;
    }
    return SHostDialog::OnUiEvent(event);
}

void CEffectDialog::OnTimer(uint32_t id)
{
    if (id != kTipTimerId) {
        SHostDialog::OnTimer(id);
        return;
    }
    // The timer is stopped before the tips are hidden, so it fires once for each refusal.
    KillTimer(kTipTimerId);
    for (const std::string& name : m_tips)
        if (SWindow* tip = FindChildByName(name))
            tip->SetVisible(false);
    m_tips.clear();
}

void CEffectDialog::Refuse(const std::string& tipName, const std::string& text, bool putText)
{
    m_lastRefusal = text;
    // One refusal at a time: the tips share their place.
    for (const std::string& name : m_tips)
        if (SWindow* shown = FindChildByName(name))
            shown->SetVisible(false);
    if (SWindow* tip = FindChildByName(tipName)) {
        if (putText)
            tip->SetWindowText(text);
        tip->SetVisible(true);
        // A tip refused twice is listed only once.
        if (std::find(m_tips.begin(), m_tips.end(), tipName) == m_tips.end())
            m_tips.push_back(tipName);
        SetTimer(kTipTimerId, kTipDurationMs);
        return;
    }
    // Without a tip control of that name, the refusal becomes a message box, whatever `putText`
    // is.
    SMessageBox(this, text, Tr(kCaption), MB_OK);
}

void CEffectDialog::RefuseWithMessage(const std::string& text)
{
    m_lastRefusal = text;
    SMessageBox(this, text, Tr(kCaption), MB_OK);
}

} // namespace vy
