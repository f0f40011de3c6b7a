/*
 * Names, in struct order, the required links still null for a use: the settings file and rules
 * always, and for kStart also the loop, notification center and device manager. Optional links are
 * never checked.
 */
#include "protocol/ProtocolLinks.h"

namespace vy {

std::vector<std::string> MissingLinks(const SProtocolLinks& links, ELinkUse use)
{
    std::vector<std::string> missing;
    auto need = [&missing](const void* link, const char* name) {
        if (!link)
            missing.emplace_back(name);
    };
    need(links.settings, "settings file");
    need(links.rules, "rule set");
    if (use == ELinkUse::kStart) {
        need(links.loop, "UI loop");
        need(links.notifyCenter, "notification center");
        need(links.deviceManager, "device manager");
    }
    return missing;
}

} // namespace vy
