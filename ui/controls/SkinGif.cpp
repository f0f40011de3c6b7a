/*
 * An animated-image skin. The "src" resource is decoded with QImageReader into premultiplied ARGB
 * frames, each with a delay in hundredths of a second. m_current is the frame drawn by default.
 * Draw paints either the requested frame or the current one, stretched into the rectangle at the
 * given opacity.
 */
#include "ui/controls/SkinGif.h"

#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/UiApp.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace vy {

bool SSkinGif::SetAttribute(const std::string& name, const std::string& value)
{
    if (name == "src") {
        std::string bytes;
        // The resource is looked up under the type "IMG", and a failed lookup rejects the
        // attribute.
        if (!CUiApp::Instance().LoadResource(value, bytes, "IMG"))
            return false;
        return LoadFromData(bytes);
    }
    return ISkin::SetAttribute(name, value);
}

bool SSkinGif::LoadFromData(const std::string& bytes)
{
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    // The buffer reads from the local copy, and both live until decoding ends.
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    std::vector<QImage> frames;
    std::vector<int> delays;
    while (reader.canRead()) {
        QImage frame = reader.read();
        // Decoding stops at the first frame that fails to read, keeping the frames read so far.
        if (frame.isNull())
            break;
        frames.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        int ms = reader.nextImageDelay();
        // Milliseconds become hundredths, truncated: 75 ms gives 7. A zero or negative delay is
        // stored as 0, which SGifPlayer plays as 90 ms.
        delays.push_back(ms > 0 ? ms / 10 : 0);
    }
    // If no frame was decoded, the existing frames and the current index stay as they were.
    if (frames.empty())
        return false;
    m_frames = std::move(frames);
    m_delays = std::move(delays);
    m_current = 0;
    return true;
}

void SSkinGif::AddFrame(QImage frame, int delayHundredths)
{
    m_frames.push_back(std::move(frame));
    // Frames and delays are appended together, so their indices stay matched. The current frame is
    // not changed.
    m_delays.push_back(delayHundredths);
}

int SSkinGif::FrameDelay(int index) const
{
    // An out-of-range index gives a delay of 0.
    if (index < 0 || index >= FrameCount())
        return 0;
    return m_delays[static_cast<size_t>(index)];
}

void SSkinGif::SetCurrentFrame(int index)
{
    // An out-of-range index is ignored, so the current frame is always a valid index.
    if (index >= 0 && index < FrameCount())
        m_current = index;
}

QSize SSkinGif::Size() const
{
    return m_frames.empty() ? QSize() : m_frames.front().size();
}

void SSkinGif::Draw(QPainter& painter, const QRect& rect, int state, qreal alpha) const
{
    if (m_frames.empty())
        return;
    // A state within range picks that frame; any other value, such as -1, draws the current frame.
    int index = state >= 0 && state < FrameCount() ? state : m_current;
    painter.save();
    // The opacity is multiplied, not replaced. The save/restore pair returns the painter's state
    // to the caller unchanged.
    painter.setOpacity(painter.opacity() * alpha);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, m_frames[static_cast<size_t>(index)]);
    painter.restore();
}

} // namespace vy
