// px40ctl ini: read and write the program's INI settings files.
#include "Command.h"

#include "base/HexText.h"
#include "base/PrivateProfile.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

namespace px40ctl {
namespace ini {

// One object serves every ini subcommand; only the chosen subcommand's options are filled.
struct IniArgs {
    std::string file;
    std::string section;
    std::string key;
    std::string value;
    std::string defaultText;
    int defaultInt = 0;
    // Record size for get-struct, limited by its range check to 1 byte through 1 MiB.
    size_t size = 0;
};

// withKey is false for delete, which declares KEY itself as optional.
void AddPositionals(CLI::App* sub, IniArgs& args, bool withKey)
{
    sub->add_option("FILE", args.file, "INI file")->required();
    sub->add_option("SECTION", args.section, "Section name")->required();
    if (withKey)
        sub->add_option("KEY", args.key, "Key name")->required();
}

// False (with the message and exit code set) when the key is not there.
bool KeyPresent(const IniArgs& args, int& exitCode)
{
    // The file's existence is checked only to word the message.
    if (vy::CPrivateProfile::HasKey(args.file, args.section, args.key))
        return true;
    PrintError("no key " + args.key + " in section [" + args.section + "] of " + args.file
        + (std::filesystem::exists(args.file) ? "" : " (the file does not exist)"));
    exitCode = kExitFailed;
    return false;
}

// False (with the message and exit code set) when the key or value cannot be
// stored, so that the user hears why rather than "cannot write".
bool Storable(const IniArgs& args, std::string_view value, int& exitCode)
{
    const std::string why = vy::CPrivateProfile::WhyNotStorable(args.section, args.key, value);
    if (why.empty())
        return true;
    PrintError("cannot store [" + args.section + "] " + args.key + ": " + why);
    // A usage error rather than an I/O failure, since the argument itself cannot be stored.
    exitCode = kExitUsage;
    return false;
}

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<IniArgs>();
    CLI::App* ini = app.add_subcommand("ini", "Read and write INI settings files (UTF-16, as the program stores them)");
    // Exactly one of get, get-int, get-struct, set, set-struct or delete must follow ini.
    ini->require_subcommand(1);

    CLI::App* get = ini->add_subcommand("get", "Print a key's string value");
    AddPositionals(get, *args, true);
    CLI::Option* textDefault = get->add_option(
        "--default", args->defaultText, "Printed when the key is absent (otherwise that is an error)");
    get->callback([args, textDefault, &exitCode] {
        // count() is nonzero whenever --default appears, even as --default "", so a given default
        // makes an absent key print it instead of failing.
        if (!textDefault->count() && !KeyPresent(*args, exitCode))
            return;
        std::cout << vy::CPrivateProfile::GetString(args->file, args->section, args->key, args->defaultText) << '\n';
        exitCode = kExitOk;
    });

    CLI::App* getInt = ini->add_subcommand("get-int", "Print a key's integer value");
    AddPositionals(getInt, *args, true);
    CLI::Option* intDefault = getInt->add_option(
        "--default", args->defaultInt, "Printed when the key is absent (otherwise an error) or empty");
    getInt->callback([args, intDefault, &exitCode] {
        if (!intDefault->count() && !KeyPresent(*args, exitCode))
            return;
        // Without --default this path runs only for a present key, so defaultInt stays at its 0.
        std::cout << vy::CPrivateProfile::GetInt(args->file, args->section, args->key, args->defaultInt) << '\n';
        exitCode = kExitOk;
    });

    CLI::App* getStruct = ini->add_subcommand("get-struct", "Print a stored record's bytes as hex");
    AddPositionals(getStruct, *args, true);
    // 1 << 20 is 1048576 bytes; the buffer below is sized exactly to SIZE.
    getStruct->add_option("SIZE", args->size, "Record size in bytes")->required()->check(CLI::Range(1, 1 << 20));
    getStruct->callback([args, &exitCode] {
        std::vector<uint8_t> bytes(args->size);
        if (!vy::CPrivateProfile::GetStruct(args->file, args->section, args->key, bytes.data(), bytes.size())) {
            PrintError("no record of " + std::to_string(args->size) + " bytes at [" + args->section + "] " + args->key
                + " (absent, or its size or checksum does not match)");
            exitCode = kExitFailed;
            return;
        }
        std::cout << vy::FormatHexBytes(bytes.data(), bytes.size()) << '\n';
        exitCode = kExitOk;
    });

    CLI::App* set = ini->add_subcommand("set", "Write a key's string value");
    AddPositionals(set, *args, true);
    set->add_option("VALUE", args->value, "Value")->required();
    set->callback([args, &exitCode] {
        // Checked before writing so the user hears the reason rather than a bare write failure.
        if (!Storable(*args, args->value, exitCode))
            return;
        if (!vy::CPrivateProfile::WriteString(args->file, args->section, args->key, args->value)) {
            PrintError("cannot write " + args->file);
            exitCode = kExitFailed;
            return;
        }
        exitCode = kExitOk;
    });

    CLI::App* setStruct = ini->add_subcommand("set-struct", "Write a record given as hex bytes");
    AddPositionals(setStruct, *args, true);
    setStruct->add_option("HEX", args->value, "Record bytes as hex")->required();
    setStruct->callback([args, &exitCode] {
        std::vector<uint8_t> bytes;
        // E.g. "0a1b" gives bytes 0x0a and 0x1b.
        if (!vy::ParseHexBytes(args->value, bytes)) {
            PrintError("HEX must be an even number of hex digits");
            exitCode = kExitUsage;
            return;
        }
        // Storability is checked on the encoded text, since that text is what lands in the file.
        if (!Storable(*args, vy::EncodeProfileStruct(bytes.data(), bytes.size()), exitCode))
            return;
        if (!vy::CPrivateProfile::WriteStruct(args->file, args->section, args->key, bytes.data(), bytes.size())) {
            PrintError("cannot write " + args->file);
            exitCode = kExitFailed;
            return;
        }
        exitCode = kExitOk;
    });

    CLI::App* remove = ini->add_subcommand("delete", "Delete a key, or a whole section when no key is given");
    AddPositionals(remove, *args, false);
    // Optional here; left out, it stays empty and selects DeleteSection.
    remove->add_option("KEY", args->key, "Key name");
    remove->callback([args, &exitCode] {
        // An empty key, given or not, deletes the whole section.
        bool ok = args->key.empty() ? vy::CPrivateProfile::DeleteSection(args->file, args->section)
                                    : vy::CPrivateProfile::DeleteKey(args->file, args->section, args->key);
        if (!ok) {
            PrintError("cannot write " + args->file);
            exitCode = kExitFailed;
            return;
        }
        exitCode = kExitOk;
    });
}

// Registration happens during static initialization.
CCommandRegistrar registrar("ini", Setup);

} // namespace ini
} // namespace px40ctl
