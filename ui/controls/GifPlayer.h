#pragma once

#include "ui/toolkit/Skin.h"
#include "ui/toolkit/Window.h"

#include <QTimer>

#include <vector>

// The classes that used to live here, for code that includes this file.
#include "ui/controls/ImageMaskWnd.h"
#include "ui/controls/SkinGif.h"
#include "ui/controls/SkinVScrollbar.h"

namespace vy {

// Shows an animated skin and steps its frames on a 10 ms tick while shown:
// each frame stays for its delay (90 ms when the delay is 0).
class SGifPlayer : public SWindow {
    Q_OBJECT
    VY_WIDGET_CLASS(SGifPlayer, SWindow, "gifplayer")
public:
    explicit SGifPlayer(QWidget* parent = nullptr);
    SSkinGif* Gif() const { return m_gif.get(); }
    bool IsRunning() const { return m_timer.isActive(); }
    // One 10 ms tick: the countdown falls by 10; at 0 the next frame shows.
    void Tick();
    int Countdown() const { return m_countdown; }

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void DrawBackground(QPainter& painter) override;

private:
    void Restart();
    int FrameTime(int index) const;

    std::shared_ptr<SSkinGif> m_gif;
    QTimer m_timer;
    int m_countdown = 0;
};

} // namespace vy
