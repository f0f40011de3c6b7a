#include "app/shell/AccessibleNames.h"

#include "ui/toolkit/Window.h"

namespace vy {

void AssignAccessibleNames(SWindow* root)
{
    if (!root)
        return;
    for (SWindow* child : root->findChildren<SWindow*>()) {
        if (child->GetName().empty() || !child->accessibleName().isEmpty())
            continue;
        std::string name = child->GetToolTipText();
        if (name.empty())
            name = child->GetWindowText();
        if (name.empty())
            name = child->GetName();
        child->setAccessibleName(QString::fromStdString(name));
    }
}

} // namespace vy
