#include "app/sound/SendProgressText.h"

#include "ui/toolkit/Tr.h"

#include <algorithm>

namespace vy {

std::string SendProgressText(uint64_t sent, uint64_t total, uint64_t elapsedMs)
{
    if (total == 0)
        return {};
    sent = std::min(sent, total);
    std::string text = std::to_string(sent * 100 / total) + "%";
    if (sent == 0 || sent == total || elapsedMs == 0)
        return text;
    // The rest at the average pace so far, rounded up to whole seconds.
    const uint64_t leftMs = elapsedMs * (total - sent) / sent;
    const uint64_t seconds = std::max<uint64_t>(1, (leftMs + 999) / 1000);
    return text + "  " + TrFormat("剩余约 %s 秒", { std::to_string(seconds) });
}

} // namespace vy
