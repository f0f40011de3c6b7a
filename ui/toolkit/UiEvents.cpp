/*
 * Builds control events and re-addresses them; each sender change copies that control's id and
 * name into the event, or 0 and empty without one.
 */
#include "ui/toolkit/UiEvents.h"

#include "ui/toolkit/Window.h"

namespace vy {

CUiEvent::CUiEvent(uint32_t id, std::string name, SWindow* sender)
    : CEventBase(id, std::move(name))
    , m_sender(nullptr)
    , m_idFrom(0)
{
    SetSender(sender);
}

void CUiEvent::SetSender(SWindow* sender)
{
    m_sender = sender;
    m_idFrom = sender ? sender->GetID() : 0;
    m_nameFrom = sender ? sender->GetName() : std::string();
}

} // namespace vy
