#pragma once

#include "ui/toolkit/Skin.h"

#include <QImage>

#include <vector>

namespace vy {

// An animated skin ("gif"): the frames of an animated image and each frame's
// delay in hundredths of a second.
class SSkinGif : public ISkin {
public:
    const char* GetObjectClass() const override { return "gif"; }
    bool SetAttribute(const std::string& name, const std::string& value) override;
    void Draw(QPainter& painter, const QRect& rect, int state, qreal alpha = 1.0) const override;
    int States() const override { return static_cast<int>(m_frames.size()); }
    QSize Size() const override;

    bool LoadFromData(const std::string& bytes);
    void AddFrame(QImage frame, int delayHundredths);
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int FrameDelay(int index) const;
    int CurrentFrame() const { return m_current; }
    void SetCurrentFrame(int index);

private:
    std::vector<QImage> m_frames;
    std::vector<int> m_delays;
    int m_current = 0;
};

} // namespace vy
