/*
 * Wires the effect page into the main window. Init creates the page, hands it the hotkey checks,
 * gives the app its control binder, subscribes to notify-center events and starts the cloud
 * fetches. Each of the three cloud jobs is owned by a unique_ptr. A finish event is matched to its
 * job by thread pointer, and its result is kept before the job is stopped and released, so a
 * non-null pointer means a fetch is running. Timers, menu commands and app notices arrive as host
 * messages, while hotkeys are caught in PreTranslateMessage.
 */
#include "app/effect/EventHandlerEffect.h"

#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "base/EventIds.h"
#include "base/Log.h"
#include "base/MessageTarget.h"
#include "cloud/CloudEffectFileListDownloader.h"
#include "cloud/CloudEvents.h"
#include "cloud/EffectCategoryListDownloader.h"
#include "cloud/EffectParamListDownloader.h"
#include "protocol/VYAudioProtocol.h"
#include "protocol/WorkspaceEvents.h"
#include "store/SoundPadStore.h"

namespace vy {
namespace {

// Stops and releases a finished (or abandoned) cloud job.
template <class T> void StopJob(std::unique_ptr<T>& job)
{
    // A null job does nothing, so teardown can call this on every job pointer; a stop that times
    // out is logged and the job is released anyway.
    if (!job)
        return;
    if (!job->Stop(T::kStopTimeoutMs))
        VY_LOG("effect page: a cloud job did not stop in %d ms", T::kStopTimeoutMs);
    job.reset();
}

// Keeps the list a finished job of ours fetched (what it had is kept when the
// fetch failed) and releases the job; events of other jobs are ignored.
template <class TEvent, class TJob, class TList>
void TakeFetchedList(const CEventBase& event, std::unique_ptr<TJob>& job, TList& into)
{
    // An event of another type, an event that arrives with no job running, or one from another
    // thread object returns before anything changes.
    const auto* finish = dynamic_cast<const TEvent*>(&event);
    if (!finish || !job || finish->Thread() != job.get())
        return;
    if (finish->Success() != 0 && finish->List())
        into = *finish->List();
    StopJob(job);
}

} // namespace

CEventHandlerEffect::CEventHandlerEffect() = default;

CEventHandlerEffect::~CEventHandlerEffect()
{
    // The filter and the subscriptions are removed before the jobs are stopped; the app's binder
    // is cleared only if it is still this page's binder.
    m_filter.Remove();
    m_subscriptions.clear();
    StopJob(m_cloudList);
    StopJob(m_paramList);
    StopJob(m_categoryList);
    if (m_app && m_page && m_app->GetControlBinder() == &m_page->Binder())
        m_app->SetControlBinder(nullptr);
}

bool CEventHandlerEffect::Init(CMainDlg& mainDlg)
{
    m_app = &mainDlg.App();
    m_main = &mainDlg;
    m_workspace = m_app->GetWorkSpace();
    // Without a workspace, Init fails before anything is created, and the destructor then finds
    // m_page null.
    if (!m_workspace)
        return false;
    m_page = std::make_unique<CEffectUIHandler>(*m_workspace, mainDlg, &mainDlg);
    CCommonApp* app = m_app;
    // Both lambdas capture the app pointer and need it to stay valid. The second one treats a key
    // as used when the sound pad store holds it, or when the one-touch hotkey is set and equals
    // it.
    m_page->SetHotkeyChecks([app] { return app->IsHotkeySwitchOn(); },
        [app](uint32_t hotkey) {
            return app->GetSoundPadStore().IsPadHotkeyUsed(hotkey)
                || (app->IsOneTouchHotkeySet() && app->OneTouchHotkey() == hotkey);
        });
    m_page->Setup();
    m_app->SetControlBinder(&m_page->Binder());
    m_workspace->SetupSendThrottle(&mainDlg);

    if (SNotifyCenter* center = m_app->GetNotifyCenter())
        Subscribe(*center);
    // After subscribing, the page is brought up to date: device state first, then a parameter
    // change raised by the workspace, then a full refresh.
    m_page->OnDeviceChanged();
    m_workspace->RaiseParamChanged();
    m_page->RefreshPage();
    StartCloudList();
    StartCloudDetails();
    if (m_app->IsHotkeySwitchOn())
        m_workspace->RegisterEffectHotkeys();
    // The message filter goes in last, after the effect hotkeys were registered if the switch is
    // on.
    m_filter.Add();
    return true;
}

void CEventHandlerEffect::Subscribe(SNotifyCenter& center)
{
    CEffectUIHandler* page = m_page.get();
    // add wraps each handler in a CEventSubscription that m_subscriptions owns, and the destructor
    // clears that vector.
    auto add = [&](uint32_t id, std::function<void(const CEventBase&)> handler) {
        m_subscriptions.push_back(std::make_unique<CEventSubscription>(center, id, std::move(handler)));
    };
    // Each handler casts to the concrete event type and ignores an event of any other type.
    add(events::kParamChanged, [page](const CEventBase& event) {
        if (const auto* changed = dynamic_cast<const EventParamChanged*>(&event))
            page->OnParamChanged(changed->Params());
    });
    add(events::kDeviceChanged, [page](const CEventBase&) { page->OnDeviceChanged(); });
    add(events::kOneTouchSoundtrack, [page](const CEventBase& event) {
        if (const auto* touch = dynamic_cast<const EventOneTouchSoundtrack*>(&event))
            page->OnOneTouchSoundtrack(touch->Value(), touch->EqAffected(), touch->ReverbAffected());
    });
    add(events::kThreadCloudEffectFinish, [this](const CEventBase& event) { OnCloudListFinish(event); });
    add(events::kThreadCloudEffectParamGroupFinish,
        [this](const CEventBase& event) { OnCloudParamGroupFinish(event); });
    add(events::kThreadCloudEffectCategoryFinish, [this](const CEventBase& event) { OnCloudCategoryFinish(event); });
    // Common thread finish events are shared; only kTypeDetail ones reach the page, which then
    // checks that the job is its own.
    add(events::kCommonThreadFinish, [page](const CEventBase& event) {
        const auto* finish = dynamic_cast<const EventCommonThreadFinishEvent*>(&event);
        if (finish && finish->Type() == EventCommonThreadFinishEvent::kTypeDetail)
            page->OnCloudEffectFileFinish(*finish);
    });
    add(events::kAnotherDevice, [this](const CEventBase&) { OnAnotherDevice(); });
}

void CEventHandlerEffect::ShowControl(const char* name, bool visible)
{
    if (m_main)
        if (SWindow* control = m_main->FindChildByName(name))
            control->SetVisible(visible);
}

// A running fetch is never restarted. The retry timer is killed and the retry area hidden while
// the fetch animation shows; if Start fails, the job is dropped and the retry timer starts.
void CEventHandlerEffect::StartCloudList()
{
    if (m_cloudList)
        return;
    m_main->KillTimer(kCloudRetryTimerId);
    ShowControl("wnd_cloud_eff_refresh", false);
    ShowControl("ani_fetch_cloud_eff", true);
    m_cloudList = std::make_unique<CCloudEffectFileListDownloader>();
    if (!m_cloudList->Start()) {
        VY_LOG("effect page: the cloud effect list job could not start");
        m_cloudList.reset();
        m_main->SetTimer(kCloudRetryTimerId, kCloudRetryDelayMs);
    }
}

void CEventHandlerEffect::StartCloudDetails()
{
    // Each detail job starts only when none is running; a failed start just leaves the pointer
    // null, with no retry.
    if (!m_paramList) {
        m_paramList = std::make_unique<CEffectParamListDownloader>();
        if (!m_paramList->Start())
            m_paramList.reset();
    }
    if (!m_categoryList) {
        m_categoryList = std::make_unique<CEffectCategoryListDownloader>();
        if (!m_categoryList->Start())
            m_categoryList.reset();
    }
}

void CEventHandlerEffect::OnCloudListFinish(const CEventBase& event)
{
    const auto* finish = dynamic_cast<const EventThreadCloudEffectFinishEvent*>(&event);
    if (!finish || !m_cloudList || finish->Thread() != m_cloudList.get())
        return;
    // Only success hides the animation. On failure the retry timer starts, and its tick in
    // OnHostMessage swaps the animation for the retry area. The job is released in both cases.
    if (finish->Success() != 0 && finish->List()) {
        ShowControl("ani_fetch_cloud_eff", false);
        m_page->SetCloudCatalogue(*finish->List());
    } else {
        VY_LOG("effect page: the cloud effect list failed: %s", finish->FailureText().c_str());
        m_main->SetTimer(kCloudRetryTimerId, kCloudRetryDelayMs);
    }
    StopJob(m_cloudList);
}

void CEventHandlerEffect::OnCloudParamGroupFinish(const CEventBase& event)
{
    TakeFetchedList<EventThreadCloudEffectParamGroupFinishEvent>(event, m_paramList, m_paramGroups);
}

void CEventHandlerEffect::OnCloudCategoryFinish(const CEventBase& event)
{
    TakeFetchedList<EventThreadCloudEffectCategoryFinishEvent>(event, m_categoryList, m_categories);
}

// Switching to another device restarts the cloud list fetch (which does nothing while one is
// running) and rebuilds the trees before the flat lists are redrawn.
void CEventHandlerEffect::OnAnotherDevice()
{
    StartCloudList();
    m_page->RebuildTrees();
    m_page->RedrawLists();
}

bool CEventHandlerEffect::OnUiEvent(CUiEvent& event)
{
    if (!m_page)
        return false;
    // The retry button is handled here, before the page sees the event.
    if (event.Id() == EventCmd::kId && event.NameFrom() == "btn_cloud_retry") {
        StartCloudList();
        return true;
    }
    return m_page->OnUiEvent(event);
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
    // The retry timer fires once: its first tick kills it and shows the retry area, whose
    // btn_cloud_retry then calls StartCloudList.
    if (msg == WM_TIMER && wParam == kCloudRetryTimerId) {
        m_main->KillTimer(kCloudRetryTimerId);
        ShowControl("ani_fetch_cloud_eff", false);
        ShowControl("wnd_cloud_eff_refresh", true);
        result = 0;
        return true;
    }
    // Every command id from kCopyToDeviceFirst through kDelete goes to the page's menu handler and
    // is consumed.
    if (msg == WM_COMMAND && wParam >= effectcmd::kCopyToDeviceFirst && wParam <= effectcmd::kDelete) {
        m_page->OnMenuCommand(static_cast<int>(wParam));
        result = 0;
        return true;
    }
    // The session is dropped and the page updated, but returning false lets other handlers see the
    // message too.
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
    // The filter is removed on destroy; the destructor calls Remove again later.
    if (msg == WM_DESTROY)
        m_filter.Remove();
    return false;
}

bool CEventHandlerEffect::PreTranslateMessage(SHostWnd*, uint32_t msg, uintptr_t wParam, intptr_t)
{
    // Effect hotkeys act only while the switch is on and the device is ready. This method returns
    // false every time, so the message still goes on to other handlers.
    if (msg != WM_HOTKEY || !m_page || !m_workspace || !m_app->IsHotkeySwitchOn() || !m_workspace->IsDeviceReady())
        return false;
    // Other ids (the one-touch soundtrack, sound pads) are for the frame and the pad page.
    m_page->SelectByHotkey(static_cast<int32_t>(wParam));
    return false;
}

} // namespace vy
