/*
 * Runs one line typed at the emulator's console against a CEmuServer and returns the text to
 * print, or an empty string for a blank line. The first word picks the command, and numeric
 * arguments come word by word from ReadInt. The knob, report, custom and levels commands go
 * through the server's reporting methods. The other commands read or change SEmuState inside
 * WithState, which hands the state to a lambda and gives back its result. Stored values are shown
 * through CardValue, so a packed part is read out of its carrier word.
 */
#include "emu/EmuConsole.h"

#include "emu/EmuEffects.h"
#include "emu/EmuServer.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace vy::emu {
namespace {

constexpr const char* kHelp = "knob N VALUE           turn a knob: parameter N takes VALUE (report 0x9e;\n"
                              "                       the effect number loads that effect)\n"
                              "report N...            report the stored values of parameters N...\n"
                              "custom SLOT N=V...     change custom slot SLOT on the card (report 0x9a)\n"
                              "levels RATE [L...]     level reports RATE times a second (0 stops)\n"
                              "refuse-above BYTES     refuse sounds longer than BYTES\n"
                              "version HW FW [TYPE]   device information bytes (23 reads V2.3)\n"
                              "params                 the current parameter values\n"
                              "slot SLOT              the values of custom slot SLOT\n"
                              "sounds                 the sound slots received\n"
                              "effect-file            the last effect file received\n";

// Takes the next whitespace-separated word and accepts it only if strtol, with base 0, uses all of
// it: '0x1F' gives 31, while '12ab' fails. The word is consumed even on failure, so a loop reading
// numbers stops at the first bad one.
bool ReadInt(std::istringstream& in, long& value)
{
    std::string word;
    if (!(in >> word))
        return false;
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 0);
    return end && *end == '\0' && end != word.c_str();
}

// The values the card holds; a packed part is shown from its word.
std::string Values(const SEmuProduct& product, const SEmuParamStore& store)
{
    std::string text;
    for (int n = 0; n < kEmuParamCount; ++n) {
        const std::optional<int32_t> value = CardValue(product, store, n);
        if (!value)
            continue;
        text += std::to_string(n) + "=" + std::to_string(*value);
        if (IsMergedPart(product, n))
            text += " (in " + std::to_string(CardNumber(product, n)) + ")";
        text += "\n";
    }
    return text.empty() ? "(none)\n" : text;
}

} // namespace

