#pragma once

#include "app/effect/EffectUIHandler.h"
#include "app/shell/PageHandler.h"
#include "base/NotifyCenter.h"

#include <memory>
#include <vector>

namespace vy {

class CCommonApp;

// The effect page of the main window: sets the page up once the window's
// controls exist, keeps it in step with the workspace's events (parameter
// changes, device changes, the one-touch soundtrack), hands the send
// throttle its timer, selects effects by hotkey and drops the session when
// the heartbeat is lost.
class CEventHandlerEffect : public IPageHandler {
public:
    CEventHandlerEffect() = default;
    ~CEventHandlerEffect() override;

    bool Init(CMainDlg& mainDlg) override;
    bool OnUiEvent(CUiEvent& event) override;
    bool OnHostMessage(SHostWnd* host, uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result) override;

    CEffectUIHandler* Page() { return m_page.get(); }

private:
    CCommonApp* m_app = nullptr;
    CVYAudioProtocol* m_workspace = nullptr;
    std::unique_ptr<CEffectUIHandler> m_page;
    std::vector<std::unique_ptr<CEventSubscription>> m_subscriptions;
};

} // namespace vy
