#include "app/shell/Pages.h"

namespace vy {

std::vector<std::unique_ptr<IPageHandler>> CreatePageHandlers()
{
    std::vector<std::unique_ptr<IPageHandler>> pages;
    return pages;
}

} // namespace vy
