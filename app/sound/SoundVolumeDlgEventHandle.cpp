/*
 * Runs the pad volume popup. Popup builds the window, and the volume is kept in step between the
 * slider and the text. Every slider move posts an unsettled change to the notify center. A button
 * release, or the popup hiding after a change, posts a settled one. Hiding also destroys the
 * window, which deletes itself.
 */
#include "app/sound/SoundVolumeDlgEventHandle.h"

#include "app/sound/SendDataEvents.h"
#include "ui/toolkit/SliderBar.h"

#include <QHideEvent>

#include <algorithm>

namespace vy {

CSoundVolumeDlgEventHandle::CSoundVolumeDlgEventHandle(int volume, SNotifyCenter* center, QWidget* owner)
    : SHostWnd(kLayout, owner)
    , m_volume(std::clamp(volume, 0, 100))
    , m_center(center ? center : SNotifyCenter::Current())
{
    SetAutoDelete(true);
}

QPoint CSoundVolumeDlgEventHandle::TopLeftFor(const QPoint& anchor, const QSize& size)
{
    // Centres the popup on the anchor's x and puts its bottom edge at the anchor: anchor (500,
    // 400) with size 200x80 gives (400, 320).
    return { anchor.x() - size.width() / 2, anchor.y() - size.height() };
}

bool CSoundVolumeDlgEventHandle::Popup(const QPoint& anchor)
{
    if (!IsCreated() && !Create())
        return false;
    // Qt::Popup makes the window hide when it loses the activation, and hideEvent turns that into
    // closing.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    if (auto* slider = FindChildByName2<SSliderBar>("slider_sound_volume")) {
        slider->SetRange(0, 100);
        slider->SetValue(m_volume);
    }
    ShowVolume();
    move(TopLeftFor(anchor, size()));
    show();
    raise();
    activateWindow();
    return true;
}

void CSoundVolumeDlgEventHandle::ShowVolume()
{
    if (SWindow* text = FindChildByName("txt_sound_volume"))
        text->SetWindowText(std::to_string(m_volume));
}

bool CSoundVolumeDlgEventHandle::OnUiEvent(CUiEvent& event)
{
    if (event.Id() == EventSliderPos::kId && event.NameFrom() == "slider_sound_volume") {
        m_volume = std::clamp(static_cast<const EventSliderPos&>(event).nPos, 0, 100);
        ShowVolume();
        Post(false);
        return true;
    }
    if (event.Id() == EventLButtonUp::kId && event.NameFrom() == "slider_sound_volume") {
        if (m_unsettled)
            Post(true);
        // Returning false leaves the release marked as not handled here.
        return false;
    }
    if (event.Id() == EventCmd::kId && event.NameFrom() == "btn_close") {
        DestroyWindow();
        return true;
    }
    return SHostWnd::OnUiEvent(event);
}

void CSoundVolumeDlgEventHandle::Post(bool settled)
{
    m_unsettled = !settled;
    if (m_center)
        m_center->Post(std::make_shared<EventVolumeChange>(m_volume, settled));
}

void CSoundVolumeDlgEventHandle::hideEvent(QHideEvent* event)
{
    // A change made without a button release (wheel, keys) is kept now.
    if (m_unsettled)
        Post(true);
    SHostWnd::hideEvent(event);
    // A popup hides when it loses the activation: it is done then.
    if (!IsDestroyed())
        DestroyWindow();
}

} // namespace vy
