/*
 * Runs the cloud effect category request on the job thread, filling m_list, and posts a finish
 * event that points at that list.
 */
#include "cloud/EffectCategoryListDownloader.h"

#include "cloud/CloudApi.h"
#include "cloud/CloudEvents.h"

namespace vy {

CEffectCategoryListDownloader::CEffectCategoryListDownloader()
    : CCloudJobThread("CEffectCategoryListDownloader")
{
    AllocateReplyBuffer();
}

CEffectCategoryListDownloader::~CEffectCategoryListDownloader()
{
    // Stopping first ends Run before m_list, which the posted event points at, is destroyed.
    Stop(kStopTimeoutMs);
}

int CEffectCategoryListDownloader::Run()
{
    std::string failureText;
    CCloudApi api(Settings(), CancelCheck());
    bool ok = api.FetchEffectCategories(ReplyBuffer(), ReplyCapacity(), m_list, failureText);
    // A success event carries an empty failure text.
    if (ok)
        failureText.clear();
    PostFinish(std::make_shared<EventThreadCloudEffectCategoryFinishEvent>(this, &m_list, ok ? 1 : 0, failureText));
    return ok ? 0 : -1;
}

} // namespace vy
