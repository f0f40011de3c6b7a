#pragma once

// The running vyaudio program on the session bus, for the "px40ctl app ..."
// subcommands (sd-bus: no Qt here).
#include "Command.h"
#include "JsonOutput.h"

#include <functional>
#include <string>

struct sd_bus;
struct sd_bus_message;

namespace px40ctl {

// The program is not on the bus: nothing was asked of it.
constexpr int kExitNotRunning = 3;

// The "app" command group, created by the first subcommand that asks.
CLI::App* AppCommand(CLI::App& app);

struct SAppOptions {
    bool json = false;
};

// Adds --json to an app subcommand that prints data (`streams`: a document a line).
void AddAppOptions(CLI::App* command, SAppOptions& options, bool streams = false);

// A connection to the session bus and the program's object on it. Each step
// prints what went wrong on standard error and says which exit code fits.
class CAppBus {
public:
    static constexpr const char* kService = "io.github.vyaudio.VyAudio";
    static constexpr const char* kPath = "/io/github/vyaudio/VyAudio";
    static constexpr const char* kInterface = "io.github.vyaudio.VyAudio1";

    // A quiet connection prints nothing: its caller only asks.
    explicit CAppBus(bool quiet = false)
        : m_quiet(quiet)
    {
    }
    ~CAppBus();
    CAppBus(const CAppBus&) = delete;
    CAppBus& operator=(const CAppBus&) = delete;

    // Connects and checks that the program holds its name; never starts it.
    bool Open();
    // Calls a method; `append` adds the arguments. The reply stays readable
    // through Reply() until the next call. False after printing the
    // program's message of a failed call.
    bool Call(const char* method, const std::function<int(sd_bus_message*)>& append = {});
    sd_bus_message* Reply() const { return m_reply; }
    // Reads a property into the reply: Reply() is then at its variant.
    bool GetProperty(const char* name);
    sd_bus* Bus() const { return m_bus; }
    // The exit code of the last failure: kExitNotRunning or kExitFailed.
    int FailureCode() const { return m_failureCode; }

private:
    bool Invoke(const char* interface, const char* method, const std::function<int(sd_bus_message*)>& append);
    void DropReply();
    bool Fail(int code, const std::string& message);

    sd_bus* m_bus = nullptr;
    sd_bus_message* m_reply = nullptr;
    int m_failureCode = kExitFailed;
    bool m_quiet = false;
};

// vyaudio runs on the session bus and is connected to a card. Asks the
// program's Connected property without starting it; false when anything
// along the way fails.
bool AppHoldsCard();

// What to tell a user whose program is not running.
std::string NotRunningText();

// Connects to the program and runs `body` on it: the subcommand's exit code
// (kExitOk when `body` says it went well, else the failure's).
int RunOnApp(const std::function<bool(CAppBus&)>& body);

// A shown number without trailing zeros: "2.5", "30", "-12".
std::string NumberText(double value);

} // namespace px40ctl
