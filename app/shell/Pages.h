#pragma once

#include "app/shell/PageHandler.h"

#include <memory>
#include <vector>

namespace vy {

// The pages of the main window in the order they see events: effects,
// sound pads, recording. Each page adds itself here.
std::vector<std::unique_ptr<IPageHandler>> CreatePageHandlers();

} // namespace vy
