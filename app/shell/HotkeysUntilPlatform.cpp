// Stand-in until the platform library has its global hotkey backends: every
// registration is refused (the program's path for a key it cannot have).
#include "base/Log.h"
#include "platform/GlobalHotkeys.h"

namespace vy {
namespace {

class CRefusingHotkeys : public IGlobalHotkeys {
public:
    bool RegisterHotkey(int id, uint32_t hotkey) override
    {
        VY_LOG("global hotkey %d (0x%08x) refused: no hotkey backend", id, hotkey);
        return false;
    }
    void UnregisterHotkey(int) override { }
    void SetTarget(IMessageTarget*) override { }
    std::string BackendName() const override { return "none"; }
    void UnregisterAll() override { }
};

} // namespace

std::unique_ptr<IGlobalHotkeys> CreateGlobalHotkeys()
{
    return std::make_unique<CRefusingHotkeys>();
}

} // namespace vy
