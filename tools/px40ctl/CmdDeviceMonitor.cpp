// px40ctl device monitor: connect as the program does (take control, link
// exchange, heartbeat) and print the card's reports as they arrive.
#include "CmdDevice.h"
#include "DefinitionSource.h"
#include "JsonOutput.h"

#include "base/MessageTarget.h"
#include "base/NotifyCenter.h"
#include "base/QueuedUiLoop.h"
#include "protocol/DeviceEvents.h"
#include "protocol/ParamItems.h"
#include "protocol/VYAudioProtocol.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <thread>

namespace px40ctl {
namespace device_monitor {

// Options of the monitor command, filled by the command-line parser through Setup and read once by
// Monitor.
struct MonitorArgs {
    SDeviceOptions device;
    DefinitionSource source;
    bool json = false;
};

// Receives the heartbeat's loss notice and ends the loop.
class CMonitorWindow : public vy::CMessageTarget {
public:
    explicit CMonitorWindow(vy::CRunLoop& loop)
        : CMessageTarget(loop)
        , m_loop(loop)
    {
    }
    // Set only when the heartbeat-lost notice arrives; Monitor reads it after the loop returns to
    // choose between reporting the loss and releasing the card.
    bool lost = false;

protected:
    // Only the application notification that carries the heartbeat-lost code acts; every other
    // message is ignored and answered with 0.
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t) override
    {
        if (msg == vy::WMU_APP_NOTIFY && wParam == vy::kAppNotifyHeartbeatLost) {
            lost = true;
            // Quitting makes loop.Run in Monitor return, which then stops the heartbeat and fails
            // without trying the release.
            m_loop.Quit();
        }
        return 0;
    }

private:
    vy::CRunLoop& m_loop;
};

// With --json each report is a line {"event": "param"|"levels"|"custom_effects_changed", ...}.
void PrintReport(const vy::CVYAudioProtocol& protocol, const vy::PacketBuffer& packet, int length, bool json)
{
    // Dispatches on the packet's code byte; a packet with any other code prints nothing but still
    // reaches the flush below.
    if (packet[vy::kPacketCode] == vy::cmd::kCustomEffectsChanged) {
        if (json) {
            Json::Value line(Json::objectValue);
            line["event"] = "custom_effects_changed";
            PrintJson(line);
        } else {
            std::printf("custom effects changed on the card\n");
        }
    } else if (packet[vy::kPacketCode] == vy::cmd::kParamReport) {
        const std::vector<vy::ParamDef>& defs = protocol.Definitions().ParamDefs();
        for (const vy::SParamItem& item : vy::ReadItemList(packet.data(), length, vy::EItemEncoding::kParamReport)) {
            // A number outside the loaded table prints without a name instead of indexing past it;
            // with no definitions loaded, every number takes this path.
            const bool known = item.number >= 0 && item.number < static_cast<int32_t>(defs.size());
            const std::string name = known ? defs[static_cast<size_t>(item.number)].name : std::string();
            if (!json) {
                std::printf("param %d %s = %d\n", item.number, known ? name.c_str() : "(not defined)", item.value);
                continue;
            }
            Json::Value line(Json::objectValue);
            line["event"] = "param";
            line["number"] = item.number;
            line["name"] = known ? Json::Value(name) : Json::Value(); // null: not defined
            line["value"] = item.value;
            PrintJson(line);
        }
    }
    std::fflush(stdout);
}

void PrintLevels(const vy::PacketBuffer& packet, int length, bool json)
{
    // Walks back over zero bytes but never below kPacketPayload; e.g. with length 64 and only the
    // first two meter bytes nonzero, last stops at kPacketPayload + 2 and two levels print.
    int last = length - 1; // the levels end before the check byte; trailing zeros are unused meters
    while (last > vy::kPacketPayload && packet[static_cast<size_t>(last - 1)] == 0)
        --last;
    Json::Value levels(Json::arrayValue);
    std::string text = "levels";
    // The max keeps at least one level, so an all-zero report still prints the first meter.
    for (int i = vy::kPacketPayload; i < std::max(last, vy::kPacketPayload + 1); ++i) {
        levels.append(packet[static_cast<size_t>(i)]);
        text += " " + std::to_string(packet[static_cast<size_t>(i)]);
    }
    if (json) {
        Json::Value line(Json::objectValue);
        line["event"] = "levels";
        line["levels"] = levels;
        PrintJson(line);
        return;
    }
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Blocks the interrupt signals, loads the definitions if it can, opens the session, takes control,
// starts the heartbeat and prints reports until an interrupt or a heartbeat loss ends the loop;
// kExitFailed comes from a failed open, refused control, lost heartbeat or unconfirmed release.
int Monitor(const MonitorArgs& args)
{
    // Interrupts are taken by a thread of their own, never by the link's threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This must come before the loop, the session and the waiter exist, because threads created
    // afterwards inherit the mask; the signals then stay pending for the waiter's sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vy::CRunLoop loop;
    loop.AdoptCurrentThread();
    vy::SNotifyCenter center(loop);
    vy::CVYAudioProtocol protocol;
    OpenedDefinitions opened;
    std::string error;
    vy::EffectRecord current;
    // Missing definitions are not fatal; when opening succeeded but the load failed, error is
    // empty and the warning says the documents hold none.
    if (!OpenDefinitions(args.source, opened, error)
        || !protocol.Definitions().LoadParamDefs(*opened.resources, current))
        std::fprintf(stderr, "px40ctl: no parameter definitions (%s): parameters are shown by number only\n",
            error.empty() ? "none in the documents" : error.c_str());

    CDeviceSession session(args.device, &protocol);
    // Only the commands and the heartbeat run: no workspace, so no settings
    // file or rules.
    vy::SProtocolLinks links;
    links.notifyCenter = &center;
    links.deviceManager = &session.Manager();
    // center is the same notify center that the report and level subscriptions below listen on.
    protocol.SetLinks(links);
    if (!session.Open())
        return kExitFailed;
    // On refusal Monitor returns before the heartbeat starts, so no release is sent.
    if (!protocol.Handshake(vy::cmd::kTakeControl)) {
        PrintError("the device does not accept the connection (0x90, 0x0e)");
        return kExitFailed;
    }
    CMonitorWindow window(loop);
    // The window is set before the heartbeat starts and cleared after the loop ends, while window
    // is still in scope.
    protocol.SetMainWindow(&window);
    protocol.Heartbeat().Start();
    std::fprintf(stderr, "px40ctl: monitoring %s (Ctrl+C ends)\n", session.Path().c_str());

    // Passed to both printers; PrintLevels uses it to find the check byte at the packet's end.
    const int length = protocol.GetPacketLength();
    // Both subscriptions stay in force until Monitor returns.
    vy::CEventSubscription reports(center, vy::events::kRecvData, [&](const vy::CEventBase& event) {
        PrintReport(protocol, static_cast<const vy::CPacketEvent&>(event).Packet(), length, args.json);
    });
    vy::CEventSubscription levels(center, vy::events::kVolumeRecvData, [&](const vy::CEventBase& event) {
        PrintLevels(static_cast<const vy::CPacketEvent&>(event).Packet(), length, args.json);
    });

    // Lets the waiter tell a user's interrupt from the wake-up signal sent after the loop has
    // already ended.
    std::atomic<bool> finishing { false };
    std::thread waiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        // The wake-up SIGTERM sent after loop.Run returns finds finishing set and does not quit
        // the loop again.
        if (!finishing)
            loop.Quit(); // interrupted
    });
    loop.Run();
    finishing = true;
    // SIGTERM is in the blocked set, so it stays pending for the waiter's sigwait instead of
    // ending the process.
    pthread_kill(waiter.native_handle(), SIGTERM); // wakes the waiter if it still waits
    waiter.join();

