// px40ctl device watch: a line for every device that arrives or leaves.
#include "CmdDevice.h"
#include "JsonOutput.h"

#include "base/QueuedUiLoop.h"
#include "device/hid/DevicePnpMonitor.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <thread>

namespace px40ctl {
namespace device_watch {

// Turns each arrival or removal notice into a line of text or JSON.
class CPrinter : public vy::IDevicePnpNotificationReceiver {
public:
    explicit CPrinter(bool json)
        : m_json(json)
    {
    }
    void OnDevicePnp(int removed, const std::string& path) override
    {
        // Any nonzero removed counts as a removal.
        const char* event = removed ? "removed" : "arrived";
        if (m_json) {
            Json::Value line(Json::objectValue);
            line["event"] = event;
            line["path"] = path;
            PrintJson(line);
            return;
        }
        std::printf("%s %s\n", event, path.c_str());
        // Flushed at once so each line appears as it happens even when stdout is piped.
        std::fflush(stdout);
    }

private:
    bool m_json;
};

void Setup(CLI::App& app, int& exitCode)
{
    CLI::App* watch = DeviceCommand(app)->add_subcommand("watch",
        "Print \"arrived PATH\" or \"removed PATH\" for every card or emulator that comes or goes, until "
        "interrupted");
    // Shared so the flag outlives Setup; the parser sets it before the callback reads it.
    auto json = std::make_shared<bool>(false);
    AddJsonFlag(watch, *json, true);
    watch->callback([json, &exitCode] {
        // The signals end the loop through a thread of their own; every
        // other thread, started after this, leaves them blocked.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGHUP);
        // Unlike monitor, SIGHUP also ends the watch.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);

        vy::CRunLoop loop;
        loop.AdoptCurrentThread();
        CPrinter printer(*json);
        // Declared after printer, so it is destroyed first and never holds a pointer to a
        // destroyed receiver.
        vy::CDevicePnpMonitor monitor(loop);
        monitor.SetReceiver(&printer);
        // On failure the command returns before the waiter thread exists.
        if (!monitor.Start()) {
            PrintError("cannot watch for devices");
            exitCode = kExitFailed;
            return;
        }
        std::fprintf(stderr, "px40ctl: watching hidraw devices and the emulators in %s\n",
            monitor.EmulatorFolderWatched().c_str());
        std::thread waiter([&] {
            int received = 0;
            sigwait(&signals, &received);
            loop.Quit();
        });
        loop.Run();
        waiter.join();
        // The device monitor is stopped only after the loop has ended and the waiter has been
        // joined.
        monitor.Stop();
        exitCode = kExitOk;
    });
}

CCommandRegistrar registrar("device watch", Setup);

} // namespace device_watch
} // namespace px40ctl
