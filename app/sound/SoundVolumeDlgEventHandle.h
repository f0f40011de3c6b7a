#pragma once

#include "ui/toolkit/HostWnd.h"

namespace vy {

class SNotifyCenter;

// The pad volume popup ("LAYOUT:XML_SET_VOLUME"): shows the volume in
// "txt_sound_volume" and on "slider_sound_volume"; moving the slider updates
// the text and posts EventVolumeChange, settled when the slider is let go or
// the popup closes after a change; "btn_close" closes it, and so does
// losing the activation (it is a popup). It deletes itself when closed.
class CSoundVolumeDlgEventHandle : public SHostWnd {
    Q_OBJECT
public:
    static constexpr const char* kLayout = "LAYOUT:XML_SET_VOLUME";

    CSoundVolumeDlgEventHandle(int volume, SNotifyCenter* center, QWidget* owner = nullptr);

    // Builds it and shows it with its bottom centre at `anchor` (screen
    // coordinates). False when the layout is missing.
    bool Popup(const QPoint& anchor);
    // Where the popup's top-left goes for a bottom-centre anchor.
    static QPoint TopLeftFor(const QPoint& anchor, const QSize& size);
    int Volume() const { return m_volume; }

protected:
    bool OnUiEvent(CUiEvent& event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowVolume();
    void Post(bool settled);

    int m_volume;
    bool m_unsettled = false; // moved since the last settled post
    SNotifyCenter* m_center;
};

} // namespace vy
