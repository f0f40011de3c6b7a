// px40ctl workspace show: what the program stored in a user's settings file
// (data.db), read with the product definitions the program reads it with.
#include "Command.h"
#include "DefinitionSource.h"
#include "JsonOutput.h"

#include "base/HotkeyText.h"
#include "base/PrivateProfile.h"
#include "base/UserFolders.h"
#include "model/ArchiveResourceProvider.h"
#include "model/RuleSet.h"
#include "protocol/SettingsFile.h"
#include "protocol/VYAudioProtocol.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace px40ctl {
namespace workspace {

// Arguments of workspace show. An empty userDir means the user data folder, and source is filled
// by AddDefinitionOptions.
struct ShowArgs {
    std::string userDir;
    DefinitionSource source;
    bool json = false;
};

// Labels for the eight known effect kinds. Any other value prints "unknown kind" instead of
// failing.
const char* KindText(int32_t kind)
{
    switch (kind) {
    case vy::kEffectKindBuiltIn:
        return "built-in";
    case vy::kEffectKindDeviceCustom:
        return "device custom slot";
    case vy::kEffectKindMyCustom:
        return "my effect";
    case vy::kEffectKindFileList:
        return "effect-file list";
    case vy::kEffectKindExtraList:
        return "second list";
    case vy::kEffectKindDownloaded:
        return "downloaded";
    case vy::kEffectKindFile:
        return "effect file";
    case vy::kEffectKindCloudFile:
        return "cloud effect file";
    default:
        return "unknown kind";
    }
}

// A hotkey's text, null for none.
Json::Value HotkeyJson(int32_t hotkey)
{
    // Zero is the only value treated as no hotkey. Any other value, including a negative one, is
    // reinterpreted as unsigned before formatting.
    return hotkey == 0 ? Json::Value() : Json::Value(vy::HotkeyText(static_cast<uint32_t>(hotkey)));
}

// Empty for a null hotkey, otherwise the text in brackets after two spaces, ready to append to a
// printed line.
std::string HotkeySuffix(const Json::Value& hotkey)
{
    return hotkey.isNull() ? std::string() : "  [" + hotkey.asString() + "]";
}

// Records present in the file that could not be read (wrong size, bad
// check byte) among the keys "0" .. count-1 of a section.
int DamagedRecords(const vy::CSettingsFile& settings, const std::string& section, size_t count)
{
    // Only keys the file actually contains are checked. A missing key is not damage, since the
    // workspace then shows a default, but a present key that ReadEffect cannot decode is counted.
    int damaged = 0;
    const std::string path = settings.Path();
    for (size_t i = 0; i < count; ++i) {
        vy::EffectRecord record;
        const std::string key = std::to_string(i);
        if (vy::CPrivateProfile::HasKey(path, section, key) && !settings.ReadEffect(section, key, record))
            ++damaged;
    }
    return damaged;
}

// What the workspace left out, as pads show says it.
void AddSkipped(const vy::CSettingsFile& settings, const vy::CVYAudioProtocol& workspace, const vy::LoadReport& report,
    Json::Value& document)
{
    // downloads_skipped is how many of the counted downloads the workspace did not keep. With a
    // count of 5 and 3 loaded it is 2. A count of zero, a negative count, or one not above the
    // loaded number gives 0.
    const int counted = settings.GetInt(vy::settings::kDefaultDownloadSection, vy::settings::kCount, 0);
    const size_t present = workspace.Downloaded().size();
    document["downloads_counted"] = counted;
    document["downloads_skipped"]
        = counted > 0 && static_cast<size_t>(counted) > present ? static_cast<Json::UInt64>(counted - present) : 0u;
    // Each section is checked over exactly as many keys as the workspace has slots for it.
    document["damaged_custom_slots"] = DamagedRecords(
        settings, vy::settings::kDeviceCustomEffect, static_cast<size_t>(workspace.DeviceCustomEffectCount()));
    document["damaged_my_effects"]
        = DamagedRecords(settings, vy::settings::kMyCustomEffect, workspace.MyEffects().size());
    // Notes from the second definition load, copied in order.
    Json::Value notes(Json::arrayValue);
    for (const std::string& note : report.notes)
        notes.append(note);
    document["definition_notes"] = notes;
}

// Everything shown, as one document: the text is printed from it.
Json::Value Gather(const std::string& settingsPath, const std::string& resourceFolder, const std::string& definitions,
    const vy::CSettingsFile& settings, const vy::RuleSet& rules, const vy::CVYAudioProtocol& workspace,
    const vy::LoadReport& report)
{
    // Builds every section in a fixed order. PrintText reads back only these keys, so the text and
    // JSON forms always show the same data.
    Json::Value document(Json::objectValue);
    document["settings_file"] = settingsPath;
    document["definitions"] = definitions;
    vy::EffectRecord stored;
    // A current effect that cannot be read from the last-status section is written as null rather
    // than partly filled.
    if (settings.ReadEffect(vy::settings::kLastStatus, vy::settings::kCurrentEffect, stored)) {
        Json::Value current(Json::objectValue);
        current["name"] = stored.Name();
        current["kind"] = KindText(stored.kind);
        current["index"] = stored.index;
        // The card's own state is adopted at connection instead.
        current["used"] = !rules.SupportSyncDeviceParams();
        document["current_effect"] = current;
    } else {
        document["current_effect"] = Json::Value();
    }

    // One vector holds the default effects followed by the device custom slots. It is indexed by
    // global effect number below.
    const std::vector<vy::EffectRecord>& effects = workspace.Effects();
    Json::Value slots(Json::arrayValue);
    // Custom slots follow the default effects in the global numbering. With 10 default effects,
    // slot 0 is effect 10 and slot 3 is effect 13.
    for (int32_t s = 0; s < workspace.DeviceCustomEffectCount(); ++s) {
        const int32_t global = workspace.DefaultEffectCount() + s;
        const vy::EffectRecord& record = effects[static_cast<size_t>(global)];
        vy::EffectRecord probe;
        Json::Value slot(Json::objectValue);
        slot["number"] = global;
        slot["slot"] = s;
        slot["name"] = record.Name();
        slot["effect_number"] = record.Value(workspace.EffectNumberParam());
        // probe itself is discarded. Only whether a readable record exists under that key matters,
        // telling a stored slot from one showing the workspace default.
        slot["stored"] = settings.ReadEffect(vy::settings::kDeviceCustomEffect, std::to_string(s), probe);
        slot["hotkey"] = HotkeyJson(record.hotkey);
        slots.append(slot);
    }
    document["device_custom_slots"] = slots;

    Json::Value mine(Json::arrayValue);
    for (size_t s = 0; s < workspace.MyEffects().size(); ++s) {
        const vy::EffectRecord& record = workspace.MyEffects()[s];
        Json::Value slot(Json::objectValue);
        // My effects are numbered after all device effects. With 16 device effects, slot 2 is
        // effect 18.
        slot["number"] = workspace.DeviceEffectCount() + static_cast<int32_t>(s);
        slot["slot"] = static_cast<Json::UInt64>(s);
        slot["empty"] = record.empty != 0;
        // An empty slot gets null name, effect number and hotkey, so consumers can tell it from a
        // named effect.
        slot["name"] = record.empty ? Json::Value() : Json::Value(record.Name());
        slot["effect_number"] = record.empty ? Json::Value() : Json::Value(record.Value(workspace.EffectNumberParam()));
        slot["hotkey"] = record.empty ? Json::Value() : HotkeyJson(record.hotkey);
        mine.append(slot);
    }
    document["my_effects"] = mine;

    Json::Value files(Json::arrayValue);
    std::error_code error;
    for (size_t i = 0; i < workspace.EffectFiles().size(); ++i) {
        const vy::EffectRecord& record = workspace.EffectFiles()[i];
        Json::Value file(Json::objectValue);
        file["index"] = static_cast<Json::UInt64>(i);
        file["name"] = record.Name();
        file["path"] = record.Path();
        // Paths are resolved against the resource folder. The error_code overload means a path
        // that cannot be checked reports as missing instead of throwing.
        file["missing"] = !std::filesystem::is_regular_file(resourceFolder + "/" + record.Path(), error);
        files.append(file);
    }
    document["effect_files"] = files;

    Json::Value downloaded(Json::arrayValue);
    for (const vy::EffectRecord& record : workspace.Downloaded()) {
        Json::Value entry(Json::objectValue);
        entry["cloud_id"] = record.cloudId;
        entry["name"] = record.Name();
        entry["kind"] = KindText(record.kind);
        entry["path"] = record.Path();
        downloaded.append(entry);
    }
    document["downloaded_effects"] = downloaded;

    Json::Value hotkeys(Json::arrayValue);
    // The effect name is looked up first in the device effect list. Past its end, the number minus
    // the device effect count is tried as a my-effect slot. For example, with 20 effects, 16
    // device effects and 8 my-effect slots, number 22 names my-effect slot 6.
    for (const auto& [global, hotkey] : workspace.Hotkeys()) {
        Json::Value entry(Json::objectValue);
        entry["number"] = global;
        entry["hotkey"] = vy::HotkeyText(hotkey);
        entry["effect"] = Json::Value(); // null: no effect has that number
        if (global < static_cast<int32_t>(effects.size()))
            entry["effect"] = effects[static_cast<size_t>(global)].Name();
        else if (global - workspace.DeviceEffectCount() < static_cast<int32_t>(workspace.MyEffects().size()))
            entry["effect"] = workspace.MyEffects()[static_cast<size_t>(global - workspace.DeviceEffectCount())].Name();
        hotkeys.append(entry);
    }
    document["effect_hotkeys"] = hotkeys;
    // Added last, after all listed sections, and reads the same settings and workspace.
    AddSkipped(settings, workspace, report, document);
    return document;
}

// Prints from the gathered document only. Sizes use %u because Json::Value::size returns an
// unsigned count.
void PrintText(const Json::Value& d)
{
    std::printf("settings file   %s\n", d["settings_file"].asCString());
    std::printf("definitions     %s\n", d["definitions"].asCString());
    const Json::Value& current = d["current_effect"];
    if (current.isNull())
        std::printf("current effect  none stored\n");
    else
        std::printf("current effect  %s (%s %d)%s\n", current["name"].asCString(), current["kind"].asCString(),
            current["index"].asInt(),
            current["used"].asBool() ? "" : ", not used: the card's own state is adopted at connection");

    std::printf("device custom slots (%u):\n", d["device_custom_slots"].size());
    for (const Json::Value& slot : d["device_custom_slots"])
        std::printf("  %2d  slot %d  %s  effect number 0x%02x  (%s)%s\n", slot["number"].asInt(), slot["slot"].asInt(),
            slot["name"].asCString(), slot["effect_number"].asInt(), slot["stored"].asBool() ? "stored" : "default",
            HotkeySuffix(slot["hotkey"]).c_str());
    std::printf("my effects (%u slots):\n", d["my_effects"].size());
    for (const Json::Value& slot : d["my_effects"]) {
        if (slot["empty"].asBool())
            std::printf("  %2d  slot %d  (empty)\n", slot["number"].asInt(), slot["slot"].asInt());
        else
            std::printf("  %2d  slot %d  %s  effect number 0x%02x%s\n", slot["number"].asInt(), slot["slot"].asInt(),
                slot["name"].asCString(), slot["effect_number"].asInt(), HotkeySuffix(slot["hotkey"]).c_str());
    }
    std::printf("effect files (%u):\n", d["effect_files"].size());
    for (const Json::Value& file : d["effect_files"])
        std::printf("  %2d  %s  %s%s\n", file["index"].asInt(), file["name"].asCString(), file["path"].asCString(),
            file["missing"].asBool() ? "  (missing)" : "");
    std::printf("downloaded effects (%u):\n", d["downloaded_effects"].size());
    for (const Json::Value& entry : d["downloaded_effects"])
        std::printf("  cloud id %d  %s  %s  %s\n", entry["cloud_id"].asInt(), entry["name"].asCString(),
            entry["kind"].asCString(), entry["path"].asCString());
    std::printf("effect hotkeys (%u):\n", d["effect_hotkeys"].size());
    for (const Json::Value& entry : d["effect_hotkeys"])
        std::printf("  %2d  %-16s %s\n", entry["number"].asInt(), entry["hotkey"].asCString(),
            entry["effect"].isNull() ? "(no effect)" : entry["effect"].asCString());

    // Each skipped line appears only when its count is positive. The definition notes always
    // follow, one line each.
    if (d["downloads_skipped"].asUInt64() > 0)
        std::printf("skipped: %llu of the %d downloaded effects the file counts (damaged or missing records)\n",
            static_cast<unsigned long long>(d["downloads_skipped"].asUInt64()), d["downloads_counted"].asInt());
    if (d["damaged_custom_slots"].asInt() > 0)
        std::printf("skipped: %d damaged device custom slot records (the defaults are shown)\n",
            d["damaged_custom_slots"].asInt());
    if (d["damaged_my_effects"].asInt() > 0)
        std::printf("skipped: %d damaged my-effect records (shown as empty)\n", d["damaged_my_effects"].asInt());
    for (const Json::Value& note : d["definition_notes"])
        std::printf("definitions: %s\n", note.asCString());
}

void Show(const ShowArgs& args, int& exitCode)
{
    // The settings file is data/res/data.db under the user folder, with the resource folder
    // data/res beside the effect files.
    const std::string userDir = args.userDir.empty() ? vy::UserDataFolder() : args.userDir;
    const std::string resourceFolder = userDir + "/data/res";
    const std::string settingsPath = resourceFolder + "/data.db";
    std::error_code error;
    // A missing settings file fails before any definitions are opened, so nothing is read in that
    // case.
    if (!std::filesystem::is_regular_file(settingsPath, error)) {
        PrintError("no settings file " + settingsPath + " (the program has not run for this user yet?)");
        exitCode = kExitFailed;
        return;
    }
    DefinitionSource source = args.source;
    // Only when neither an archive nor a data folder was given does the layout archive in the
    // resource folder become the source.
    if (source.archive.empty() && source.dataDir.empty())
        source.archive = resourceFolder + "/layout";
    OpenedDefinitions opened;
    std::string message;
    if (!OpenDefinitions(source, opened, message)) {
        PrintError(message);
        exitCode = kExitFailed;
        return;
    }

    // Read only: the file is attached, never created or written.
    vy::CSettingsFile settings;
    settings.Attach(settingsPath);
    // The definitions once more with a report: what the workspace bends or
    // leaves out of them is said below.
    LoadedDefinitions checked;
    LoadDefinitions(*opened.resources, checked);
    vy::RuleSet& rules = checked.rules;
    vy::CVYAudioProtocol workspace;
    // Configuration and links are set before Init. links holds the addresses of settings and
    // rules, both locals of this function, so the workspace is used only while they are alive.
    vy::SWorkspaceConfig config;
    config.resources = opened.resources.get();
    config.resourceFolder = resourceFolder;
    workspace.SetWorkspaceConfig(config);
    vy::SProtocolLinks links;
    links.settings = &settings;
    links.rules = &rules;
    workspace.SetLinks(links);
    workspace.Init();

    // opened.description names where the definitions came from, and checked.report supplies the
    // notes.
    const Json::Value document
        = Gather(settingsPath, resourceFolder, opened.description, settings, rules, workspace, checked.report);
    if (args.json)
        PrintJson(document);
    else
        PrintText(document);
    exitCode = kExitOk;
}

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<ShowArgs>();
    CLI::App* workspace = app.add_subcommand("workspace", "The program's stored effects and hotkeys");
    // Requiring one subcommand makes "workspace" alone a usage error; show is the only subcommand
    // defined.
    workspace->require_subcommand(1);
    CLI::App* show = workspace->add_subcommand(
        "show", "Print the current effect, custom slots, my effects, effect files, downloads and hotkeys of data.db");
    show->add_option("--user-dir", args->userDir, "User data folder (default $XDG_DATA_HOME/novarel/PX40)");
    AddDefinitionOptions(show, args->source);
    AddJsonFlag(show, args->json);
    // Show sets exitCode itself on every path, so the callback only forwards the parsed arguments.
    show->callback([args, &exitCode] { Show(*args, exitCode); });
}

CCommandRegistrar registrar("workspace", Setup);

} // namespace workspace
} // namespace px40ctl
