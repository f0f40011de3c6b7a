/*
 * Keeps a process-wide list of subcommand setup functions, filled by static CCommandRegistrar
 * objects, and adds them to the CLI app sorted by name. It then gives every nested subcommand a
 * --verbose flag if it has none. ShowLibraryLog must run before parsing, because command callbacks
 * run inside the parse. Library log records go to a sink that discards them unless --verbose
 * appears.
 */
#include "Command.h"

#include "base/Log.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace px40ctl {
namespace {

struct Entry {
    std::string name;
    CommandSetup setup;
};

std::vector<Entry>& Registry()
{
    // A function-local static, so registrars in other translation units can push entries during
    // static initialisation whatever order those units initialise in.
    static std::vector<Entry> entries;
    return entries;
}

// Every subcommand takes --verbose; the device commands declare their own.
void AddVerboseFlags(CLI::App& command)
{
    for (CLI::App* sub : command.get_subcommands(nullptr)) {
        if (!sub->get_option_no_throw("--verbose"))
            sub->add_flag("--verbose")->description("Show the library's log records on standard error");
        AddVerboseFlags(*sub);
    }
}

void DiscardLog(const std::string&, void*) { }

} // namespace

CCommandRegistrar::CCommandRegistrar(const char* name, CommandSetup setup)
{
    Registry().push_back(Entry { name, std::move(setup) });
}

void SetupCommands(CLI::App& app, int& exitCode)
{
    auto entries = Registry();
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries)
        entry.setup(app, exitCode);
    AddVerboseFlags(app);
}

void ShowLibraryLog(int argc, char** argv)
{
    // Decided before parsing: the commands run inside the parse.
    const bool verbose
        = std::any_of(argv + 1, argv + argc, [](const char* a) { return std::string(a) == "--verbose"; });
    vy::SetLogSink(verbose ? nullptr : &DiscardLog, nullptr);
    if (verbose)
        vy::SetLogLevel(vy::LogLevel::Debug);
}

void PrintError(const std::string& message)
{
    std::cerr << "px40ctl: " << message << '\n';
}

} // namespace px40ctl
