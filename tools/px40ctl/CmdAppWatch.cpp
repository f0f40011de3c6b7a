// px40ctl app watch: one line per signal of the running program until
// interrupted (or until the program leaves the bus).
#include "AppBus.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace px40ctl {
namespace app_watch {

// Written only by OnInterrupt. It is volatile sig_atomic_t so that the main loop reliably sees a
// write made inside the signal handler.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
}

// The names of each signal's arguments, for the JSON lines.
struct SSignal {
    const char* member;
    // Up to two argument names per signal, where nullptr ends the list early.
    const char* arguments[2];
};

// Only these members are printed, and OnSignal ignores any other signal from the program.
constexpr SSignal kSignals[] = {
    { "ParameterChanged", { "name", "value" } },
    { "EffectChanged", { "name", nullptr } },
    { "DeviceChanged", { "connected", nullptr } },
    { "RecordingStateChanged", { "state", nullptr } },
    { "PadStarted", { "name", nullptr } },
    { "PadStopped", { "name", nullptr } },
};

// State shared with both match callbacks through `userdata`. It lives on the stack of the watch
// body while the loop runs.
struct SWatch {
    bool json = false;
    bool programLeft = false;
};

// Finds the table row for the signal's member and then reads its arguments in order. For each one
// it peeks at the type first, and it stops at the first argument that is missing or is not a
// string, double or boolean.
int OnSignal(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    const auto& watch = *static_cast<SWatch*>(userdata);
    const char* member = sd_bus_message_get_member(message);
    const SSignal* known = nullptr;
    for (const SSignal& s : kSignals)
        if (member && std::strcmp(s.member, member) == 0)
            known = &s;
    if (!known)
        return 0;
    Json::Value line(Json::objectValue);
    line["signal"] = member;
    std::string text = member;
    // For example, ParameterChanged("Gain", 2.5) prints "ParameterChanged Gain 2.5" in text, or
    // {"signal":"ParameterChanged","name":"Gain","value":2.5} in JSON.
    for (const char* argument : known->arguments) {
        if (!argument)
            break;
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(message, &type, &contents) <= 0)
            break;
        if (type == 's') {
            const char* value = "";
            sd_bus_message_read_basic(message, 's', &value);
            line[argument] = value;
            text += std::string(" ") + value;
        } else if (type == 'd') {
            double value = 0;
            sd_bus_message_read_basic(message, 'd', &value);
            line[argument] = value;
            text += " " + NumberText(value);
        } else if (type == 'b') {
            // A bus boolean is read into an int, as in the status command.
            int value = 0;
            sd_bus_message_read_basic(message, 'b', &value);
            line[argument] = value != 0;
            text += value ? " true" : " false";
        } else {
            break;
        }
    }
    if (watch.json) {
        PrintJson(line);
    } else {
        std::printf("%s\n", text.c_str());
        // Flushing after each line lets a program reading through a pipe see each signal as it
        // arrives.
        std::fflush(stdout);
    }
    return 0;
}

// NameOwnerChanged carries the name, the old owner and the new owner. An empty new owner means the
// service name has lost its owner, so the program has left and the wait loop ends.
int OnOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) > 0 && newOwner && !*newOwner)
        static_cast<SWatch*>(userdata)->programLeft = true;
    return 0;
}

void Setup(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<SAppOptions>();
    CLI::App* watch = AppCommand(app)->add_subcommand("watch",
        "Print the program's signals, one line each (one JSON document a line with --json), until interrupted: "
        "ParameterChanged NAME VALUE, EffectChanged NAME, DeviceChanged true|false, RecordingStateChanged STATE, "
        "PadStarted NAME, PadStopped NAME");
    AddAppOptions(watch, *options, true);
    watch->callback([options, &exitCode] {
        bool left = false;
        exitCode = RunOnApp([&](CAppBus& bus) {
            SWatch state { options->json, false };
            // The match rule admits only signals from the program's service name, object path and
            // interface.
            const std::string match = std::string("type='signal',sender='") + CAppBus::kService + "',path='"
                + CAppBus::kPath + "',interface='" + CAppBus::kInterface + "'";
            // `arg0` narrows the bus daemon's NameOwnerChanged signals to the program's service
            // name.
            const std::string owner = std::string("type='signal',sender='org.freedesktop.DBus',member='"
                                                  "NameOwnerChanged',arg0='")
                + CAppBus::kService + "'";
            if (sd_bus_add_match(bus.Bus(), nullptr, match.c_str(), OnSignal, &state) < 0
                || sd_bus_add_match(bus.Bus(), nullptr, owner.c_str(), OnOwnerChanged, &state) < 0) {
                PrintError("cannot listen to the program's signals");
                return false;
            }
            // The handler is installed without SA_RESTART, so a Ctrl+C during `sd_bus_wait` makes
            // it return -EINTR and the loop checks `g_interrupted` again.
            struct sigaction action { };
            action.sa_handler = OnInterrupt; // no SA_RESTART: the wait returns
            sigaction(SIGINT, &action, nullptr);
            sigaction(SIGTERM, &action, nullptr);
            std::fprintf(stderr, "px40ctl: watching vyaudio's signals; Ctrl+C stops\n");
            while (!g_interrupted && !state.programLeft) {
                // `sd_bus_process` handles at most one message per call. A positive result means
                // it did work, so the loop processes again before waiting.
                const int r = sd_bus_process(bus.Bus(), nullptr);
                if (r < 0) {
                    PrintError(std::string("the session bus went away: ") + std::strerror(-r));
                    return false;
                }
                if (r > 0)
                    continue;
                // UINT64_MAX waits with no timeout, until a message arrives or a signal
                // interrupts.
                const int waited = sd_bus_wait(bus.Bus(), UINT64_MAX);
                // -EINTR comes from the interrupt itself and is not treated as an error.
                if (waited < 0 && waited != -EINTR) {
                    PrintError(std::string("the session bus went away: ") + std::strerror(-waited));
                    return false;
                }
            }
            // Copied out of the body because RunOnApp turns the body's bool into an exit code. The
            // callback then uses this copy to change that code afterward.
            left = state.programLeft;
            if (left)
                PrintError("vyaudio left the session bus");
            return !left;
        });
        // An interrupt ends with kExitOk, while the program leaving the bus ends with
        // kExitNotRunning instead of the general failure code.
        if (left)
            exitCode = kExitNotRunning;
    });
}

CCommandRegistrar registrar("app watch", Setup);

} // namespace app_watch
} // namespace px40ctl
