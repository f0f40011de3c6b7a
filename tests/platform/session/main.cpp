// The process of the session-end tests: prints "ready", then what reaches its
// window target and on which thread, and "exit <code>" when its event loop
// has ended.
#include "base/MessageTarget.h"
#include "platform/SessionWatcher.h"

#include <QGuiApplication>
#include <QThread>
#include <cstdio>

namespace {

class PrintingTarget : public vy::IMessageTarget {
public:
    bool PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        SendMessage(msg, wParam, lParam);
        return true;
    }
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t) override
    {
        const bool ui = QThread::currentThread() == QCoreApplication::instance()->thread();
        std::printf("message 0x%x %lu %s\n", msg, static_cast<unsigned long>(wParam), ui ? "ui" : "other");
        std::fflush(stdout);
        return 1;
    }
    bool SetTimer(uint32_t, uint32_t) override { return false; }
    bool KillTimer(uint32_t) override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    PrintingTarget target;
    vy::CSessionWatcher watcher;
    // A bus address that does not exist: the power part stays idle.
    if (!watcher.Start(&target, "unix:path=/nonexistent/bus"))
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    const int code = app.exec();
    std::printf("exit %d\n", code);
    return code;
}
