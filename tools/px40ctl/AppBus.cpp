/*
 * Lets px40ctl's app subcommands reach the running vyaudio over the user session bus through
 * sd-bus. CAppBus::Open connects and asks the bus daemon whether kService has an owner. Call and
 * GetProperty both go through Invoke, which keeps the last reply in m_reply until the next call or
 * destruction. Every failure passes through Fail, which records an exit code and prints the
 * message unless the bus is quiet. RunOnApp turns that recorded code into the command's exit code,
 * and AppHoldsCard uses a quiet bus to read the Connected property.
 */
#include "AppBus.h"

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace px40ctl {

CLI::App* AppCommand(CLI::App& app)
{
    // The existing "app" group is returned when there is one, so several commands can register
    // under the same group.
    for (CLI::App* sub : app.get_subcommands(nullptr)) {
        if (sub->get_name() == "app")
            return sub;
    }
    CLI::App* group = app.add_subcommand("app",
        "Control the running vyaudio program over the session bus (it keeps the card; exit code 3 when it is not "
        "running)");
    // A bare "px40ctl app" without one of its subcommands is rejected by CLI11.
    group->require_subcommand(1);
    return group;
}

void AddAppOptions(CLI::App* command, SAppOptions& options, bool streams)
{
    AddJsonFlag(command, options.json, streams);
}

std::string NotRunningText()
{
    return "vyaudio is not running on this session bus; start it with `vyaudio` (`vyaudio -hide` keeps it in the "
           "tray), or use `px40ctl device ...` to talk to the card directly";
}

// Both a failed Open and a body that returns false yield the code recorded by the last Fail.
int RunOnApp(const std::function<bool(CAppBus&)>& body)
{
    CAppBus bus;
    if (!bus.Open())
        return bus.FailureCode();
    return body(bus) ? kExitOk : bus.FailureCode();
}

std::string NumberText(double value)
{
    char text[32];
    // %.10g keeps up to 10 significant digits and drops trailing zeros: 0.5 prints "0.5", and
    // 1234567.891 prints "1234567.891".
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

namespace app_bus {

std::string NoBusText(const std::string& why)
{
    return "no session bus to reach vyaudio on (" + why
        + "); run px40ctl app in the desktop session where vyaudio runs";
}

} // namespace app_bus

CAppBus::~CAppBus()
{
    // The reply is released before the bus connection it came from is flushed and closed.
    DropReply();
    if (m_bus)
        sd_bus_flush_close_unref(m_bus);
}

bool CAppBus::Open()
{
    const int r = sd_bus_open_user(&m_bus);
    if (r < 0) {
        // Clearing m_bus keeps the destructor from closing a connection that was never opened.
        m_bus = nullptr;
        return Fail(kExitNotRunning, app_bus::NoBusText(std::strerror(-r)));
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // owned stays 0 unless the call succeeded and its boolean was read.
    int owned = 0;
    const int called = sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", kService);
    if (called >= 0)
        sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    // The message is copied before sd_bus_error_free, which releases the text it points to.
    std::string why = error.message ? error.message : std::strerror(-called);
    sd_bus_error_free(&error);
    if (called < 0)
        return Fail(kExitNotRunning, app_bus::NoBusText(why));
    if (!owned)
        return Fail(kExitNotRunning, NotRunningText());
    return true;
}

bool CAppBus::Call(const char* method, const std::function<int(sd_bus_message*)>& append)
{
    return Invoke(kInterface, method, append);
}

bool CAppBus::GetProperty(const char* name)
{
    return Invoke("org.freedesktop.DBus.Properties", "Get",
        [name](sd_bus_message* call) { return sd_bus_message_append(call, "ss", kInterface, name); });
}

bool CAppBus::Invoke(const char* interface, const char* method, const std::function<int(sd_bus_message*)>& append)
{
    DropReply();
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(m_bus, &call, kService, kPath, interface, method);
    if (r >= 0)
        r = sd_bus_message_set_auto_start(call, 0); // a call never starts the program
    if (r >= 0 && append)
        r = append(call);
    if (r < 0) {
        sd_bus_message_unref(call);
        return Fail(kExitFailed, std::string("cannot make the call ") + method + ": " + std::strerror(-r));
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // A timeout of 0 uses sd-bus's default timeout; on success m_reply keeps the reply for the
    // caller to read through Reply().
    r = sd_bus_call(m_bus, call, 0, &error, &m_reply);
    sd_bus_message_unref(call);
    if (r >= 0)
        return true;
    // Clearing the reply on failure keeps Reply() from returning a message from an earlier call.
    m_reply = nullptr;
    // The program went away between the check and the call.
    const bool gone = sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN)
        || sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
    const std::string message = error.message ? error.message : std::strerror(-r);
    sd_bus_error_free(&error);
    if (gone)
        return Fail(kExitNotRunning, NotRunningText());
    return Fail(kExitFailed, message);
}

void CAppBus::DropReply()
{
    // sd_bus_message_unref returns NULL, so this assignment also clears the pointer.
    if (m_reply)
        m_reply = sd_bus_message_unref(m_reply);
}

bool CAppBus::Fail(int code, const std::string& message)
{
    m_failureCode = code;
    if (!m_quiet)
        PrintError(message);
    return false;
}

bool AppHoldsCard()
{
    // The quiet bus prints nothing, so any failure on the way simply yields false.
    CAppBus bus(true);
    int connected = 0;
    // The property arrives as a variant holding a boolean; the && chain stops at the first step
    // that fails.
    return bus.Open() && bus.GetProperty("Connected") && sd_bus_message_read(bus.Reply(), "v", "b", &connected) > 0
        && connected != 0;
}

} // namespace px40ctl
