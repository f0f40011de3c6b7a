// One process of the single-instance tests: prints "first" and serves show
// requests (printing "notify <wParam>" for each) until killed, or prints
// "second" and exits 0. Argument: the folder of the socket, or "-" for the
// program's own choice.
#include "base/MessageTarget.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

namespace {

class PrintingTarget : public vy::IMessageTarget {
public:
    bool PostMessage(uint32_t msg, uintptr_t wParam, intptr_t) override
    {
        if (msg == vy::WMU_APP_NOTIFY)
            std::printf("notify %lu\n", static_cast<unsigned long>(wParam));
        else
            std::printf("message %u\n", msg);
        std::fflush(stdout);
        return true;
    }
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        return PostMessage(msg, wParam, lParam);
    }
    bool SetTimer(uint32_t, uint32_t) override { return false; }
    bool KillTimer(uint32_t) override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const std::string folder = argv[1] == std::string("-") ? vy::CSingleInstance::DefaultFolder() : argv[1];
    vy::CSingleInstance instance("{1F6B3D82-C4A9-4E57-9D20-6E8B15A4C3F7}", folder);
    if (!instance.Acquire()) {
        std::printf("second\n");
        return 0;
    }
    PrintingTarget target;
    instance.SetTarget(&target);
    std::printf("first\n");
    std::fflush(stdout);
    return app.exec();
}
