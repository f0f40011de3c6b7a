// px40ctl pack-effect: the packets an effect file is sent as, before the
// check byte is added, one per line in lower-case hex.
#include "Command.h"

#include "base/HexText.h"
#include "protocol/PackData201.h"
#include "protocol/PackData502.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace px40ctl {
namespace pack_effect {

// Options of one pack-effect run. The variant defaults to 502, and the report length defaults to
// 41, the smallest value the check on --report-length allows.
struct PackArgs {
    std::string file;
    std::string variant = "502";
    int number = 0;
    int reportLength = 41;
    std::string link;
};

// Reads four unsigned decimal numbers separated by commas. The trailing %c catches anything after
// the fourth number, so "1,2,3,4x" (sscanf returns 5) is refused, and so is "1,2,3" (fewer than
// 4). params is written only when the text is accepted.
bool ParseLink(const std::string& text, vy::SScrambleParams& params)
{
    unsigned seed = 0, modulus = 0, multiplier = 0, increment = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%u,%u,%u,%u%c", &seed, &modulus, &multiplier, &increment, &rest) != 4)
        return false;
    // The limits match the widths the values are narrowed to below: 16 bits for seed and
    // multiplier, 8 bits for modulus and increment. For example, "1,256,3,4" fails here instead of
    // wrapping the modulus to 0.
    if (seed > 0xFFFF || modulus > 0xFF || multiplier > 0xFFFF || increment > 0xFF)
        return false;
    params = vy::SScrambleParams { static_cast<uint16_t>(seed), static_cast<uint8_t>(modulus),
        static_cast<uint16_t>(multiplier), static_cast<uint8_t>(increment) };
    return true;
}

void Setup(CLI::App& app, int& exitCode)
{
    // Shared so that the callback, which runs after CLI11 has parsed into these fields, still owns
    // them.
    auto args = std::make_shared<PackArgs>();
    CLI::App* pack = app.add_subcommand(
        "pack-effect", "Print the packets of an effect file before the check byte, one a line in hex");
    pack->add_option("FILE", args->file, "Effect file")->required();
    pack->add_option("--variant", args->variant, "502: two lists, scrambled (PX40); 201: three lists")
        ->check(CLI::IsMember({ "502", "201" }))
        ->capture_default_str();
    pack->add_option("--number", args->number, "Effect number in the header")->required()->check(CLI::Range(0, 0xFFFF));
    pack->add_option("--report-length", args->reportLength,
            "Output report length, report id included; packets are one byte shorter")
        ->check(CLI::Range(41, 65))
        ->capture_default_str();
    pack->add_option(
        "--link", args->link, "Scrambling parameters SEED,MOD,MUL,INC (502; default 0,0,0,0: seed 100, modulus 20)");
    // exitCode is captured by reference, so the caller's variable must outlive the parse that runs
    // this callback.
    pack->callback([args, &exitCode] {
        std::unique_ptr<vy::CPackDataVariant> builder;
        if (args->variant == "502")
            builder = std::make_unique<vy::CPackData502>();
        else
            builder = std::make_unique<vy::CPackData201>();
        vy::SScrambleParams params;
        if (!args->link.empty() && !ParseLink(args->link, params)) {
            PrintError("--link takes SEED,MOD,MUL,INC (16, 8, 16 and 8 bits)");
            exitCode = kExitUsage;
            return;
        }
        // The link parameters are handed to the builder whichever variant was chosen, before the
        // file is loaded and packets are built.
        builder->SetLinkParams(params);
        // The report length counts the report id byte, and a packet does not. The default 41
        // therefore gives 40-byte packets, and the largest allowed, 65, gives 64.
        const int length = args->reportLength - 1;
        builder->SetPacketLength(length);
        if (!builder->LoadFile(args->file)) {
            PrintError(args->file + " is not a " + args->variant + " effect file (missing, short, or inconsistent)");
            exitCode = kExitFailed;
            return;
        }
        std::vector<vy::PacketBuffer> packets;
        // --number was range-checked to 0..0xFFFF, so this narrowing loses nothing.
        if (!builder->BuildPackets(static_cast<uint16_t>(args->number), packets)) {
            PrintError("the file does not fit the packet headers");
            exitCode = kExitFailed;
            return;
        }
        // Each line prints length - 1 bytes, leaving off the packet's last byte. With the default
        // report length of 41 that is 39 bytes, or 78 hex digits a line.
        for (const vy::PacketBuffer& packet : packets)
            std::cout << vy::FormatHexBytes(packet.data(), static_cast<size_t>(length - 1)) << '\n';
        exitCode = kExitOk;
    });
}

CCommandRegistrar registrar("pack-effect", Setup);

} // namespace pack_effect
} // namespace px40ctl
