// px40ctl device ping: take control, agree the link parameters, release,
// and show how long each exchange took.
#include "CmdDevice.h"

#include "device/LinkExchange.h"
#include "device/Packet.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace px40ctl {
namespace device_ping {

// Code byte of the control request; a payload of 1 takes control and 0 releases it.
constexpr uint8_t kControlCode = 0x90;

struct PingArgs {
    SDeviceOptions device;
    // Per-reply wait for the two control requests, limited to 1..60000 by the parser; the link
    // exchange is called without it.
    int timeoutMs = 1000;
};

// Runs one exchange and prints its round-trip time; false when unanswered.
bool Timed(const char* name, const std::function<bool()>& exchange)
{
    // Steady clock, so wall-clock changes during the exchange cannot skew the timing.
    const auto start = std::chrono::steady_clock::now();
    const bool ok = exchange();
    // E.g. an exchange of 1.5 ms prints as 1.500; the time of a failed exchange is discarded.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        PrintError(std::string("the device does not answer: ") + name);
        return false;
    }
    std::printf("%-28s %8.3f ms\n", name, ms);
    return true;
}

bool Control(vy::CDeviceManager& manager, uint8_t take, int timeoutMs)
{
    // Value-initialized, so every byte but the code and payload is zero.
    vy::PacketBuffer request {}, reply {};
    request[vy::kPacketCode] = kControlCode;
    request[vy::kPacketPayload] = take;
    // The 3 is the count that the --timeout-ms help names as attempts.
    return manager.SendAndReceive(request.data(), reply.data(), 3, timeoutMs);
}

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<PingArgs>();
    CLI::App* ping = DeviceCommand(app)->add_subcommand(
        "ping", "Take control of the card (0x90), agree the link parameters (0x0e), release it, with timings");
    AddDeviceOptions(ping, args->device);
    ping->add_option("--timeout-ms", args->timeoutMs, "Wait for each reply (3 attempts)")
        ->check(CLI::Range(1, 60000))
        ->capture_default_str();
    ping->callback([args, &exitCode] {
        // No protocol object: ping drives the device manager directly.
        CDeviceSession session(args->device);
        if (!session.Open()) {
            exitCode = kExitFailed;
            return;
        }
        std::printf("%s\n", session.Path().c_str());
        vy::CDeviceManager& manager = session.Manager();
        // Filled by the link exchange; ping only times that exchange and does not use the result.
        vy::SScrambleParams params;
        // && stops at the first unanswered step, so a failed take or link exchange leaves the
        // release unsent.
        const bool ok = Timed("take control (0x90)", [&] { return Control(manager, 1, args->timeoutMs); })
            && Timed("link parameters (0x0e)", [&] { return vy::ExchangeLinkParameters(manager, params); })
            && Timed("release (0x90)", [&] { return Control(manager, 0, args->timeoutMs); });
        exitCode = ok ? kExitOk : kExitFailed;
    });
}

CCommandRegistrar registrar("device ping", Setup);

} // namespace device_ping
} // namespace px40ctl
