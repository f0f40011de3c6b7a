/*
 * Fills the sound pad store's cloud pages on the job thread. Run fetches the categories, clears
 * the old cloud pages, adds one page per category, and has FillPage fetch each category's sounds
 * with retries. The store is written from this thread, and the finish event is posted only once
 * every page is done.
 */
#include "cloud/CloudSoundListDownloader.h"

#include "base/Log.h"
#include "cloud/CloudApi.h"
#include "cloud/CloudEvents.h"
#include "store/SoundPadStore.h"

namespace vy {

CCloudSoundListDownloader::CCloudSoundListDownloader(CSoundPadStore& store)
    : CCloudJobThread("CCloudSoundListDownloader")
    , m_store(store)
{
}

CCloudSoundListDownloader::~CCloudSoundListDownloader()
{
    Stop(kStopTimeoutMs);
}

void CCloudSoundListDownloader::SetRetryPolicy(int attempts, int pauseMs)
{
    // Zero or negative attempts still make one fetch, and a negative pause becomes no pause.
    m_attempts = attempts < 1 ? 1 : attempts;
    m_pauseMs = pauseMs < 0 ? 0 : pauseMs;
}

bool CCloudSoundListDownloader::FillPage(const CCloudApi& api, int categoryId, int page, std::string& failureText)
{
    for (int attempt = 1; attempt <= m_attempts; ++attempt) {
        std::vector<CloudSoundRecord> sounds;
        std::string text;
        if (api.FetchCategorySounds(categoryId, sounds, text)) {
            std::vector<SoundItem> items;
            items.reserve(sounds.size());
            for (const CloudSoundRecord& sound : sounds) {
                SoundItem item;
                // A sound whose item cannot be built is dropped alone; the page still gets the
                // others.
                if (!MakeSoundItem(kSoundKindCloud, sound.name, sound.url, sound.id, item)) {
                    VY_LOG("cloud sound %d of category %d skipped: its URL cannot be kept", sound.id, categoryId);
                    continue;
                }
                items.push_back(item);
            }
            // Written only on success, so a failed category leaves its page as AddCloudPage
            // created it.
            m_store.SetCloudPageItems(static_cast<size_t>(page), items);
            return true;
        }
        failureText = text;
        if (IsStopRequested())
            return false;
        // The pause comes only between attempts, so the defaults of 3 attempts wait at most twice
        // for 1000 ms. A true result of the wait ends the job like a stop.
        if (attempt < m_attempts && WaitForStop(m_pauseMs))
            return false;
    }
    VY_LOG(
        "sounds of cloud category %d not fetched after %d attempts: %s", categoryId, m_attempts, failureText.c_str());
    // Exhausted attempts still return true, so Run moves on to the next category.
    return true;
}

int CCloudSoundListDownloader::Run()
{
    CCloudApi api(Settings(), CancelCheck());
    std::vector<CloudSoundCategory> categories;
    std::string failureText;
    bool ok = api.FetchSoundCategories(categories, failureText);
    if (ok) {
        // The text is cleared for the categories, but a later failed category sets it again, so a
        // successful event can carry the last category's failure.
        failureText.clear();
        m_store.ClearCloudPages();
        for (const CloudSoundCategory& category : categories) {
            if (IsStopRequested())
                return -1;
            int page = m_store.AddCloudPage(category.name);
            // A category the store does not take as a page is skipped without a fetch.
            if (page < 0)
                continue;
            if (!FillPage(api, category.id, page, failureText))
                return -1; // stopped
        }
    }
    PostFinish(std::make_shared<EventThreadCloudSoundFinishEvent>(this, ok ? 1 : 0, failureText));
    return ok ? 0 : -1;
}

} // namespace vy
