/*
 * Checks how a sound server device is picked for a card known by model name and USB vendor and
 * product ids. The choice is tried on hand-built device lists, then on the live server through
 * pactl, then with no server reachable. The order tested is: USB ids matching on a usb bus; then
 * the model name anywhere in the description or server name, in any case, with real devices before
 * monitors; then the device flagged default; then the first device. kNone comes only when there
 * are no devices. EngineName gives the server's id of a chosen card and an empty name for a
 * default choice.
 */
#include "audio/CardDeviceChooser.h"
#include "tests/support/PulseServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vy::test {
namespace {

// This is the card under test; its ids appear in the device lists below as hex text.
const CardIdentity kCard { "PX40", 0x35F7, 0x0040 };

// The helper takes vendor and product before bus, while the aggregate lists bus before vendor, so
// the return reorders them.
SoundServerDevice Device(std::string id, std::string description, std::string vendor = {}, std::string product = {},
    std::string bus = {}, bool monitor = false, bool isDefault = false)
{
    return { std::move(id), std::move(description), std::move(bus), std::move(vendor), std::move(product), monitor,
        isDefault };
}

// One row of the choice table: the devices offered, the expected kind of match and the id
// expected, which is empty when nothing is chosen.
struct ChoiceCase {
    const char* what;
    std::vector<SoundServerDevice> devices;
    CardDeviceMatch match;
    const char* chosenId;
};

TEST(CardDeviceChooserTest, UsbIdsThenModelNameThenDefault)
{
    const auto builtIn = Device("alsa_output.pci-0000_00_1f.3", "Built-in Audio", "8086", "a348", "pci", false, true);
    const auto usbCard = Device("alsa_output.usb-Novarel_Audio-00", "USB Audio Device", "35f7", "0040", "usb");
    const auto named = Device("px40", "PX40-Test");
    // Each row changes one condition. A vendor match with another product, or both ids on a pci
    // bus, is not the card, and the name or default rule decides instead.
    const std::vector<ChoiceCase> cases = {
        { "usb ids win over a name and the default", { builtIn, named, usbCard }, CardDeviceMatch::kUsbIds,
            "alsa_output.usb-Novarel_Audio-00" },
        { "ids written with 0x and capitals", { builtIn, Device("u", "Card", "0x35F7", "0x0040", "usb") },
            CardDeviceMatch::kUsbIds, "u" },
        { "another product of the vendor is not the card", { builtIn, Device("u", "Other", "35f7", "0041", "usb") },
            CardDeviceMatch::kDefault, "alsa_output.pci-0000_00_1f.3" },
        { "the ids on another bus are not the card", { builtIn, Device("p", "Other", "35f7", "0040", "pci"), named },
            CardDeviceMatch::kModelName, "px40" },
        { "the model name in the description, any case", { builtIn, Device("x", "my px40 card") },
            CardDeviceMatch::kModelName, "x" },
        { "the model name in the server's name", { builtIn, Device("alsa_output.usb-PX40-00", "USB Audio") },
            CardDeviceMatch::kModelName, "alsa_output.usb-PX40-00" },
        { "a real input before a monitor",
            { Device("px40.monitor", "Monitor of PX40", {}, {}, {}, true), Device("mic", "PX40 Mic") },
            CardDeviceMatch::kModelName, "mic" },
        { "nothing of the card: the default", { Device("a", "A"), builtIn }, CardDeviceMatch::kDefault,
            "alsa_output.pci-0000_00_1f.3" },
        { "no default named: the first", { Device("a", "A"), Device("b", "B") }, CardDeviceMatch::kDefault, "a" },
        { "no devices", {}, CardDeviceMatch::kNone, "" },
    };
    for (const ChoiceCase& c : cases) {
        CardDeviceChoice choice = ChooseCardDevice(c.devices, kCard);
        EXPECT_EQ(choice.match, c.match) << c.what;
        EXPECT_EQ(choice.device.id, c.chosenId) << c.what;
    }
    // The engine finds a chosen card by the server's name of it, the default by an empty name.
    EXPECT_EQ(ChooseCardDevice({ builtIn, usbCard }, kCard).EngineName(), usbCard.id);
    // Choosing the default gives an empty engine name.
    EXPECT_EQ(ChooseCardDevice({ builtIn }, kCard).EngineName(), "");
}

// A null output that carries a USB card's properties, on the test server.
// Its product id is not the real card's, so that other test programs that
// use the same server while it exists still find "PX40-Test".
class UsbLikeSink {
public:
    // Loads a null sink whose name carries this process id, so concurrent runs do not collide, and
    // reads the module index that pactl prints.
    UsbLikeSink()
    {
        const std::string command = "pactl load-module module-null-sink sink_name=vytest_usb_"
            + std::to_string(::getpid())
            + " \"sink_properties='device.description=USB-Audio-Device device.bus=usb device.vendor.id=35f7 "
              "device.product.id=0041'\" 2>/dev/null";
        // If pactl cannot start, m_module stays -1 and IsLoaded is false.
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, pipe))
                m_module = std::atoi(line);
            // A nonzero exit means the load failed, so any number read is discarded.
            if (::pclose(pipe) != 0)
                m_module = -1;
        }
    }
    // Only a module this object loaded is unloaded.
    ~UsbLikeSink()
    {
        if (m_module >= 0)
            RunCommand("pactl unload-module " + std::to_string(m_module) + " 2>/dev/null");
    }
    bool IsLoaded() const { return m_module >= 0; }

