/*
 * Adds the boolean attributes "hasgripper" and "hasinactive" to the image-frame skin; any other
 * name falls through to SSkinImgFrame, which decides whether it is accepted.
 */
#include "ui/controls/SkinVScrollbar.h"

#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/UiApp.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace vy {

bool SSkinVScrollbar::SetAttribute(const std::string& name, const std::string& value)
{
    if (name == "hasgripper") {
        m_hasGripper = ParseBool(value);
        return true;
    }
    if (name == "hasinactive") {
        m_hasInactive = ParseBool(value);
        return true;
    }
    return SSkinImgFrame::SetAttribute(name, value);
}

} // namespace vy
