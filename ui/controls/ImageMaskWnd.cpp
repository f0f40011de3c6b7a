/*
 * Draws an image cut by a mask. The "skin" and "mask" attributes load two images through the app.
 * Each paint scales both images to the widget's size and keeps the image only where the mask is
 * opaque.
 */
#include "ui/controls/ImageMaskWnd.h"

#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/UiApp.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace vy {

SImageMaskWnd::SImageMaskWnd(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
}

bool SImageMaskWnd::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "skin" || name == "mask") {
        // The image is kept as given and cut when drawn, so "skin" may come
        // before or after "mask".
        QImage image = CUiApp::Instance().LoadImage(value);
        // A failed load rejects the attribute and keeps the image loaded earlier.
        if (image.isNull())
            return false;
        (name == "skin" ? m_image : m_mask) = image;
        update();
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

QImage SImageMaskWnd::Composed() const
{
    // With no image, or a zero-size widget, the result is null, and DrawBackground then paints
    // only the background colour.
    if (m_image.isNull() || size().isEmpty())
        return {};
    QImage out(size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(out.rect(), m_image);
    if (!m_mask.isNull()) {
        // DestinationIn keeps the image scaled by the mask's alpha and ignores the mask's colours.
        // With no mask the image is drawn whole.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(out.rect(), m_mask);
    }
    p.end();
    return out;
}

void SImageMaskWnd::DrawBackground(QPainter& painter)
{
    if (m_colorBkgnd.isValid())
        painter.fillRect(rect(), m_colorBkgnd);
    QImage composed = Composed();
    if (!composed.isNull())
        painter.drawImage(0, 0, composed);
}

} // namespace vy
