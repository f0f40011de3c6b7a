// px40ctl cloud: query the cloud service the way the program does and
// download the files its answers link to.
#include "Command.h"
#include "JsonOutput.h"

#include "cloud/CloudApi.h"
#include "cloud/CloudConfig.h"
#include "cloud/CloudReply.h"
#include "cloud/LibCurlHelper.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

namespace px40ctl {
namespace cloud {

// One instance serves every cloud subcommand, and only the options of the chosen subcommand are
// parsed into it. Fields no subcommand set keep their defaults, such as model "PX40" and model
// number 18.
struct CloudArgs {
    std::string baseUrl;
    std::string model = "PX40";
    int modelNumber = 18;
    int categoryId = 0;
    std::string url;
    std::string output;
    bool json = false;
};

// The settings for one call; false (with a message) for a bad base URL.
bool MakeSettings(const CloudArgs& args, vy::CloudSettings& settings)
{
    // When --base-url is empty, ResolveBaseUrl("") picks the address. NormalizeBaseUrl then checks
    // the result, and the error quotes whatever was given to --base-url.
    settings.baseUrl = args.baseUrl.empty() ? vy::CCloudConfig::ResolveBaseUrl("") : args.baseUrl;
    if (!vy::CCloudConfig::NormalizeBaseUrl(settings.baseUrl)) {
        PrintError("--base-url must be an http:// or https:// URL, not \"" + args.baseUrl + "\"");
        return false;
    }
    settings.modelName = args.model;
    settings.modelNumber = args.modelNumber;
    return true;
}

// The list subcommands: --base-url and --json.
void AddListOptions(CLI::App* sub, CloudArgs& args)
{
    AddJsonFlag(sub, args.json);
    sub->add_option("--base-url", args.baseUrl,
        std::string("Service base URL (default: $") + vy::CCloudConfig::kEnvironmentVariable + ", else "
            + vy::CCloudConfig::kDefaultBaseUrl + ")");
}

// A failed call in plain words: the program's own text, the URL and what
// went wrong with it, and where the service address comes from.
void PrintCloudFailure(const std::string& failureText, const std::string& baseUrl)
{
    // This reports the helper's last recorded failure. RunList clears it before the call, so it
    // describes only this call.
    const vy::CLibCurlHelper::Failure failure = vy::CLibCurlHelper::LastFailure();
    // When the call gave no text of its own, a generic sentence takes its place. The URL, cause
    // and service address follow on indented lines.
    std::string message = failureText.empty() ? std::string("the cloud service gave no usable answer") : failureText;
    if (!failure.cause.empty())
        message += "\n  " + failure.url + ": " + failure.cause;
    message += std::string("\n  the service is ") + baseUrl + " (from --base-url, else $"
        + vy::CCloudConfig::kEnvironmentVariable + ", else device.cfg or the built-in address); "
        + "point --base-url or " + vy::CCloudConfig::kEnvironmentVariable + " at a running service";
    PrintError(message);
}

// A category row: "ID\tNAME", or {id, name}.
void PrintIdName(int id, const std::string& name, Json::Value* rows)
{
    // A null `rows` means text mode, so the row prints as one tab-separated line instead of being
    // added to the JSON list.
    if (!rows) {
        std::cout << id << '\t' << name << '\n';
        return;
    }
    Json::Value row(Json::objectValue);
    row["id"] = id;
    row["name"] = name;
    rows->append(row);
}

// Runs one list call; prints its failure and sets the exit code. The call
// appends its rows to `rows` for --json (then printed as one list), or
// prints them as text when `rows` is null.
template <typename Call> void RunList(const std::shared_ptr<CloudArgs>& args, int& exitCode, Call call)
{
    vy::CloudSettings settings;
    // A bad base URL is counted as a usage error, not as a failed call.
    if (!MakeSettings(*args, settings)) {
        exitCode = kExitUsage;
        return;
    }
    vy::CCloudApi api(settings);
    std::string failureText;
    // Clearing here keeps a failure from an earlier call out of PrintCloudFailure.
    vy::CLibCurlHelper::ClearLastFailure();
    Json::Value rows(Json::arrayValue);
    // The call gets a place to put rows only when --json is set; otherwise it prints its own text
    // rows.
    if (!call(api, failureText, args->json ? &rows : nullptr)) {
        PrintCloudFailure(failureText, settings.baseUrl);
        exitCode = kExitFailed;
        return;
    }
    // JSON is printed only after the whole call has succeeded, so a failure leaves nothing of it
    // on standard output.
    if (args->json)
        PrintJson(rows);
    exitCode = kExitOk;
}

void Setup(CLI::App& app, int& exitCode)
{
    // All the subcommands bind their options into this one shared object, which the callbacks read
    // after parsing.
    auto args = std::make_shared<CloudArgs>();
    CLI::App* cloud = app.add_subcommand("cloud", "Query the cloud service and download its files");
    cloud->require_subcommand(1);

    CLI::App* effects = cloud->add_subcommand("effects", "List the cloud effects: id, category, name, URL");
    AddListOptions(effects, *args);
    effects->add_option("--model", args->model, "Device model name (\"PX40\" asks for genre 17, others for 18)");
    effects->callback([args, &exitCode] {
        RunList(args, exitCode, [](const vy::CCloudApi& api, std::string& failure, Json::Value* rows) {
            // The fetch fills a caller-supplied buffer of `kFixedBufferSize` bytes, passed as a
            // pointer and an int size.
            std::vector<char> buffer(vy::CLibCurlHelper::kFixedBufferSize);
            std::vector<vy::CloudEffectItem> items;
            if (!api.FetchCloudEffects(buffer.data(), static_cast<int>(buffer.size()), items, failure))
                return false;
            for (const auto& item : items) {
                // Category and name go through ShownLabelText in both text and JSON output; the
                // URL is printed as it came.
                const std::string category = vy::ShownLabelText(item.category);
                const std::string name = vy::ShownLabelText(item.name);
                if (!rows) {
                    std::cout << item.id << '\t' << category << '\t' << name << '\t' << item.url << '\n';
                    continue;
                }
                Json::Value row(Json::objectValue);
                row["id"] = item.id;
                row["category"] = category;
                row["name"] = name;
                row["url"] = item.url;
                rows->append(row);
            }
            return true;
        });
    });

    CLI::App* soundCategories = cloud->add_subcommand("sound-categories", "List the cloud sound categories: id, name");
    AddListOptions(soundCategories, *args);
    soundCategories->callback([args, &exitCode] {
        RunList(args, exitCode, [](const vy::CCloudApi& api, std::string& failure, Json::Value* rows) {
            std::vector<vy::CloudSoundCategory> categories;
            if (!api.FetchSoundCategories(categories, failure))
                return false;
            for (const auto& category : categories)
                PrintIdName(category.id, category.name, rows);
            return true;
        });
    });

    CLI::App* sounds = cloud->add_subcommand("sounds", "List the sounds of a cloud sound category: id, name, URL");
    sounds->add_option("CATEGORY_ID", args->categoryId, "Category id")->required();
    AddListOptions(sounds, *args);
    sounds->callback([args, &exitCode] {
        // This lambda captures `args` as well, to read the parsed CATEGORY_ID.
        RunList(args, exitCode, [args](const vy::CCloudApi& api, std::string& failure, Json::Value* rows) {
            std::vector<vy::CloudSoundRecord> records;
            if (!api.FetchCategorySounds(args->categoryId, records, failure))
                return false;
            for (const auto& record : records) {
                if (!rows) {
                    std::cout << record.id << '\t' << record.name << '\t' << record.url << '\n';
                    continue;
                }
                Json::Value row(Json::objectValue);
                row["id"] = record.id;
                row["name"] = record.name;
                row["url"] = record.url;
                rows->append(row);
            }
            return true;
        });
    });

    CLI::App* effectCategories
        = cloud->add_subcommand("effect-categories", "List the cloud effect categories: id, name");
    AddListOptions(effectCategories, *args);
    effectCategories->callback([args, &exitCode] {
        RunList(args, exitCode, [](const vy::CCloudApi& api, std::string& failure, Json::Value* rows) {
            std::vector<char> buffer(vy::CLibCurlHelper::kFixedBufferSize);
            std::vector<vy::EffectCategory> categories;
            if (!api.FetchEffectCategories(buffer.data(), static_cast<int>(buffer.size()), categories, failure))
                return false;
            for (const auto& category : categories)
                PrintIdName(category.id, category.name, rows);
            return true;
        });
    });

    CLI::App* paramGroups = cloud->add_subcommand(
        "param-groups", "List the cloud parameter groups: group id, slot, id, bitNum, paramNo (\"-\": none)");
    AddListOptions(paramGroups, *args);
    paramGroups->add_option("--model-number", args->modelNumber, "Device model number (18 for the PX40)");
    paramGroups->callback([args, &exitCode] {
        RunList(args, exitCode, [](const vy::CCloudApi& api, std::string& failure, Json::Value* rows) {
            std::vector<char> buffer(vy::CLibCurlHelper::kFixedBufferSize);
            std::vector<vy::ParamGroup> groups;
            if (!api.FetchParamGroups(buffer.data(), static_cast<int>(buffer.size()), groups, failure))
                return false;
            for (const auto& group : groups) {
                // Only the first `group.count` entries of each group are printed, one row per
                // slot, and the slot number is the entry's index.
                for (int slot = 0; slot < group.count; ++slot) {
                    const vy::ParamEntry& entry = group.entries[static_cast<size_t>(slot)];
                    // The `kNoParam` marker means the slot has no parameter. It prints as "-" in
                    // text and as null in JSON.
                    const bool none = entry.paramNo == vy::ParamEntry::kNoParam;
                    if (!rows) {
                        std::cout << group.id << '\t' << slot << '\t' << entry.id << '\t' << entry.bitNum << '\t';
                        if (none)
                            std::cout << "-\n";
                        else
                            std::cout << entry.paramNo << '\n';
                        continue;
                    }
                    Json::Value row(Json::objectValue);
                    row["group_id"] = group.id;
                    row["slot"] = slot;
                    row["id"] = entry.id;
                    row["bit_num"] = entry.bitNum;
                    row["param_no"] = none ? Json::Value() : Json::Value(entry.paramNo); // null: none
                    rows->append(row);
                }
            }
            return true;
        });
    });

    // `download` does not use the base URL or MakeSettings; it fetches the given URL as it stands.
    CLI::App* download = cloud->add_subcommand("download", "Download a file the service links to (3 s limit)");
    download->add_option("URL", args->url, "http:// or https:// URL")->required();
    download->add_option("-o,--output", args->output, "Local file to write")->required();
    download->callback([args, &exitCode] {
        int64_t size = -1;
        vy::CLibCurlHelper::ClearLastFailure();
        if (!vy::CLibCurlHelper::HttpGetFile(args->output, vy::CLibCurlHelper::NewHandle(), args->url, {}, &size)) {
            const std::string cause = vy::CLibCurlHelper::LastFailure().cause;
            PrintError("download of " + args->url + " to " + args->output + " failed"
                + (cause.empty() ? std::string() : ": " + cause)
                + (std::filesystem::exists(args->output) ? " (the file there is as it was)" : ""));
            exitCode = kExitFailed;
            return;
        }
        exitCode = kExitOk;
    });
}

// Registers this file's Setup under the name "cloud".
CCommandRegistrar registrar("cloud", Setup);

} // namespace cloud
} // namespace px40ctl
