/*
 * Gives each child window that has a layout name or an accessibleName attribute, but no accessible
 * name yet, the name ReadableName builds from it.
 */
#include "app/shell/AccessibleNames.h"

#include "ui/controls/AccessibleControls.h"
#include "ui/toolkit/Window.h"

namespace vy {

void AssignAccessibleNames(SWindow* root)
{
    if (!root)
        return;
    for (SWindow* child : root->findChildren<SWindow*>()) {
        if (!child->accessibleName().isEmpty())
            continue;
        if (child->GetName().empty() && child->GetAttribute("accessibleName").empty())
            continue;
        child->setAccessibleName(ReadableName(*child));
    }
}

} // namespace vy
