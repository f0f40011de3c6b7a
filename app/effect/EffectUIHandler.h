#pragma once

#include "app/effect/EffectCovers.h"
#include "app/effect/EffectListOwner.h"
#include "app/effect/ParamControlBinder.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vy {

class CCloudEffectFileDownloader;
class CCloudEffectListMcAdapter;
class CDownloadEffectListMcAdapter;
class CEffectTreeViewAdapter;
class CVYAudioProtocol;
class EventCommonThreadFinishEvent;
class SMCListView;
class STreeView;
class ITipSink;
class SHostWnd;
class VyEQ;

// The commands of the effect menus (WM_COMMAND ids).
namespace effectcmd {
constexpr int kCopyToDeviceFirst = 90; // 90-95: copy a my-effect into device slot id - 90
constexpr int kCopyToDeviceLast = 95;
constexpr int kNothing = 94;
constexpr int kSendFile1 = 96; // 96, 97: send the effect file as number id - 95
constexpr int kSendFile2 = 97;
constexpr int kSetHotkey = 100;
constexpr int kClearHotkey = 101;
constexpr int kRename = 102;
constexpr int kDelete = 103;
} // namespace effectcmd

// The effect page: the bound parameter controls, the effect, preset, save
// and reset buttons of the "ui" document's EffectBtn table, the equaliser
// graph, the effect tree with the cloud and downloaded effect lists, the
// effect menus, and the covers that show what the current effect forbids or
// that no device is connected. UI thread only.
//
// The definition is split by concern: EffectUIHandler.cpp (controls,
// buttons, covers), EffectUIHandlerLists.cpp (lists and cloud downloads),
// EffectUIHandlerMenus.cpp (menus, hotkeys, rename, delete).
class CEffectUIHandler : public IEffectListOwner {
public:
    // The tip texts of the page, by code.
    static std::string MessageText(int code);

    CEffectUIHandler(CVYAudioProtocol& workspace, SHostWnd& mainWindow, ITipSink* tips);
    ~CEffectUIHandler() override;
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
    // Selects the effect of global index g as a button click does: nothing
    // for the checked one, the unsaved-changes question first.
    bool PickEffect(int32_t g);
    // Selects the effect of global index g as its hotkey does: no question
    // (the user is in another program), nothing for ids that are no effect.
    bool SelectByHotkey(int32_t g);
    // Unchecks the toggles 7006-7010 and reports them.
    void ResetToggles();
    void ShowMessage(int code);
    // Whether the page covers the control of a parameter now (a rule of the
    // current effect forbids it, the one-touch soundtrack holds it, or no
    // card is connected): what a user cannot change on the page.
    bool IsParamCovered(int32_t paramNo) const;
    // The preset of a group that was applied last, if any.
    std::optional<int32_t> CheckedPreset(int32_t group) const;

    // Whether the hotkey switch is on, and whether a hotkey is taken outside
    // the effects (sound pads, the one-touch soundtrack).
    void SetHotkeyChecks(std::function<bool()> switchOn, std::function<bool(uint32_t)> otherHotkeyUsed);

    // --- lists ---
    bool UseFileEffect(int32_t index, int32_t kind) override;
    bool UseCloudEffect(int32_t cloudId) override;
    bool StartCloudEffectDownload(const CloudEffectItem& item) override;
    void OpenListMenu(const EffectRecord& record, EffectMenuSource source) override;
    void SetCloudCatalogue(const std::vector<CloudEffectItem>& items);
    CCloudEffectListMcAdapter* CloudList() { return m_cloudList.get(); }
    // A cloud effect file download ended.
    void OnCloudEffectFileFinish(const EventCommonThreadFinishEvent& event);
    void RedrawLists();
    void RebuildTrees();
    size_t RunningDownloads() const { return m_cloudFiles.size(); }

    // --- menus ---
    // The menu resource of an effect button (empty for an empty slot).
    std::string EffectMenuFor(int32_t g) const;
    void OpenEffectMenu(int32_t g);
    // A command of the effect menus (90-103) for the menu opened last.
    void OnMenuCommand(int id);
    // The menu's effect: the effect button's global index, -1 for a list row.
    int32_t MenuEffect() const { return m_menuEffect; }
    const EffectRecord& MenuRecord() const { return m_menuRecord; }
    void SetMenuEffect(int32_t g) { m_menuEffect = g; }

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
    // Covers a panel (or uncovers it, for an empty reason) and greys its controls.
    void ForbidVolume(const std::string& reason);
    void ForbidEq(const std::string& reason);
    void ForbidReverb(const std::string& reason);
    void Show(const char* name, bool visible, const std::string& reason = {});
    void SaveEffect();
    void SavePreset(int32_t group);
    void MarkPresets(int32_t group);
    bool IsOn(int id) const;
    // Before a switch to another effect: asks to save unsaved changes.
    void AskToSaveChanges();
    // Selects g and refreshes the page; an empty my-effect slot selects
    // nothing and says so when `tellEmptySlot`.
    bool SelectGlobal(int32_t g, bool tellEmptySlot);
    void AttachLists();
    void DetachLists();
    void MarkLists();
    // Menu commands.
    void CopyToDeviceSlot(int32_t slot);
    void SendMenuFile(uint16_t number);
    int SetHotkey(int32_t g);
    void ClearHotkey(int32_t g);
    void Rename(int32_t g);
    void Delete(int32_t g);
    bool IsMyEffect(int32_t g) const;
    bool IsEmptySlot(int32_t g) const;
    void Tip(const std::string& text, bool error);

    CVYAudioProtocol& m_workspace;
    SHostWnd& m_main;
    ITipSink* m_tips;
    CParamControlBinder m_binder;
    std::map<int, SButton> m_buttons; // control id -> button
    std::map<int, int32_t> m_saveButtons; // control id -> group
    std::map<int32_t, int32_t> m_checkedPresets; // group -> slot
    CEffectCovers m_covers;
    QPointer<VyEQ> m_eq;
    int32_t m_checkedEffect = -1;

    std::function<bool()> m_hotkeySwitchOn;
    std::function<bool(uint32_t)> m_otherHotkeyUsed;
    std::vector<std::unique_ptr<CEffectTreeViewAdapter>> m_trees;
    // The views showing the adapters, told to let go of them before they go.
    std::vector<QPointer<STreeView>> m_treeViews;
    std::vector<QPointer<SMCListView>> m_listViews;
    std::unique_ptr<CCloudEffectListMcAdapter> m_cloudList;
    std::unique_ptr<CDownloadEffectListMcAdapter> m_downloadList;
    std::vector<std::unique_ptr<CCloudEffectFileDownloader>> m_cloudFiles;
    EffectRecord m_menuRecord {};
    EffectMenuSource m_menuSource = EffectMenuSource::kTree;
    int32_t m_menuEffect = -1;
};

} // namespace vy
