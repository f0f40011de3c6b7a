/*
 * Runs the cloud parameter group request on the job thread, filling m_list, and posts a finish
 * event that points at that list.
 */
#include "cloud/EffectParamListDownloader.h"

#include "cloud/CloudApi.h"
#include "cloud/CloudEvents.h"

namespace vy {

CEffectParamListDownloader::CEffectParamListDownloader()
    : CCloudJobThread("CEffectParamListDownloader")
{
    AllocateReplyBuffer();
}

CEffectParamListDownloader::~CEffectParamListDownloader()
{
    // Stopping first ends Run before m_list, which the event points at, is destroyed.
    Stop(kStopTimeoutMs);
}

int CEffectParamListDownloader::Run()
{
    std::string failureText;
    CCloudApi api(Settings(), CancelCheck());
    bool ok = api.FetchParamGroups(ReplyBuffer(), ReplyCapacity(), m_list, failureText);
    // A success event carries an empty failure text.
    if (ok)
        failureText.clear();
    PostFinish(std::make_shared<EventThreadCloudEffectParamGroupFinishEvent>(this, &m_list, ok ? 1 : 0, failureText));
    return ok ? 0 : -1;
}

} // namespace vy
