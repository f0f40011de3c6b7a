#pragma once

#include <string>
#include <vector>

namespace vy {

class CSettingsFile;
class IAppHotkeys;
class ICommDeviceMgmt;
class IDeviceReconnector;
class IHotkeyRegistrar;
class IUiLoop;
class RuleSet;
class SNotifyCenter;

// What the protocol object works with, given once (SetLinks) and checked
// where it is first needed: Init needs the settings file and the rules,
// Start all of the required links. Nothing is looked up elsewhere: a link
// left out is an error, not a quiet fallback to a process-wide object.
struct SProtocolLinks {
    // Required by Init and Start.
    CSettingsFile* settings = nullptr; // the user's state ("data.db")
    RuleSet* rules = nullptr; // the model's rules
    // Required by Start.
    IUiLoop* loop = nullptr; // the send throttle's clock
    SNotifyCenter* notifyCenter = nullptr; // where reports and workspace events go
    ICommDeviceMgmt* deviceManager = nullptr; // the application's: IsDeviceReady, the heartbeat, Disconnect
    // Optional: null where the process registers no global hotkeys (the
    // command-line tool, tests) or nothing reopens the card after a resume.
    IHotkeyRegistrar* hotkeyRegistrar = nullptr;
    IAppHotkeys* appHotkeys = nullptr;
    IDeviceReconnector* reconnector = nullptr;
};

// What a use of the protocol object needs of its links.
enum class ELinkUse {
    kInit, // the workspace is loaded (settings file and rules)
    kStart, // the workspace is loaded and listens to the card
};

// The names of the required links that are missing for `use`, in the order
// of the struct; empty when nothing is missing.
std::vector<std::string> MissingLinks(const SProtocolLinks& links, ELinkUse use);

} // namespace vy
