/*
 * Builds the POST bodies for the cloud service's five calls, sends them through CLibCurlHelper and
 * turns the parsed reply data into category, sound, effect and parameter-group records.
 * GrowingCall takes a reply buffer that the helper allocates and frees it itself. FixedCall writes
 * into the caller's buffer and fails without a request when there is none. Both hand the bytes to
 * ReadCloudReply, which fills `data` or the failure text. Each Fetch method clears its output
 * first, so on failure the output is left empty; it also skips entries that are not objects and
 * cuts names to the record's limits.
 */
#include "cloud/CloudApi.h"

#include "base/Log.h"
#include "cloud/CloudReply.h"
#include "cloud/CloudTexts.h"

#include <cstdlib>
#include <memory>

namespace vy {
namespace {

// Lets unique_ptr release the reply the helper hands back with std::free on every return path of
// GrowingCall.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// A doubled "&" cut in half would show as a shortcut marker: drop the half.
std::string CutDoubledText(const std::string& doubled, size_t maxUnits)
{
    std::string cut = CutUtf16Units(doubled, maxUnits);
    // Counts the trailing '&' characters. After doubling, an odd count means the cut split a pair.
    // For "A&&B", a cut to 2 units gives "A&" (run 1, popped to "A"), and a cut to 3 gives "A&&"
    // (run 2, kept).
    size_t run = 0;
    while (run < cut.size() && cut[cut.size() - 1 - run] == '&')
        ++run;
    if (run % 2 == 1)
        cut.pop_back();
    return cut;
}

} // namespace

CCloudApi::CCloudApi(CloudSettings settings, CLibCurlHelper::CancelCheck cancel)
    : m_settings(std::move(settings))
    , m_cancel(std::move(cancel))
{
}

std::string CCloudApi::CategorySoundsBody(int categoryId)
{
    return "categoryId=" + std::to_string(categoryId);
}

std::string CCloudApi::CloudEffectsBody(const std::string& modelName)
{
    // Only the exact name "PX40" maps to genre 17; every other name, an empty one included, asks
    // for 18. A pageSize of 10000 asks for the list in a single page.
    return modelName == "PX40" ? "genreId=17&pageNumber=1&categoryId=-1&pageSize=10000"
                               : "genreId=18&pageNumber=1&categoryId=-1&pageSize=10000";
}

std::string CCloudApi::EffectCategoriesBody()
{
    return "token=&type=1";
}

std::string CCloudApi::ParamGroupsBody(int modelNumber)
{
    return "token=&genreId=" + std::to_string(modelNumber);
}

bool CCloudApi::GrowingCall(const char* path, const char* body, const char* requestText, const char* parseText,
    Json::Value& data, std::string& failureText) const
{
    char* raw = nullptr;
    // `body` may be null; FetchSoundCategories passes none.
    int length = CLibCurlHelper::HttpPost(Url(path), body, &raw, m_cancel);
    std::unique_ptr<char, FreeDeleter> reply(raw);
    // A zero or negative length, or no reply buffer, counts as a failed request, and the user is
    // shown the request's own text.
    if (length <= 0 || !reply) {
        failureText = requestText;
        return false;
    }
    // The view covers exactly `length` bytes, so the reply needs no terminating zero.
    return ReadCloudReply(std::string_view(reply.get(), static_cast<size_t>(length)), parseText, data, failureText);
}

bool CCloudApi::FixedCall(const char* path, const std::string& body, char* buffer, int capacity,
    const char* requestText, Json::Value& data, std::string& failureText) const
{
    // With no buffer or no capacity, the call fails before any network traffic.
    if (!buffer || capacity <= 0) {
        failureText = requestText;
        return false;
    }
    // The reply lands in the caller's buffer, and `length` is the byte count that the parse below
    // reads.
    int length = CLibCurlHelper::HttpPost(Url(path), body.c_str(), buffer, capacity, m_cancel);
    if (length <= 0) {
        failureText = requestText;
        return false;
    }
    // Every fixed-buffer call uses the generic parse failure text, unlike GrowingCall, which takes
    // its own.
    return ReadCloudReply(
        std::string_view(buffer, static_cast<size_t>(length)), cloudtext::kParseJson, data, failureText);
}

bool CCloudApi::FetchSoundCategories(std::vector<CloudSoundCategory>& categories, std::string& failureText) const
{
    categories.clear();
    Json::Value data;
    if (!GrowingCall(kSoundCategoriesPath, nullptr, cloudtext::kSoundCategoriesRequest, cloudtext::kParseJson, data,
            failureText))
        return false;
    for (const Json::Value& item : data) {
        // The limit check comes before the object test, so skipped non-object items do not use up
        // a slot, while the log reports the service's full count.
        if (categories.size() == CloudSoundCategory::kMaxCount) {
            VY_LOG("the service lists %u sound categories; the first %zu are taken", data.size(),
                CloudSoundCategory::kMaxCount);
            break;
        }
        if (!item.isObject())
            continue;
        CloudSoundCategory category;
        category.id = CloudJsonInt(item["id"]);
        // Category names are cut by UTF-8 bytes here, while the other records are cut by UTF-16
        // units.
        category.name = CutUtf8Bytes(CloudJsonString(item["categoryName"]), CloudSoundCategory::kNameBytes);
        categories.push_back(std::move(category));
    }
    return true;
}

bool CCloudApi::FetchCategorySounds(
    int categoryId, std::vector<CloudSoundRecord>& sounds, std::string& failureText) const
{
    sounds.clear();
    Json::Value data;
    std::string body = CategorySoundsBody(categoryId);
    if (!GrowingCall(kCategorySoundsPath, body.c_str(), cloudtext::kCategorySoundsRequest,
            cloudtext::kParseJsonCategorySounds, data, failureText))
        return false;
    for (const Json::Value& item : data) {
        if (sounds.size() == CloudSoundRecord::kMaxPerCategory) {
            VY_LOG("category %d lists %u sounds; the first %zu are taken", categoryId, data.size(),
                CloudSoundRecord::kMaxPerCategory);
            break;
        }
        if (!item.isObject())
            continue;
        CloudSoundRecord sound;
        bool urlFits = true;
        // urlFits turns false when the cut dropped characters. The id is read before the check so
        // that the log line can name the skipped sound.
        sound.url = CutUtf16Units(CloudJsonString(item["url"]), CloudSoundRecord::kUrlUnits, &urlFits);
        sound.id = CloudJsonInt(item["id"]);
        if (!urlFits) {
            // A cut URL would fetch something else: leave the sound out.
            VY_LOG("cloud sound %d of category %d skipped: its URL is longer than %zu characters", sound.id, categoryId,
                CloudSoundRecord::kUrlUnits);
            continue;
        }
        // Names, unlike URLs, are cut silently, because a shortened name still labels the right
        // sound.
        sound.name = CutUtf16Units(CloudJsonString(item["name"]), CloudSoundRecord::kNameUnits);
        sounds.push_back(std::move(sound));
    }
    return true;
}

bool CCloudApi::FetchCloudEffects(
    char* buffer, int capacity, std::vector<CloudEffectItem>& items, std::string& failureText) const
{
    items.clear();
    Json::Value data;
    if (!FixedCall(kCloudEffectsPath, CloudEffectsBody(m_settings.modelName), buffer, capacity,
            cloudtext::kCloudEffectsRequest, data, failureText))
        return false;
    for (const Json::Value& entry : data) {
        if (!entry.isObject())
            continue;
        CloudEffectItem item;
        bool urlFits = true;
        item.url = CutUtf16Units(CloudJsonString(entry["url"]), CloudEffectItem::kUrlUnits, &urlFits);
        item.id = CloudJsonInt(entry["id"]);
        if (!urlFits) {
            VY_LOG(
                "cloud effect %d skipped: its URL is longer than %zu characters", item.id, CloudEffectItem::kUrlUnits);
            continue;
        }
        // Ampersands are doubled first so that the label shows them as text, not as a shortcut
        // marker. Then CutDoubledText removes any half pair the length cut leaves.
        item.name = CutDoubledText(DoubleAmpersands(CloudJsonString(entry["soundName"])), CloudEffectItem::kTextUnits);
        item.category
            = CutDoubledText(DoubleAmpersands(CloudJsonString(entry["categoryName"])), CloudEffectItem::kTextUnits);
        items.push_back(std::move(item));
    }
    return true;
}

bool CCloudApi::FetchEffectCategories(
    char* buffer, int capacity, std::vector<EffectCategory>& categories, std::string& failureText) const
{
    categories.clear();
    Json::Value data;
    if (!FixedCall(kEffectCategoriesPath, EffectCategoriesBody(), buffer, capacity, cloudtext::kEffectCategoriesRequest,
            data, failureText))
        return false;
    for (const Json::Value& entry : data) {
        if (!entry.isObject())
            continue;
        EffectCategory category;
        category.id = CloudJsonInt(entry["id"]);
        category.name = CutUtf16Units(CloudJsonString(entry["categoryName"]), EffectCategory::kNameUnits);
        categories.push_back(std::move(category));
    }
    return true;
}

bool CCloudApi::FetchParamGroups(
    char* buffer, int capacity, std::vector<ParamGroup>& groups, std::string& failureText) const
{
    groups.clear();
    Json::Value data;
    if (!FixedCall(kParamGroupsPath, ParamGroupsBody(m_settings.modelNumber), buffer, capacity,
            cloudtext::kParamGroupsRequest, data, failureText))
        return false;
    for (const Json::Value& entry : data) {
        if (!entry.isObject())
            continue;
        ParamGroup group;
        group.id = CloudJsonInt(entry["id"]);
        const Json::Value& params = entry["paramList"];
        if (params.isArray()) {
            int listed = static_cast<int>(params.size());
            if (listed > ParamGroup::kSlots)
                VY_LOG("parameter group %d lists %d parameters; keeping the first %d", group.id, listed,
                    ParamGroup::kSlots);
            // count is the smaller of listed and kSlots: a list longer than kSlots keeps its first
            // kSlots parameters and logs once.
            group.count = listed < ParamGroup::kSlots ? listed : ParamGroup::kSlots;
            for (int slot = 0; slot < group.count; ++slot) {
                const Json::Value& param = params[static_cast<Json::ArrayIndex>(slot)];
                // A non-object entry or an out-of-range paramNo leaves its slot as constructed,
                // yet the slot still lies inside group.count.
                if (!param.isObject())
                    continue;
                int paramNo = CloudJsonInt(param["paramNo"]);
                if (paramNo < 0 || paramNo >= ParamGroup::kParamCount)
                    continue; // no such parameter; the slot stays empty
                // Aggregate order is id, bitNum, paramNo.
                group.entries[static_cast<size_t>(slot)]
                    = ParamEntry { CloudJsonInt(param["id"]), CloudJsonInt(param["bitNum"]), paramNo };
            }
        }
        // A group whose paramList is missing or not an array is still added, with count left as
        // ParamGroup sets it.
        groups.push_back(group);
    }
    return true;
}

} // namespace vy
