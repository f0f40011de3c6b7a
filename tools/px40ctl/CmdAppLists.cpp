// px40ctl app effects|pads|get: what the running program lists.
#include "AppBus.h"

#include <systemd/sd-bus.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace px40ctl {
namespace app_lists {

// Keeps the --json flag and the optional NAME in one shared object, so the callback sees both
// after parsing.
struct SGetArgs {
    SAppOptions options;
    std::string name;
};

void SetupEffects(CLI::App& app, int& exitCode)
{
    // AddAppOptions binds the flag into this object, and the callback reads it once parsing has
    // set it.
    auto options = std::make_shared<SAppOptions>();
    CLI::App* effects = AppCommand(app)->add_subcommand(
        "effects", "List the effects px40ctl app effect can select: the card's, then the personal ones");
    AddAppOptions(effects, *options);
    effects->callback([options, &exitCode] {
        exitCode = RunOnApp([&](CAppBus& bus) {
            if (!bus.Call("ListEffects"))
                return false;
            Json::Value list(Json::arrayValue);
            // ListEffects answers with an array of strings. The loop reads one element per pass
            // and stops when `sd_bus_message_read` returns 0 at the end of the array.
            sd_bus_message_enter_container(bus.Reply(), SD_BUS_TYPE_ARRAY, "s");
            const char* name = nullptr;
            // Text mode prints each name as it is read. JSON mode collects the names and prints
            // one array after the loop.
            while (sd_bus_message_read(bus.Reply(), "s", &name) > 0) {
                if (options->json)
                    list.append(name);
                else
                    std::printf("%s\n", name);
            }
            if (options->json)
                PrintJson(list);
            return true;
        });
    });
}

void SetupPads(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<SAppOptions>();
    CLI::App* pads = AppCommand(app)->add_subcommand(
        "pads", "List the sound pads: the favorites with their numbers, then the built-in, local and downloaded ones");
    AddAppOptions(pads, *options);
    pads->callback([options, &exitCode] {
        exitCode = RunOnApp([&](CAppBus& bus) {
            if (!bus.Call("ListPads"))
                return false;
            Json::Value list(Json::arrayValue);
            // Each element is a struct of favorite number, group and name.
            sd_bus_message_enter_container(bus.Reply(), SD_BUS_TYPE_ARRAY, "(iss)");
            int32_t favorite = 0;
            const char* group = nullptr;
            const char* name = nullptr;
            while (sd_bus_message_read(bus.Reply(), "(iss)", &favorite, &group, &name) > 0) {
                if (options->json) {
                    Json::Value pad(Json::objectValue);
                    pad["favorite"] = favorite;
                    pad["group"] = group;
                    pad["name"] = name;
                    list.append(pad);
                } else {
                    // A favorite of 0 or less shows as "-". The columns are padded to 3 and 11
                    // characters, so favorite 2, group "built-in" and name "Applause" print as "2
                    // built-in    Applause".
                    std::printf("%-3s %-11s %s\n", favorite > 0 ? std::to_string(favorite).c_str() : "-", group, name);
                }
            }
            if (options->json)
                PrintJson(list);
            return true;
        });
    });
}

void SetupGet(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<SGetArgs>();
    CLI::App* get = AppCommand(app)->add_subcommand(
        "get", "Show the current effect's parameters in the units the effect page shows, or one parameter's value");
    AddAppOptions(get, args->options);
    get->add_option("NAME", args->name, "Only this parameter");
    get->callback([args, &exitCode] {
        exitCode = RunOnApp([&](CAppBus& bus) {
            if (!bus.Call("GetParameters"))
                return false;
            std::vector<std::pair<std::string, double>> values;
            // GetParameters answers with a dictionary of name to variant. Each pass enters one
            // entry, reads the name, then tries to read the variant as a double.
            sd_bus_message_enter_container(bus.Reply(), SD_BUS_TYPE_ARRAY, "{sv}");
            while (sd_bus_message_enter_container(bus.Reply(), SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
                const char* name = nullptr;
                double value = 0;
                sd_bus_message_read(bus.Reply(), "s", &name);
                // A variant that does not hold a double is skipped, so that parameter is left out
                // and the loop carries on with the next entry.
                if (sd_bus_message_read(bus.Reply(), "v", "d", &value) > 0)
                    values.emplace_back(name, value);
                else
                    sd_bus_message_skip(bus.Reply(), "v");
                // Leaving the entry lets the next `enter_container` find the following one. It
                // returns 0 after the last entry, which ends the loop.
                sd_bus_message_exit_container(bus.Reply());
            }
            if (!args->name.empty()) {
                // With NAME given, only parameters whose name matches exactly are kept.
                std::erase_if(values, [&](const auto& v) { return v.first != args->name; });
                if (values.empty()) {
                    // Returning false makes RunOnApp report a failure after this message, and
                    // nothing is printed on standard output.
                    PrintError("no parameter is named \"" + args->name + "\" (px40ctl app get lists them)");
                    return false;
                }
            }
            // JSON output is one object keyed by parameter name; if a name repeats, its later
            // value replaces the earlier one.
            Json::Value document(Json::objectValue);
            for (const auto& [name, value] : values) {
                if (args->options.json)
                    document[name] = value;
                else if (args->name.empty())
                    std::printf("%s = %s\n", name.c_str(), NumberText(value).c_str());
                else
                    std::printf("%s\n", NumberText(value).c_str());
            }
            if (args->options.json)
                PrintJson(document);
            return true;
        });
    });
}

void Setup(CLI::App& app, int& exitCode)
{
    SetupEffects(app, exitCode);
    SetupGet(app, exitCode);
    SetupPads(app, exitCode);
}

// Registers this file's Setup under the name "app lists".
CCommandRegistrar registrar("app lists", Setup);

} // namespace app_lists
} // namespace px40ctl
