// px40ctl app effect|set|pad|stop|record|onetouch|show: the calls that
// change something in the running program and print nothing.
#include "AppBus.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace px40ctl {
namespace app_calls {

// Holds the positional values that CLI11 parses for one subcommand. It sits behind a shared_ptr so
// that the option binding and the callback, which runs after parsing, both see the same object.
// Only `set` uses `second`.
struct SCallArgs {
    std::string first;
    std::string second;
};

// A subcommand that makes one call with arguments built from its own.
using Append = std::function<int(sd_bus_message*, const SCallArgs&)>;

// Adds a subcommand to the app group whose callback makes a single bus call and stores RunOnApp's
// result in `exitCode`. That variable is captured by reference, so it must outlive the parse that
// runs the callback. `method` is kept as a raw pointer, and every caller here passes a string
// literal.
CLI::App* AddCall(CLI::App& app, int& exitCode, const char* name, const char* help, const char* method,
    std::shared_ptr<SCallArgs> args, Append append = {})
{
    CLI::App* command = AppCommand(app)->add_subcommand(name, help);
    command->callback([args, &exitCode, method, append] {
        exitCode = RunOnApp([&](CAppBus& bus) {
            // With no `append`, the call carries no arguments, as for `stop` and `show`.
            if (!append)
                return bus.Call(method);
            // `append` gets the message being built plus the parsed arguments, and its int result
            // is what Call's append returns.
            return bus.Call(method, [&](sd_bus_message* call) { return append(call, *args); });
        });
    });
    return command;
}

void Setup(CLI::App& app, int& exitCode)
{
    // The NAME option fills `effect->first`, and the append lambda reads that same object through
    // `args`.
    auto effect = std::make_shared<SCallArgs>();
    AddCall(app, exitCode, "effect", "Select an effect by its name (px40ctl app effects lists them)", "SelectEffect",
        effect,
        [](sd_bus_message* call, const SCallArgs& a) { return sd_bus_message_append(call, "s", a.first.c_str()); })
        ->add_option("NAME", effect->first, "The effect's name")
        ->required();

    auto set = std::make_shared<SCallArgs>();
    CLI::App* setCommand = AddCall(app, exitCode, "set",
        "Set a parameter of the current effect, in the units the effect page shows (px40ctl app get lists them)",
        "SetParameter", set, [](sd_bus_message* call, const SCallArgs& a) {
            // Signature "sd" sends the name and the value as a double. CLI::Number has already
            // rejected non-numbers before the callback runs, so `strtod` sees numeric text. For
            // example, `app set Gain -3` sends ("Gain", -3.0).
            return sd_bus_message_append(call, "sd", a.first.c_str(), std::strtod(a.second.c_str(), nullptr));
        });
    setCommand->add_option("NAME", set->first, "The parameter's name")->required();
    setCommand->add_option("VALUE", set->second, "The value, e.g. 55 or 2.5 or -3")->required()->check(CLI::Number);

    auto pad = std::make_shared<SCallArgs>();
    AddCall(app, exitCode, "pad", "Play a sound pad: a favorite's number (1 is the first) or a pad's name", "PlayPad",
        pad, [](sd_bus_message* call, const SCallArgs& a) { return sd_bus_message_append(call, "s", a.first.c_str()); })
        ->add_option("PAD", pad->first, "NAME or N (px40ctl app pads lists them)")
        ->required();

    // `stop` has no options, and the empty argument object only fills the parameter.
    AddCall(app, exitCode, "stop", "Stop the playing sound pad", "StopPad", std::make_shared<SCallArgs>());

    auto record = std::make_shared<SCallArgs>();
    // Built by hand rather than with AddCall, because the ACTION picks which method to call
    // instead of becoming an argument.
    CLI::App* recordCommand = AppCommand(app)->add_subcommand(
        "record", "Start or stop recording the card's input, as the record page's button does");
    recordCommand->add_option("ACTION", record->first, "start or stop")
        ->required()
        ->check(CLI::IsMember({ "start", "stop" }));
    recordCommand->callback([record, &exitCode] {
        exitCode = RunOnApp(
            [&](CAppBus& bus) { return bus.Call(record->first == "start" ? "StartRecording" : "StopRecording"); });
    });

    auto oneTouch = std::make_shared<SCallArgs>();
    AddCall(app, exitCode, "onetouch", "Switch the one-touch soundtrack on or off", "SetOneTouch", oneTouch,
        [](sd_bus_message* call, const SCallArgs& a) { return sd_bus_message_append(call, "b", a.first == "on"); })
        ->add_option("STATE", oneTouch->first, "on or off")
        ->required()
        ->check(CLI::IsMember({ "on", "off" }));

    AddCall(
        app, exitCode, "show", "Show and raise the program's main window", "ShowWindow", std::make_shared<SCallArgs>());
}

// This namespace-scope object hands Setup to CCommandRegistrar under the name "app calls".
CCommandRegistrar registrar("app calls", Setup);

} // namespace app_calls
} // namespace px40ctl
