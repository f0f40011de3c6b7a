/*
 * Downloads one cloud sound on the job thread to a path the creator chose, then posts
 * EventCloudSoundFileReady carrying the sound's id, name, path, and the caller's mode and control
 * id.
 */
#include "cloud/CloudSoundFileDownloader.h"

#include "cloud/CloudEvents.h"
#include "cloud/CloudTexts.h"

#include <cstdio>

namespace vy {

CCloudSoundFileDownloader::CCloudSoundFileDownloader(
    const SoundItem& entry, std::string localPath, int mode, int controlId)
    : CCloudJobThread("CCloudSoundFileDownloader")
    , m_entry(entry)
    , m_localPath(std::move(localPath))
    , m_mode(mode)
    , m_controlId(controlId)
{
}

CCloudSoundFileDownloader::~CCloudSoundFileDownloader()
{
    Stop(kStopTimeoutMs);
}

int CCloudSoundFileDownloader::Run()
{
    bool ok = false;
    std::string failureText;
    // Only cloud sounds are downloaded; for them Path() is the URL passed to HttpGetFile.
    if (m_entry.kind != kSoundKindCloud) {
        failureText = cloudtext::kBadParameter;
    } else if (m_localPath.empty()
        || !CLibCurlHelper::HttpGetFile(m_localPath, CLibCurlHelper::NewHandle(), m_entry.Path(), CancelCheck())) {
        // An empty local path means CloudSoundFilePath failed, and it is reported as a failed
        // download.
        failureText = cloudtext::kDownloadFile;
    } else {
        ok = true;
    }
    // The event is posted on success and failure alike, unless the thread was stopped.
    PostFinish(std::make_shared<EventCloudSoundFileReady>(
        this, m_entry.cloudId, m_controlId, m_localPath, m_entry.Name(), m_mode, ok ? 1 : 0, failureText));
    return ok ? 0 : -1;
}

} // namespace vy
