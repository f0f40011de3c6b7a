// px40ctl pads: inspect the sound pad file (mood.db).
#include "Command.h"
#include "JsonOutput.h"

#include "base/HotkeyText.h"
#include "base/UserFolders.h"
#include "store/SoundPadStore.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace px40ctl {
namespace pads {

// Arguments of pads show. An empty file means the callback substitutes the default mood.db path.
struct ShowArgs {
    std::string file;
    bool json = false;
};

// Labels for the three known sound kinds. Any other stored value prints as "unknown" rather than
// failing.
const char* KindText(int32_t kind)
{
    switch (kind) {
    case vy::kSoundKindBuiltIn:
        return "built-in";
    case vy::kSoundKindFile:
        return "file";
    case vy::kSoundKindCloud:
        return "cloud";
    default:
        return "unknown";
    }
}

// Formats minutes and seconds, each padded to two digits. For example, 125 gives "02:05". Minutes
// are not wrapped into hours, so 3700 gives "61:40".
std::string Duration(int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

// Builds one JSON array in stored order, and index is the position in the vector. The hotkey key
// is added only when withHotkeys is set, so local and downloaded entries have no hotkey member at
// all, not a null one. A cloud id of 0 is written as null.
Json::Value ListJson(const std::vector<vy::SoundItem>& items, bool withHotkeys)
{
    Json::Value list(Json::arrayValue);
    for (size_t i = 0; i < items.size(); ++i) {
        const vy::SoundItem& item = items[i];
        Json::Value entry(Json::objectValue);
        entry["index"] = static_cast<Json::UInt>(i);
        if (withHotkeys)
            entry["hotkey"] = TextOrNull(vy::HotkeyText(item.hotkey));
        entry["kind"] = KindText(item.kind);
        entry["cloud_id"] = item.cloudId != 0 ? Json::Value(item.cloudId) : Json::Value();
        entry["name"] = item.Name();
        entry["path"] = item.Path();
        list.append(entry);
    }
    return list;
}

// Text counterpart of ListJson with the same fields in the same order. An empty hotkey text prints
// as "-" padded to 16 columns. The cloud id appears only when nonzero.
void PrintList(const char* title, const std::vector<vy::SoundItem>& items, bool withHotkeys)
{
    std::printf("%s (%zu):\n", title, items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const vy::SoundItem& item = items[i];
        if (withHotkeys) {
            std::string hotkey = vy::HotkeyText(item.hotkey);
            std::printf("  %zu  %-16s", i, hotkey.empty() ? "-" : hotkey.c_str());
        } else {
            std::printf("  %zu", i);
        }
        std::printf("  %-8s", KindText(item.kind));
        if (item.cloudId != 0)
            std::printf("  cloud id %d", item.cloudId);
        std::printf("  %s  %s\n", item.Name().c_str(), item.Path().c_str());
    }
}

// JSON form of Show. last_played is null when both name and path are empty, the same test the text
// form uses for "none". The three load-report counters are always written, even when zero, while
// the text form prints only the nonzero ones.
void PrintShowJson(const std::string& file, const vy::CSoundPadStore& store)
{
    Json::Value document(Json::objectValue);
    document["file"] = file;
    document["volume"] = store.GetVolume();
    document["favorites"] = ListJson(store.GetFavorites(), true);
    document["local"] = ListJson(store.GetLocalItems(), false);
    document["downloaded"] = ListJson(store.GetDownloadedItems(), false);
    // Held by reference into the store, which lives in the caller for the whole call.
    const vy::SoundItem& last = store.GetLastPlayed();
    if (last.Name().empty() && last.Path().empty()) {
        document["last_played"] = Json::Value();
    } else {
        Json::Value played(Json::objectValue);
        played["name"] = last.Name();
        played["path"] = last.Path();
        played["seconds"] = store.GetLastTotal();
        document["last_played"] = played;
    }
    const vy::CSoundPadStore::LoadReport& report = store.GetLoadReport();
    document["skipped_damaged"] = report.damaged;
    document["skipped_missing_files"] = report.missingFiles;
    document["kept_unavailable"] = report.unavailable;
    PrintJson(document);
}

// Loads the store once. Then either the JSON or the text form is printed from it. A load failure
// prints only the error and returns kExitFailed.
int Show(const std::string& file, bool json)
{
    vy::CSoundPadStore store;
    if (!store.LoadFile(file)) {
        PrintError("no sound pad file at " + file);
        return kExitFailed;
    }
    if (json) {
        PrintShowJson(file, store);
        return kExitOk;
    }
    std::printf("file: %s\n", file.c_str());
    std::printf("volume: %d\n", store.GetVolume());
    PrintList("favorites", store.GetFavorites(), true);
    PrintList("local", store.GetLocalItems(), false);
    PrintList("downloaded", store.GetDownloadedItems(), false);
    const vy::SoundItem& last = store.GetLastPlayed();
    // Both name and path must be empty to count as nothing played. A pad with only one of them is
    // still printed.
    if (last.Name().empty() && last.Path().empty())
        std::printf("last played: none\n");
    else
        std::printf("last played: %s  %s  %s\n", last.Name().c_str(), last.Path().c_str(),
            Duration(store.GetLastTotal()).c_str());
    // Each counter line appears only when its count is positive, so a cleanly loaded file ends
    // after the last-played line.
    const vy::CSoundPadStore::LoadReport& report = store.GetLoadReport();
    if (report.damaged > 0)
        std::printf("skipped: %d damaged entries\n", report.damaged);
    if (report.missingFiles > 0)
        std::printf("skipped: %d entries whose file is gone\n", report.missingFiles);
    if (report.unavailable > 0)
        std::printf("kept: %d local entries whose file is missing\n", report.unavailable);
    return kExitOk;
}

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<ShowArgs>();
    CLI::App* pads = app.add_subcommand("pads", "Inspect the sound pad file (mood.db)");
    // With exactly one subcommand required, "pads" alone is a usage error. show is the only
    // subcommand defined.
    pads->require_subcommand(1);
    CLI::App* show = pads->add_subcommand("show",
        "Print the favorites with their hotkeys, the local and downloaded pads, the volume and the last "
        "played pad");
    show->add_option("FILE", args->file, "Sound pad file (default: the installed program's mood.db)");
    AddJsonFlag(show, args->json);
    show->callback([args, &exitCode] {
        // With no FILE, the path is data/mood.db under the user data folder. stdout is flushed
        // because Show writes through printf, so its output is out before control returns to the
        // caller.
        exitCode = Show(args->file.empty() ? (vy::UserDataFolder() + "/data/mood.db") : args->file, args->json);
        std::fflush(stdout);
    });
}

CCommandRegistrar registrar("pads", Setup);

} // namespace pads
} // namespace px40ctl
