// px40ctl app status: the running program's state, read from its properties.
#include "AppBus.h"

#include <systemd/sd-bus.h>

#include <cstdio>
#include <memory>

namespace px40ctl {
namespace app_status {

// One row of the status output, with the variant type used to read that property.
struct SProperty {
    const char* name; // on the bus and in the JSON document
    const char* label; // in the text
    char type; // 'b' or 's'
};

// The row order sets both the order of the GetProperty calls and the order of the printed lines.
constexpr SProperty kProperties[] = {
    { "Connected", "connected", 'b' },
    { "Model", "model", 's' },
    { "CurrentEffect", "effect", 's' },
    { "OneTouch", "one-touch soundtrack", 'b' },
    { "HotkeysEnabled", "hotkeys", 'b' },
    { "RecordingState", "recording", 's' },
    { "PlayingPad", "playing pad", 's' },
};

void Setup(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<SAppOptions>();
    CLI::App* status = AppCommand(app)->add_subcommand(
        "status", "Show the program's state: the card, the effect, the switches, the recording and the playing pad");
    AddAppOptions(status, *options);
    status->callback([options, &exitCode] {
        exitCode = RunOnApp([&](CAppBus& bus) {
            Json::Value document(Json::objectValue);
            std::string text;
            for (const SProperty& p : kProperties) {
                // If any property read fails, the whole status fails and nothing is printed, since
                // output happens only after the loop.
                if (!bus.GetProperty(p.name))
                    return false;
                // A one-character, null-terminated signature for the variant's contents, such as
                // "b".
                const char signature[] = { p.type, 0 };
                if (p.type == 'b') {
                    // sd-bus reads a bus boolean into an int.
                    int value = 0;
                    sd_bus_message_read(bus.Reply(), "v", signature, &value);
                    document[p.name] = value != 0;
                    text += std::string(p.label) + ": " + (value ? "yes" : "no") + "\n";
                } else {
                    // Stays "" if the read leaves it unset. An empty string prints as "-" in text
                    // but as "" in JSON.
                    const char* value = "";
                    sd_bus_message_read(bus.Reply(), "v", signature, &value);
                    document[p.name] = value;
                    text += std::string(p.label) + ": " + (*value ? value : "-") + "\n";
                }
            }
            if (options->json)
                PrintJson(document);
            else
                std::fputs(text.c_str(), stdout);
            return true;
        });
    });
}

CCommandRegistrar registrar("app status", Setup);

} // namespace app_status
} // namespace px40ctl
