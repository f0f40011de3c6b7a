#pragma once

#include "app/effect/ParamControlBinder.h"

#include <QPointer>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vy {

class CVYAudioProtocol;
class ITipSink;
class SHostWnd;
class VyEQ;

// The effect page: the bound parameter controls, the effect, preset, save
// and reset buttons of the "ui" document's EffectBtn table, the equaliser
// graph, and the covers that show what the current effect forbids or that
// no device is connected. UI thread only.
class CEffectUIHandler {
public:
    // The tip texts of the page, by code.
    static std::string MessageText(int code);

    CEffectUIHandler(CVYAudioProtocol& workspace, SHostWnd& mainWindow, ITipSink* tips);
    CEffectUIHandler(const CEffectUIHandler&) = delete;
    CEffectUIHandler& operator=(const CEffectUIHandler&) = delete;

    // Binds the controls, builds the buttons and the equaliser bands.
    void Setup();
    CParamControlBinder& Binder() { return m_binder; }

    // The page's own events first, then the binder's; true when handled.
    bool OnUiEvent(CUiEvent& event);

    // Effect buttons checked by the current effect, title, covers.
    void RefreshPage();
    void RefreshEffectNames();
    // Covers for a device that is not connected.
    void OnDeviceChanged();
    // (parameter, value) pairs of the model: the graph follows the equaliser.
    void OnParamChanged(const std::vector<std::pair<int32_t, int32_t>>& pairs);
    void OnOneTouchSoundtrack(int32_t value, int32_t eqAffected, int32_t reverbAffected);
    // Selects the effect of global index g as a button click or hotkey does.
    bool PickEffect(int32_t g);
    // Unchecks the toggles 7006-7010 and reports them.
    void ResetToggles();
    void ShowMessage(int code);
    // The preset of a group that was applied last, if any.
    std::optional<int32_t> CheckedPreset(int32_t group) const;

private:
    struct SButton {
        int32_t k = 0; // position in its item
        int32_t group = -1;
        int32_t btnType = -1;
        QPointer<SWindow> control;
    };
    void LoadButtons();
    void LoadEqBands();
    bool OnButton(const SButton& button);
    void ApplyRule(int32_t key);
    void ForbidVolume(bool f);
    void ForbidEq(bool f);
    void ForbidReverb(bool f);
    void Show(const char* name, bool visible);
    void SaveEffect();
    void SavePreset(int32_t group);
    void MarkPresets(int32_t group);
    bool IsOn(int id) const;

    CVYAudioProtocol& m_workspace;
    SHostWnd& m_main;
    ITipSink* m_tips;
    CParamControlBinder m_binder;
    std::map<int, SButton> m_buttons; // control id -> button
    std::map<int, int32_t> m_saveButtons; // control id -> group
    std::map<int32_t, int32_t> m_checkedPresets; // group -> slot
    QPointer<VyEQ> m_eq;
    int32_t m_checkedEffect = -1;
};

} // namespace vy
