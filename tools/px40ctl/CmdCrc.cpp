// px40ctl crc: the card's check byte of some bytes.
#include "Command.h"

#include "base/HexText.h"
#include "device/Packet.h"

#include <cstdio>
#include <memory>

namespace px40ctl {
namespace crc {

// Adds the crc subcommand, which parses its argument as hex pairs and prints the card's check byte
// of those bytes; "616263", for example, is checked as the three bytes 0x61, 0x62 and 0x63.
void Setup(CLI::App& app, int& exitCode)
{
    auto hex = std::make_shared<std::string>();
    CLI::App* crc = app.add_subcommand("crc", "Print the check byte of the given bytes (two lower-case hex digits)");
    crc->add_option("HEX", *hex, "The bytes as hex digit pairs (\"616263\"); empty for none")->required();
    crc->callback([hex, &exitCode] {
        std::vector<uint8_t> bytes;
        if (!vy::ParseHexBytes(*hex, bytes)) {
            PrintError("not hex bytes: " + *hex);
            // Text that is not hex pairs is a usage error, not a failed run.
            exitCode = kExitUsage;
            return;
        }
        std::printf("%02x\n", vy::CheckByte(bytes.data(), bytes.size()));
        exitCode = kExitOk;
    });
}

CCommandRegistrar registrar("crc", Setup);

} // namespace crc
} // namespace px40ctl
