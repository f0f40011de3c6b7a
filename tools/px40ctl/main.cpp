/*
 * Registers the subcommands, sets library logging and parses. It returns the exit code the chosen
 * subcommand stored, or kExitUsage on a parse error.
 */
#include "Command.h"

int main(int argc, char** argv)
{
    CLI::App app { "px40ctl: control and inspect the PX40 sound card and the files of its companion program" };
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every subcommand");
    int exitCode = px40ctl::kExitOk;
    px40ctl::SetupCommands(app, exitCode);
    px40ctl::ShowLibraryLog(argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help and version requests leave through CLI11 with its own exit code.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return px40ctl::kExitUsage;
    }
    return exitCode;
}