    // The window is detached before the heartbeat stops; lost is read only after both.
    protocol.SetMainWindow(nullptr);
    protocol.Heartbeat().Stop();
    // A lost heartbeat skips the release, since the card no longer answers.
    if (window.lost) {
        PrintError("heartbeat lost: the card stopped answering");
        return kExitFailed;
    }
    if (!protocol.Handshake(vy::cmd::kRelease)) {
        PrintError("the card did not confirm the release (0x90, 0x0e)");
        return kExitFailed;
    }
    return kExitOk;
}

void Setup(CLI::App& app, int& exitCode)
{
    // Shared so the options outlive Setup; the parser writes into them and the callback reads them
    // after parsing.
    auto args = std::make_shared<MonitorArgs>();
    CLI::App* monitor = DeviceCommand(app)->add_subcommand(
        "monitor", "Connect with a heartbeat and print the card's parameter and level reports until interrupted");
    AddDeviceOptions(monitor, args->device);
    AddDefinitionOptions(monitor, args->source);
    AddJsonFlag(monitor, args->json, true);
    // exitCode is captured by reference, so the caller's variable must outlive the parse that runs
    // this callback.
    monitor->callback([args, &exitCode] { exitCode = Monitor(*args); });
}

// Registration happens during static initialization.
CCommandRegistrar registrar("device monitor", Setup);

} // namespace device_monitor
} // namespace px40ctl