private:
    int m_module = -1;
};

// The test runs against the server the environment reaches. It expects a test sink there, and a
// source whose description contains the model name.
TEST(CardDeviceChooserTest, ChoosesOnTheSoundServer)
{
    // The test server's null output is the card by its name.
    CardDeviceChoice output = ChooseCardOutput(kCard);
    EXPECT_EQ(output.match, CardDeviceMatch::kModelName);
    EXPECT_EQ(output.device.description, CPulseServer::kSinkDescription);
    EXPECT_EQ(output.EngineName(), CPulseServer::kSinkName);

    CardDeviceChoice input = ChooseCardInput(kCard);
    EXPECT_EQ(input.match, CardDeviceMatch::kModelName);
    EXPECT_NE(input.device.description.find("PX40"), std::string::npos) << input.device.description;

    // A model the server has nothing of: the default output.
    CardDeviceChoice other = ChooseCardOutput({ "ZX99", 0x1234, 0x5678 });
    EXPECT_EQ(other.match, CardDeviceMatch::kDefault);
    // isDefault marks the fallback device, and EngineName is empty for it.
    EXPECT_TRUE(other.device.isDefault);
    EXPECT_EQ(other.EngineName(), "");

    // An output whose USB properties are the card's wins over the name.
    UsbLikeSink usb;
    ASSERT_TRUE(usb.IsLoaded());
    // Product id 0x0041 matches the sink's properties. The model name still matches the test sink
    // too, and the ids win.
    CardDeviceChoice byIds = ChooseCardOutput({ "PX40", 0x35F7, 0x0041 });
    EXPECT_EQ(byIds.match, CardDeviceMatch::kUsbIds);
    EXPECT_EQ(byIds.device.description, "USB-Audio-Device");
}

TEST(CardDeviceChooserTest, NoServerMeansNoChoice)
{
    // A socket path that does not exist makes any connection fail.
    CScopedEnv env("PULSE_SERVER", std::string("unix:/nonexistent/vy-no-server"));
    std::vector<SoundServerDevice> devices;
    std::string error;
    EXPECT_FALSE(ListSoundServerDevices(true, devices, error, 500));
    EXPECT_FALSE(error.empty());
    // With nothing listed, the chooser reports kNone and an empty engine name, not a default.
    CardDeviceChoice choice = ChooseCardOutput(kCard);
    EXPECT_EQ(choice.match, CardDeviceMatch::kNone);
    EXPECT_EQ(choice.EngineName(), "");
}

} // namespace
} // namespace vy::test
