/*
 * Provides the shared base of the cloud jobs. The constructor copies the cloud settings, Run
 * implementations post their result through PostFinish, and the list jobs allocate a reply buffer
 * once in their constructors.
 */
#include "cloud/CloudJobThread.h"

#include "base/Log.h"

#include <new>

namespace vy {

CCloudJobThread::CCloudJobThread(const char* threadName)
    : CThreadObject(threadName)
    , m_settings(CCloudConfig::Get())
{
}

void CCloudJobThread::PostFinish(EventPtr event)
{
    // After Stop, the event is dropped even if Run completed.
    if (IsStopRequested())
        return;
    SNotifyCenter* center = SNotifyCenter::Current();
    if (!center) {
        VY_LOG("no notification center: event %u dropped", event ? event->Id() : 0u);
        return;
    }
    center->Post(std::move(event));
}

void CCloudJobThread::AllocateReplyBuffer()
{
    // Using nothrow turns an allocation failure into capacity 0, which the list fetch receives,
    // instead of an exception in the job's constructor.
    m_replyBuffer.reset(new (std::nothrow) char[CLibCurlHelper::kFixedBufferSize]);
    m_replyCapacity = m_replyBuffer ? CLibCurlHelper::kFixedBufferSize : 0;
}

} // namespace vy
