#include "app/effect/EventHandlerEffect.h"

#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "base/EventIds.h"
#include "base/MessageTarget.h"
#include "protocol/VYAudioProtocol.h"
#include "protocol/WorkspaceEvents.h"

namespace vy {

CEventHandlerEffect::~CEventHandlerEffect()
{
    m_subscriptions.clear();
    if (m_app && m_page && m_app->GetControlBinder() == &m_page->Binder())
        m_app->SetControlBinder(nullptr);
}

bool CEventHandlerEffect::Init(CMainDlg& mainDlg)
{
    m_app = &mainDlg.App();
    m_workspace = m_app->GetWorkSpace();
    if (!m_workspace)
        return false;
    m_page = std::make_unique<CEffectUIHandler>(*m_workspace, mainDlg, &mainDlg);
    m_page->Setup();
    m_app->SetControlBinder(&m_page->Binder());
    m_workspace->SetupSendThrottle(&mainDlg);

    if (SNotifyCenter* center = m_app->GetNotifyCenter()) {
        CEffectUIHandler* page = m_page.get();
        m_subscriptions.push_back(
            std::make_unique<CEventSubscription>(*center, events::kParamChanged, [page](const CEventBase& event) {
                if (const auto* changed = dynamic_cast<const EventParamChanged*>(&event))
                    page->OnParamChanged(changed->Params());
            }));
        m_subscriptions.push_back(std::make_unique<CEventSubscription>(
            *center, events::kDeviceChanged, [page](const CEventBase&) { page->OnDeviceChanged(); }));
        m_subscriptions.push_back(
            std::make_unique<CEventSubscription>(*center, events::kOneTouchSoundtrack, [page](const CEventBase& event) {
                if (const auto* touch = dynamic_cast<const EventOneTouchSoundtrack*>(&event))
                    page->OnOneTouchSoundtrack(touch->Value(), touch->EqAffected(), touch->ReverbAffected());
            }));
    }
    m_page->OnDeviceChanged();
    m_workspace->RaiseParamChanged();
    m_page->RefreshPage();
    if (m_app->IsHotkeySwitchOn())
        m_workspace->RegisterEffectHotkeys();
    return true;
}

bool CEventHandlerEffect::OnUiEvent(CUiEvent& event)
{
    return m_page && m_page->OnUiEvent(event);
}

bool CEventHandlerEffect::OnHostMessage(SHostWnd* host, uint32_t msg, uintptr_t wParam, intptr_t, intptr_t& result)
{
    if (!m_page || !m_workspace)
        return false;
    if (msg == WM_TIMER && wParam == kSendThrottleTimerId) {
        m_workspace->OnSendThrottleTimer();
        result = 0;
        return true;
    }
    if (msg == WMU_APP_NOTIFY && wParam == kAppNotifyHeartbeatLost) {
        m_workspace->Disconnect();
        m_page->OnDeviceChanged();
        return false; // the frame may want it too
    }
    if (msg == WMU_APP_NOTIFY && wParam == kAppNotifyDeviceInfoClosed) {
        if (host)
            if (SWindow* cover = host->FindChildByName("main_popup_cover_wnd"))
                cover->SetVisible(false);
        return false;
    }
    if (msg == WM_HOTKEY && m_app->IsHotkeySwitchOn()) {
        const auto g = static_cast<int32_t>(wParam);
        const int32_t total = m_workspace->DeviceEffectCount() + static_cast<int32_t>(m_workspace->MyEffects().size());
        if (g >= 0 && g < total && m_workspace->IsDeviceReady()) {
            m_page->PickEffect(g);
            result = 0;
            return true;
        }
    }
    return false;
}

} // namespace vy
