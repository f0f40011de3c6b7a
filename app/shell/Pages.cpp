/*
 * Builds the main window's page handlers; their order in the vector is the order in which each
 * event reaches them.
 */
#include "app/shell/Pages.h"

#include "app/effect/EventHandlerEffect.h"
#include "app/record/EventHandlerRecord.h"
#include "app/sound/EventHandlerSound.h"

namespace vy {

std::vector<std::unique_ptr<IPageHandler>> CreatePageHandlers()
{
    std::vector<std::unique_ptr<IPageHandler>> pages;
    // Effects first, so it sees events before sound pads and recording.
    pages.push_back(std::make_unique<CEventHandlerEffect>());
    pages.push_back(std::make_unique<CEventHandlerSound>());
    pages.push_back(std::make_unique<CEventHandlerRecord>());
    return pages;
}

} // namespace vy
