/*
 * Runs one cloud effect download on a job thread. It builds the destination path from the thread's
 * settings, checks that an effect record can hold that path, and fetches the file with the job's
 * cancel check. It then fills the record and posts a finish event carrying the success flag, the
 * record pointer and the failure text.
 */
#include "cloud/CloudEffectFileDownloader.h"

#include "base/Log.h"
#include "cloud/CloudEvents.h"
#include "cloud/CloudFileName.h"
#include "cloud/CloudTexts.h"

namespace vy {

CCloudEffectFileDownloader::CCloudEffectFileDownloader(const CloudEffectItem& item)
    : CCloudJobThread("CCloudEffectDetailDownloader")
    , m_item(item)
{
}

CCloudEffectFileDownloader::~CCloudEffectFileDownloader()
{
    // Stop is called here, before the members are destroyed.
    Stop(kStopTimeoutMs);
}

bool CCloudEffectFileDownloader::Download(std::string& failureText)
{
    // The failure text is set up front so that every early return reports it; only success clears
    // it.
    failureText = cloudtext::kDownloadCloudEffect;
    std::string folder = CloudEffectFolderPath(Settings().resourceFolder, Settings().cloudEffectFolder);
    if (folder.empty())
        return false;
    std::string path = folder + "/" + CloudFileNameFromUrl(m_item.url, m_item.id, kFallbackExtension);
    EffectRecord record;
    // The path is checked before the download, so no file is fetched that a record could not name.
    if (!record.SetPath(path)) {
        // The effect record could not name the file it describes.
        VY_LOG("cloud effect %d: local path %s is too long for an effect record", m_item.id, path.c_str());
        return false;
    }
    if (!CLibCurlHelper::HttpGetFile(path, CLibCurlHelper::NewHandle(), m_item.url, CancelCheck()))
        return false; // an earlier copy of the file stays
    // The effect's number and its cloud id are both the service's id.
    record.kind = kEffectKindCloudFile;
    record.cloudId = m_item.id;
    record.index = m_item.id;
    record.isFile = 1;
    record.SetName(m_item.name);
    // m_record is assigned only on success; after a failure the event points at a default record.
    m_record = record;
    failureText.clear();
    return true;
}

int CCloudEffectFileDownloader::Run()
{
    std::string failureText;
    bool ok = Download(failureText);
    PostFinish(std::make_shared<EventCommonThreadFinishEvent>(
        this, EventCommonThreadFinishEvent::kTypeDetail, &m_record, m_item.id, ok ? 1 : 0, failureText));
    return ok ? 0 : -1;
}

} // namespace vy
