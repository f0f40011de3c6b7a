/*
 * Runs the cloud effect list request on the job thread, filling m_list, and posts a finish event
 * that points at that list, so the list must outlive the event's handling.
 */
#include "cloud/CloudEffectFileListDownloader.h"

#include "cloud/CloudApi.h"
#include "cloud/CloudEvents.h"

namespace vy {

CCloudEffectFileListDownloader::CCloudEffectFileListDownloader()
    : CCloudJobThread("CCloudEffectListDownloader")
{
    AllocateReplyBuffer();
}

CCloudEffectFileListDownloader::~CCloudEffectFileListDownloader()
{
    Stop(kStopTimeoutMs);
}

int CCloudEffectFileListDownloader::Run()
{
    std::string failureText;
    CCloudApi api(Settings(), CancelCheck());
    bool ok = api.FetchCloudEffects(ReplyBuffer(), ReplyCapacity(), m_list, failureText);
    // A success event carries an empty failure text, so its handler need not tell a stale message
    // from a real one.
    if (ok)
        failureText.clear();
    PostFinish(std::make_shared<EventThreadCloudEffectFinishEvent>(this, &m_list, ok ? 1 : 0, failureText));
    return ok ? 0 : -1;
}

} // namespace vy
