/*
 * Collects the vyvumeter children once layout loading finishes and sets each meter still alive to
 * 0 when the group is destroyed.
 */
#include "ui/controls/VyVuGroup.h"

#include "ui/controls/VyVumeter.h"

#include "ui/controls/SliderMath.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"

#include <QPainter>
#include <QPointer>

namespace vy {

VyVuGroup::VyVuGroup(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
}

VyVuGroup::~VyVuGroup()
{
    // QPointer entries for meters already destroyed read null and are skipped.
    for (const QPointer<VyVumeter>& meter : m_meters)
        if (meter)
            meter->SetValue(0);
}

void VyVuGroup::OnInitFinished(const pugi::xml_node& node)
{
    SWindow::OnInitFinished(node);
    for (SWindow* child : ChildWindows())
        if (child->IsClass("vyvumeter"))
            m_meters.push_back(qobject_cast<VyVumeter*>(child));
    // One level per collected meter, all starting at 0.
    m_levels.assign(m_meters.size(), 0);
}

} // namespace vy
