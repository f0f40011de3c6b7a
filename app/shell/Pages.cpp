#include "app/shell/Pages.h"

#include "app/effect/EventHandlerEffect.h"

namespace vy {

std::vector<std::unique_ptr<IPageHandler>> CreatePageHandlers()
{
    std::vector<std::unique_ptr<IPageHandler>> pages;
    pages.push_back(std::make_unique<CEventHandlerEffect>());
    return pages;
}

} // namespace vy
