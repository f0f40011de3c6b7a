// The "device" command group and what its subcommands share.
#include "CmdDevice.h"

#include "AppBus.h"

#include "base/Log.h"
#include "device/hid/DeviceEnum.h"
#include "device/hid/DeviceIds.h"
#include "device/hid/DevicePath.h"
#include "device/hid/HidBase.h"
#include "device/hid/SocketTransport.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace px40ctl {

// Builds the shared device command group and the session that device subcommands open.
// DeviceCommand returns the existing device subcommand or creates it, so each registering
// subcommand lands in one group. A subcommand fills SDeviceOptions through AddDeviceOptions, then
// constructs a CDeviceSession and calls Open. Open checks whether the program holds the card,
// finds or takes the path, checks permissions, opens the transport and hands it to the device
// manager. Each failure prints its own message and returns false.
CLI::App* DeviceCommand(CLI::App& app)
{
    for (CLI::App* sub : app.get_subcommands(nullptr)) {
        if (sub->get_name() == "device")
            return sub;
    }
    CLI::App* device = app.add_subcommand("device", "Talk to a PX40 card (or an emulated one)");
    // Running device alone, with no subcommand, is a usage error.
    device->require_subcommand(1);
    return device;
}

void AddDeviceOptions(CLI::App* command, SDeviceOptions& options, bool changesCard)
{
    options.changesCard = changesCard;
    // Only card-changing commands get --direct, and the held-card check in Open applies only to
    // them.
    if (changesCard)
        command->add_flag("--direct", options.direct,
            "Change the card even while vyaudio holds it (the program does not see the change; "
            "px40ctl app changes the card through it)");
    command->add_option("--device", options.device,
        "Device path: /dev/hidrawN, or emu:SOCKET for an emulator (px40-emu --socket SOCKET); "
        "default: the first PX40 found");
    command->add_flag("--verbose", options.verbose, "Show the link's log records on standard error");
}

CDeviceSession::CDeviceSession(const SDeviceOptions& options, vy::ICommProtocol* protocol)
    : m_options(options)
    , m_activeProtocol(protocol ? protocol : &m_protocol)
{
    // Link records (time-outs, retries) reach the terminal only with
    // --verbose (ShowLibraryLog); the command says what failed in its own words.
    m_manager = std::make_unique<vy::CDeviceManager>();
}

CDeviceSession::~CDeviceSession()
{
    // The manager is destroyed first, while the protocol it was opened with still exists.
    m_manager.reset();
}

bool CDeviceSession::Open()
{
    if (m_options.changesCard && !m_options.direct && AppHoldsCard()) {
        PrintError("vyaudio is running and holds the PX40: change it through the program with px40ctl app "
                   "(px40ctl app set NAME VALUE, px40ctl app effect NAME; see px40ctl app --help), or add --direct "
                   "to change the card behind the program's back");
        return false;
    }
    m_path = m_options.device;
    if (m_path.empty()) {
        const vy::SUsbIds ids = vy::ModelUsbIds();
        // Asks for at most one path, so the first matching device is taken.
        if (vy::EnumDevices(&m_path, 1, ids.vendorId, ids.productId) == 0) {
            char text[160];
            std::snprintf(text, sizeof text, "no PX40 found (USB id %04x:%04x, emulators in %s); give --device PATH",
                ids.vendorId, ids.productId, vy::EmulatorFolder().c_str());
            PrintError(text);
            return false;
        }
    }
    // Emulator paths are skipped; only a plain permission denial gets the permission advice, and
    // other access errors go on to the open attempt.
    if (!vy::IsEmuDevicePath(m_path) && ::access(m_path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        PrintError(vy::PermissionFixText(m_path));
        return false;
    }
    std::unique_ptr<vy::ICommunicateDevice> transport(vy::CreateTransport(m_path));
    if (!transport || !transport->OpenDevice()) {
        PrintError("cannot open " + m_path + ": " + WhyNotOpened());
        return false;
    }
    // Checked before the manager takes the transport, so an oversized report is refused with both
    // sizes shown.
    const int outputLength = transport->GetOutputLength();
    if (outputLength > vy::kPacketBufferSize) {
        char text[200];
        std::snprintf(text, sizeof text,
            "cannot use %s: its output report of %d bytes does not fit the %d-byte packets", m_path.c_str(),
            outputLength, vy::kPacketBufferSize);
        PrintError(text);
        return false;
    }
    // The manager takes ownership of the transport here, together with the caller's protocol or
    // m_protocol.
    if (!m_manager->Open(std::move(transport), m_activeProtocol)) {
        PrintError("cannot open " + m_path + " (--verbose shows why)");
        return false;
    }
    return true;
}

std::string CDeviceSession::WhyNotOpened() const
{
    if (!vy::IsEmuDevicePath(m_path))
        return "the device refused it or its report descriptor (--verbose shows why)";
    // For an emulator path, asking the socket for its ids tells "nothing is listening" apart from
    // "it answers but cannot be used".
    uint16_t vendorId = 0, productId = 0;
    if (!vy::CSocketTransport::QueryIds(vy::CSocketTransport::SocketPathOf(m_path), vendorId, productId))
        return "no emulator answers on that socket (is px40-emu running?)";
    return "the emulator answers, but its report descriptor gives report lengths the link cannot use (1 to "
        + std::to_string(vy::kMaxReportLength) + " bytes with the report id; --verbose shows why)";
}

} // namespace px40ctl
