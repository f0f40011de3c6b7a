/*
 * Plays an animated SSkinGif inside a widget. A 10 ms QTimer calls Tick, which counts down the
 * time of the current frame and then moves the skin to the next frame, wrapping back to frame 0.
 * The skin comes from the "skin" attribute: either a skin the app already knows by that name, or
 * one built from an image resource. Restart reloads the countdown and runs the timer only while
 * the widget is visible, so showing the widget restarts it and hiding stops it.
 */
#include "ui/controls/GifPlayer.h"

#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/UiApp.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace vy {

SGifPlayer::SGifPlayer(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
    // This interval must match the 10 subtracted in Tick, or frames play at the wrong speed.
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

bool SGifPlayer::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "skin") {
        // The cast gives null both when no skin has this name and when the skin is not an
        // SSkinGif, and both cases fall through to loading the value as an image.
        auto skin = std::dynamic_pointer_cast<SSkinGif>(CUiApp::Instance().GetSkin(value));
        if (!skin) {
            // An animated image by resource name becomes a skin of its own.
            auto made = std::make_shared<SSkinGif>();
            if (!made->SetAttribute("src", value))
                return false;
            skin = made;
        }
        m_gif = skin;
        Restart();
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

int SGifPlayer::FrameTime(int index) const
{
    int delay = m_gif ? m_gif->FrameDelay(index) : 0;
    // Delays are stored in hundredths of a second. A delay of 7 gives 70 ms, and a delay of 0 (or
    // an out-of-range index) gives 90 ms.
    return delay > 0 ? delay * 10 : 90;
}

void SGifPlayer::Restart()
{
    m_timer.stop();
    // With no skin, or only one frame, there is nothing to animate, so the timer stays stopped.
    if (!m_gif || m_gif->FrameCount() <= 1)
        return;
    m_countdown = FrameTime(m_gif->CurrentFrame());
    if (isVisible())
        m_timer.start();
}

void SGifPlayer::Tick()
{
    if (!m_gif || m_gif->FrameCount() <= 1)
        return;
    // With a frame time of 70, seven ticks bring the countdown to 0. With 3 frames, frame 2 is
    // then followed by frame 0.
    m_countdown -= 10;
    if (m_countdown > 0)
        return;
    int next = (m_gif->CurrentFrame() + 1) % m_gif->FrameCount();
    m_gif->SetCurrentFrame(next);
    update();
    m_countdown = FrameTime(next);
}

void SGifPlayer::showEvent(QShowEvent* event)
{
    SWindow::showEvent(event);
    Restart();
}

void SGifPlayer::hideEvent(QHideEvent* event)
{
    SWindow::hideEvent(event);
    m_timer.stop();
}

void SGifPlayer::DrawBackground(QPainter& painter)
{
    if (m_colorBkgnd.isValid())
        painter.fillRect(rect(), m_colorBkgnd);
    if (m_gif)
        m_gif->Draw(painter, rect(), m_gif->CurrentFrame());
}

} // namespace vy
