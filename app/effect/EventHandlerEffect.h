#pragma once

#include "app/effect/EffectUIHandler.h"
#include "app/shell/PageHandler.h"
#include "base/NotifyCenter.h"
#include "cloud/CloudRecords.h"
#include "ui/toolkit/UiApp.h"

#include <memory>
#include <vector>

namespace vy {

class CCloudEffectFileListDownloader;
class CCommonApp;
class CEffectCategoryListDownloader;
class CEffectParamListDownloader;

// The effect page of the main window: sets the page up once the window's
// controls exist, keeps it in step with the workspace's events (parameter
// changes, device changes, the one-touch soundtrack), hands the send
// throttle its timer, selects effects by hotkey, runs the effect menus'
// commands, fetches the cloud effect lists (retrying on request) and drops
// the session when the heartbeat is lost. Hotkeys are delivered to the
// hidden application window, so the page watches the whole UI loop for them.
class CEventHandlerEffect : public IPageHandler, public IMessageFilter {
public:
    // Timer of the main window that shows the cloud retry area after a failed list fetch.
    static constexpr uint32_t kCloudRetryTimerId = 105;
    static constexpr uint32_t kCloudRetryDelayMs = 1000;

    CEventHandlerEffect();
    ~CEventHandlerEffect() override;

    bool Init(CMainDlg& mainDlg) override;
    bool OnUiEvent(CUiEvent& event) override;
    bool OnHostMessage(SHostWnd* host, uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result) override;
    // Effect hotkeys, whichever window they were delivered to.
    bool PreTranslateMessage(SHostWnd* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

    CEffectUIHandler* Page() { return m_page.get(); }
    bool IsCloudListRunning() const { return m_cloudList != nullptr; }
    const std::vector<ParamGroup>& CloudParamGroups() const { return m_paramGroups; }
    const std::vector<EffectCategory>& CloudCategories() const { return m_categories; }

private:
    void Subscribe(SNotifyCenter& center);
    void StartCloudList();
    void StartCloudDetails();
    void OnCloudListFinish(const CEventBase& event);
    void OnCloudParamGroupFinish(const CEventBase& event);
    void OnCloudCategoryFinish(const CEventBase& event);
    void OnAnotherDevice();
    void ShowControl(const char* name, bool visible);

    CCommonApp* m_app = nullptr;
    CMainDlg* m_main = nullptr;
    CVYAudioProtocol* m_workspace = nullptr;
    std::unique_ptr<CEffectUIHandler> m_page;
    std::vector<std::unique_ptr<CEventSubscription>> m_subscriptions;
    std::unique_ptr<CCloudEffectFileListDownloader> m_cloudList;
    std::unique_ptr<CEffectParamListDownloader> m_paramList;
    std::unique_ptr<CEffectCategoryListDownloader> m_categoryList;
    std::vector<ParamGroup> m_paramGroups;
    std::vector<EffectCategory> m_categories;
    CMessageFilterHook m_filter { *this };
};

} // namespace vy
