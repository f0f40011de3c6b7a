/*
 * Builds the application icon from three sizes of the logo in the Qt resources, so Qt can pick the
 * closest size.
 */
#include "app/shell/AppIcon.h"

namespace vy {

QIcon AppIcon()
{
    QIcon icon(QStringLiteral(":/res/ICON/ICON_LOGO.png"));
    icon.addFile(QStringLiteral(":/res/ICON/ICON_LOGO_32.png"));
    icon.addFile(QStringLiteral(":/res/ICON/ICON_LOGO_64.png"));
    return icon;
}

} // namespace vy