std::string RunConsoleCommand(CEmuServer& server, const std::string& line)
{
    std::istringstream in(line);
    std::string command;
    // A blank or all-whitespace line yields no command and no output.
    if (!(in >> command))
        return {};
    if (command == "help")
        return kHelp;
    if (command == "knob") {
        long number = 0, value = 0;
        if (!ReadInt(in, number) || !ReadInt(in, value))
            return "usage: knob N VALUE\n";
        // The server decides whether the number is valid. On success the echoed value is the one
        // typed, not the one stored.
        if (!server.TurnKnob(static_cast<int>(number), static_cast<int32_t>(value)))
            return "no parameter " + std::to_string(number) + " (0 to 63)\n";
        return "parameter " + std::to_string(number) + " = " + std::to_string(value) + " reported\n";
    }
    if (command == "report") {
        std::vector<int> numbers;
        long number = 0;
        // Reading stops at the first word that is not a whole number, so 'report 1 2 x 3' reports
        // 1 and 2 only.
        while (ReadInt(in, number))
            numbers.push_back(static_cast<int>(number));
        if (numbers.empty())
            return "usage: report N...\n";
        // ReportParams returns how many hosts were sent the report.
        return "reported to " + std::to_string(server.ReportParams(numbers)) + " host(s)\n";
    }
    if (command == "custom") {
        long slot = 0;
        if (!ReadInt(in, slot))
            return "usage: custom SLOT N=V...\n";
        std::vector<std::pair<int, int32_t>> values;
        std::string pair;
        while (in >> pair) {
            int number = 0, value = 0;
            char rest = 0;
            // Exactly two conversions are required. A trailing character makes sscanf return 3, so
            // '3=5x' is rejected, and so is '3=', which returns 1.
            if (std::sscanf(pair.c_str(), "%d=%d%c", &number, &value, &rest) != 2)
                return "usage: custom SLOT N=V...\n";
            values.emplace_back(number, value);
        }
        // With no pairs the slot is still passed on, with an empty value list.
        if (!server.ChangeCustomEffect(static_cast<int>(slot), values))
            return "no custom slot " + std::to_string(slot) + "\n";
        return "custom slot " + std::to_string(slot) + " changed\n";
    }
    if (command == "levels") {
        long rate = 0, level = 0;
        if (!ReadInt(in, rate) || rate < 0 || rate > 1000)
            return "usage: levels RATE [L...] (RATE 0 to 1000)\n";
        std::vector<uint8_t> levels;
        // Each level is cut to its low byte, so 300 becomes 44.
        while (ReadInt(in, level))
            levels.push_back(static_cast<uint8_t>(level));
        server.SetLevelReports(static_cast<int>(rate), levels);
        return rate ? "level reports " + std::to_string(rate) + " a second\n" : "level reports off\n";
    }
    if (command == "refuse-above") {
        long bytes = 0;
        // The limit must fit in 24 bits. It is written straight into the state, with no server
        // call.
        if (!ReadInt(in, bytes) || bytes < 0 || bytes > 0xFFFFFF)
            return "usage: refuse-above BYTES (0 to 16777215)\n";
        server.WithState([&](SEmuState& state) { state.soundMaxLength = static_cast<uint32_t>(bytes); });
        return "sounds over " + std::to_string(bytes) + " bytes are refused\n";
    }
    if (command == "version") {
        long hardware = 0, firmware = 0, type = -1;
        if (!ReadInt(in, hardware) || !ReadInt(in, firmware))
            return "usage: version HW FW [TYPE]\n";
        // TYPE is optional; without it the device type the state holds is left as it was.
        const bool withType = ReadInt(in, type);
        server.WithState([&](SEmuState& state) {
            state.hardwareVersion = static_cast<uint8_t>(hardware);
            state.firmwareVersion = static_cast<uint8_t>(firmware);
            if (withType)
                state.deviceType = static_cast<uint8_t>(type);
        });
        return "device information set\n";
    }
    if (command == "params")
        return server.WithState([](SEmuState& state) { return Values(state.product, state.params); });
    if (command == "slot") {
        long slot = 0;
        if (!ReadInt(in, slot))
            return "usage: slot SLOT\n";
        return server.WithState([&](SEmuState& state) -> std::string {
            // Slots are numbered from 1 at the console and from 0 in customSlots, so 'slot 1'
            // shows customSlots[0].
            if (slot < 1 || slot > static_cast<long>(state.customSlots.size()))
                return "no custom slot " + std::to_string(slot) + "\n";
            return Values(state.product, state.customSlots[static_cast<size_t>(slot - 1)]);
        });
    }
    if (command == "sounds") {
        return server.WithState([](SEmuState& state) {
            std::string text;
            // One line per received sound slot, showing received packets over expected packets.
            for (const auto& [slot, sound] : state.sounds) {
                text += "slot " + std::to_string(slot) + ": " + std::to_string(sound.length) + " bytes, "
                    + std::to_string(sound.receivedCount) + "/" + std::to_string(sound.packets) + " packets"
                    + (sound.complete ? ", complete\n" : "\n");
            }
            return text.empty() ? std::string("(none)\n") : text;
        });
    }
    if (command == "effect-file") {
        return server.WithState([](SEmuState& state) {
            const SEmuEffectFile& file = state.lastEffectFile;
            // Only a fully received effect file is described; a partial one prints '(none)'.
            if (!file.complete)
                return std::string("(none)\n");
            return "number " + std::to_string(file.number) + ": " + std::to_string(file.headers.size())
                + " block(s), list A " + std::to_string(file.listA.size()) + ", list B "
                + std::to_string(file.listB.size()) + ", list C " + std::to_string(file.listC.size()) + " items\n";
        });
    }
    return "unknown command '" + command + "' (help lists them)\n";
}

} // namespace vy::emu
