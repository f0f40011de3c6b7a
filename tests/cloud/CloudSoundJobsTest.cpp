// The cloud sound jobs: the sound pad store's cloud pages filled over
// loopback, and single sounds downloaded into their folder.
#include "CloudServiceProcess.h"

#include "base/EventIds.h"
#include "cloud/CloudConfig.h"
#include "cloud/CloudEvents.h"
#include "cloud/CloudFileName.h"
#include "cloud/CloudRecords.h"
#include "cloud/CloudSoundFileDownloader.h"
#include "cloud/CloudSoundListDownloader.h"
#include "store/SoundPadStore.h"
#include "tests/support/FakeUiLoop.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace vy::test {
namespace {

// Captures the finish event for RunList. arrived turns true only when the event is delivered, and
// success starts at -1, so an event that never comes shows up as a mismatch rather than as a
// success (1) or a failure (0).
struct SoundListFinish {
    bool arrived = false;
    CThreadObject* thread = nullptr;
    int success = -1;
    std::string failureText;
};

// Captures every field of the file-ready event, so a test can check that the downloader hands
// entry id, control id, mode and name back unchanged.
struct FileReady {
    bool arrived = false;
    CThreadObject* thread = nullptr;
    int entryId = 0;
    int controlId = 0;
    std::string localPath;
    std::string entryName;
    int mode = 0;
    int success = -1;
    std::string failureText;
};

// A page as text: "title: id name url; ..." for compact comparisons.
std::string PageText(const CSoundPadStore& store, size_t page)
{
    // Each item adds " id=name" after "title:". The URL is not included, so page 0 of the sample
    // reads "搞笑: 101=大笑 102=偷笑 103=亲一个".
    std::string text = store.GetCloudPageTitle(page) + ":";
    for (const SoundItem& item : store.GetCloudPageItems(page))
        text += " " + std::to_string(item.cloudId) + "=" + item.Name();
    return text;
}

// Every test in this fixture shares one fake UI loop, one notify center that delivers into it, and
// one store. The cloud settings in force at construction are put back on destruction, so Configure
// does not carry over into later tests.
class CloudSoundJobs : public ::testing::Test {
protected:
    // Events posted from job threads are delivered on this test thread whenever RunUntil or Drain
    // pumps the loop.
    CloudSoundJobs() { m_loop.AdoptCurrentThread(); }
    // Configure replaced the process-wide settings, so the copy taken at construction is restored.
    ~CloudSoundJobs() override { CCloudConfig::Set(m_saved); }

    // Every setting except baseUrl falls back to its default, because a fresh CloudSettings is
    // stored whole.
    void Configure(const std::string& baseUrl)
    {
        CloudSettings settings;
        settings.baseUrl = baseUrl;
        CCloudConfig::Set(settings);
    }

    // The subscription is made before Start, so a job that finishes at once is still seen. It
    // lives until return, so the callback's reference to the local finish stays valid. The wait
    // pumps the loop for up to 20000 ms.
    SoundListFinish RunList(CCloudSoundListDownloader& job)
    {
        SoundListFinish finish;
        CEventSubscription subscription(m_center, events::kThreadCloudSoundFinish, [&](const CEventBase& base) {
            // The static_cast relies on kThreadCloudSoundFinish being posted only with this event
            // type.
            const auto& event = static_cast<const EventThreadCloudSoundFinishEvent&>(base);
            EXPECT_EQ(event.Name(), "on_cloud_sound_finish");
            finish = { true, event.Thread(), event.Success(), event.FailureText() };
        });
        EXPECT_TRUE(job.Start());
        EXPECT_TRUE(m_loop.RunUntil([&] { return finish.arrived; }, 20000));
        // Stop runs even after the event has arrived, so the job thread has ended before the
        // caller destroys the job.
        job.Stop(CCloudJobThread::kStopTimeoutMs);
        return finish;
    }

    // The sound list job run against `service`.
    SoundListFinish ListFrom(const CCloudServiceProcess& service)
    {
        // EXPECT rather than ASSERT, because an ASSERT cannot return a value here. A dead service
        // then shows up as a failed list run.
        EXPECT_TRUE(service.Running());
        Configure(service.BaseUrl());
        // The job writes into the fixture's m_store, which the caller inspects afterwards.
        CCloudSoundListDownloader job(m_store);
        return RunList(job);
    }

    // Same pattern as RunList: subscribe first, start, pump up to 20 s, then stop.
    FileReady RunDownload(CCloudSoundFileDownloader& job)
    {
        FileReady ready;
        CEventSubscription subscription(m_center, events::kCloudSoundFileReady, [&](const CEventBase& base) {
            const auto& e = static_cast<const EventCloudSoundFileReady&>(base);
            EXPECT_EQ(e.Name(), "on_cloud_sound_ready");
            ready = { true, e.Thread(), e.EntryId(), e.ControlId(), e.LocalPath(), e.EntryName(), e.Mode(), e.Success(),
                e.FailureText() };
        });
        EXPECT_TRUE(job.Start());
        EXPECT_TRUE(m_loop.RunUntil([&] { return ready.arrived; }, 20000));
        job.Stop(CCloudJobThread::kStopTimeoutMs);
        return ready;
    }

    // Declaration order matters: m_center is built from m_loop, so m_loop must come first.
    CFakeUiLoop m_loop;
    SNotifyCenter m_center { m_loop };
    CSoundPadStore m_store;
    // Captured when the fixture is constructed, before any test calls Configure.
    CloudSettings m_saved = CCloudConfig::Get();
};

TEST_F(CloudSoundJobs, SoundListFillsOnePagePerCategoryWithCloudItems)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    Configure(service.BaseUrl());
    // A leftover page from before the run. Exactly 3 pages afterwards shows the job replaced the
    // earlier pages rather than adding to them.
    m_store.AddCloudPage("stale page from an earlier run");
    CCloudSoundListDownloader job(m_store);
    SoundListFinish finish = RunList(job);
    EXPECT_EQ(finish.thread, &job);
    EXPECT_EQ(finish.success, 1);
    EXPECT_EQ(finish.failureText, "");
    // One page per served category, in the order the categories are listed.
    ASSERT_EQ(m_store.GetCloudPageCount(), 3u);
    EXPECT_EQ(PageText(m_store, 0), "搞笑: 101=大笑 102=偷笑 103=亲一个");
    EXPECT_EQ(PageText(m_store, 1), "掌声欢呼: 201=掌声 202=欢呼");
    EXPECT_EQ(PageText(m_store, 2), "Fun & Games: 301=Drum roll 302=Horn 303=Boing");
    // The third sound of the first category, id 103. It is stored as a cloud item with no hotkey
    // and an idle download status.
    SoundItem item = m_store.GetCloudPageItems(0)[2];
    EXPECT_EQ(item.kind, kSoundKindCloud);
    // The item's path is the absolute file URL on ServerUrl. The API requests in the log, by
    // contrast, carry the /tuning prefix of BaseUrl.
    EXPECT_EQ(item.Path(), service.ServerUrl() + "/files/sounds/kiss.mp3");
    EXPECT_EQ(item.hotkey, 0u);
    EXPECT_EQ(item.downloadStatus, kDownloadIdle);

    // The categories without a body, then each category's sounds by id.
    Json::Value log = service.RequestLog();
    // One category request plus one request per category: 1 + 3.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["path"].asString(), "/tuning/api/live/getSpecialEffectCategory.json");
    EXPECT_EQ(log[0]["body"].asString(), "");
    // The loop assumes the sample categories have ids 1, 2 and 3, asked for in that order.
    for (unsigned i = 1; i <= 3; ++i) {
        EXPECT_EQ(log[i]["path"].asString(), "/tuning/api/live/findByCategory.json");
        EXPECT_EQ(log[i]["body"].asString(), "categoryId=" + std::to_string(i));
    }
}

TEST_F(CloudSoundJobs, LongNamesAreCutAndUnusableUrlsLeftOut)
{
    CTempDir content;
    std::string longCategory = std::string(62, 'c') + "中"; // 65 bytes: the 3-byte character goes whole
    // 19 + 250 = 269 bytes. This sound's URL is too long to keep, so sound 2 is left out.
    std::string longUrl = "http://127.0.0.1:1/" + std::string(250, 'u');
    WriteContentFile(content.Path(), "sound-categories.json",
        R"([{"id": 4, "categoryName": ")" + longCategory + R"("}, {"id": 5, "categoryName": ""}])");
    WriteContentFile(content.Path(), "sounds/4.json",
        R"([{"id": 1, "name": ")" + std::string(40, 'n') + R"(", "url": "http://127.0.0.1:1/a.mp3"},
                         {"id": 2, "name": "too long", "url": ")"
            + longUrl + R"("},
                         {"id": 3, "name": "line break", "url": "http://127.0.0.1:1/a\nb.mp3"},
                         {"id": "4", "name": "text id", "url": "http://127.0.0.1:1/c.mp3"}])");
    CCloudServiceProcess service(content.Path());
    EXPECT_EQ(ListFrom(service).success, 1);
    // Category 5 has an empty name, so it gets no page, and no sounds file is written for it.
    ASSERT_EQ(m_store.GetCloudPageCount(), 1u); // no page for an empty title
    // The 65-byte name is cut inside the 3-byte character, leaving only the 62 'c' bytes.
    EXPECT_EQ(m_store.GetCloudPageTitle(0), std::string(62, 'c'));
    auto items = m_store.GetCloudPageItems(0);
    // Kept: sound 1 (name cut) and sound 4, whose string id "4" is still read as a number.
    // Dropped: sound 2 (URL too long) and sound 3 (line break inside the URL).
    ASSERT_EQ(items.size(), 2u);
    // The 40-byte name is cut to 31 bytes.
    EXPECT_EQ(items[0].Name(), std::string(31, 'n'));
    EXPECT_EQ(items[1].cloudId, 4);
}

TEST_F(CloudSoundJobs, SoundListFailureTexts)
{
    struct Case {
        // Command-line switches passed to the reference service to make it misbehave.
        std::vector<std::string> faults;
        int success;
        std::string text;
        size_t pages;
    };
    const std::vector<Case> cases = {
        { { "--status", "500" }, 0, "从服务器获取特效分类失败", 0 },
        { { "--broken-json" }, 0, "解析json数据失败", 0 },
        { { "--message", "暂停服务" }, 0, "暂停服务", 0 },
        { { "--message", "OK" }, 1, "", 3 },
        // The categories come, the sounds do not: pages without items.
        { { "--status", "500", "--fault-only", "findByCategory" }, 1, "从服务器获取分类中的特效失败", 3 },
        { { "--broken-json", "--fault-only", "findByCategory" }, 1, "解析JSON数据失败", 3 },
        { { "--message", "分类已下线", "--fault-only", "categoryId=3" }, 1, "分类已下线", 3 },
    };
    for (const Case& c : cases) {
        // The switches are joined into one trace label, so a failing case can be told apart.
        std::string switches;
        for (const std::string& part : c.faults)
            switches += part + " ";
        SCOPED_TRACE(switches);
        CCloudServiceProcess service(SampleContent(), c.faults);
        ASSERT_TRUE(service.Running());
        Configure(service.BaseUrl());
        // Each case gets its own store, so page counts do not add up across cases in m_store.
        CSoundPadStore store;
        CCloudSoundListDownloader job(store);
        // Two attempts 10 ms apart keep the failing cases quick.
        job.SetRetryPolicy(2, 10);
        SoundListFinish finish = RunList(job);
        EXPECT_EQ(finish.success, c.success);
        EXPECT_EQ(finish.failureText, c.text);
        EXPECT_EQ(store.GetCloudPageCount(), c.pages);
    }
}

TEST_F(CloudSoundJobs, CategoryIsRetriedABoundedNumberOfTimes)
{
    struct Case {
        // "2": the first two requests for category 2 fail. "0": each of them fails.
        std::string failFirst; // requests of category 2 that fail
        size_t requestsOfCategory2;
        size_t itemsOnPage2;
        std::string text;
    };
    const std::vector<Case> cases = {
        { "2", 3, 2, "从服务器获取分类中的特效失败" }, // third attempt succeeds
        { "0", 3, 0, "从服务器获取分类中的特效失败" }, // every attempt fails: give up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failFirst);
        CCloudServiceProcess service(
            SampleContent(), { "--status", "503", "--fault-only", "categoryId=2", "--fault-first", c.failFirst });
        ASSERT_TRUE(service.Running());
        Configure(service.BaseUrl());
        CSoundPadStore store;
        CCloudSoundListDownloader job(store);
        // Three attempts with a 20 ms pause between them.
        job.SetRetryPolicy(3, 20);
        SoundListFinish finish = RunList(job);
        EXPECT_EQ(finish.success, 1);
        // The failure text of the earlier attempts is still reported even when the third attempt
        // succeeds.
        EXPECT_EQ(finish.failureText, c.text);
        ASSERT_EQ(store.GetCloudPageCount(), 3u);
        EXPECT_EQ(store.GetCloudPageItems(1).size(), c.itemsOnPage2);
        EXPECT_EQ(store.GetCloudPageItems(2).size(), 3u); // the job went on
        // Counts only requests whose body is exactly categoryId=2; the bool adds 0 or 1.
        size_t asked = 0;
        for (const Json::Value& entry : service.RequestLog())
            asked += entry["body"].asString() == "categoryId=2";
        // Exactly the three attempts allowed, whether the last one succeeds or not.
        EXPECT_EQ(asked, c.requestsOfCategory2);
    }
}

// The UI thread reads the pages while the job writes them: every read sees
// whole pages (run under the sanitizers too).
TEST_F(CloudSoundJobs, PagesCanBeReadWhileTheJobFillsThem)
{
    // Each category request is delayed 20 ms, so the job takes long enough for the predicate to
    // run many times while pages are still being added.
    CCloudServiceProcess service(SampleContent(), { "--delay-ms", "20", "--fault-only", "findByCategory" });
    ASSERT_TRUE(service.Running());
    Configure(service.BaseUrl());
    CCloudSoundListDownloader job(m_store);
    bool done = false;
    // Only done is flagged here; the page contents are checked in the predicate.
    CEventSubscription subscription(m_center, events::kThreadCloudSoundFinish, [&](const CEventBase&) { done = true; });
    ASSERT_TRUE(job.Start());
    size_t reads = 0;
    EXPECT_TRUE(m_loop.RunUntil(
        [&] {
            // The store's cloud lock is held across the whole scan, so the page count and each
            // page stay consistent for the duration of one read.
            std::lock_guard<zan_util::CLock> guard(m_store.GetCloudLock());
            for (size_t page = 0; page < m_store.GetCloudPageCount(); ++page) {
                // An empty title or a non-cloud item would mean a page was seen half written.
                EXPECT_FALSE(m_store.GetCloudPageTitle(page).empty());
                for (const SoundItem& item : m_store.GetCloudPageItems(page))
                    EXPECT_EQ(item.kind, kSoundKindCloud);
            }
            ++reads;
            return done;
        },
        20000));
    // More than one read proves the store was read at least once while the job was still filling
    // it.
    EXPECT_GT(reads, 1u);
    EXPECT_EQ(m_store.GetCloudPageCount(), 3u);
}

TEST_F(CloudSoundJobs, StoppedSoundListEndsDuringItsRetryPauseAndPostsNothing)
{
    // Every category request fails with 500, so the job reaches its retry pause right after the
    // first one.
    CCloudServiceProcess service(SampleContent(), { "--status", "500", "--fault-only", "findByCategory" });
    ASSERT_TRUE(service.Running());
    Configure(service.BaseUrl());
    bool posted = false;
    CEventSubscription subscription(
        m_center, events::kThreadCloudSoundFinish, [&](const CEventBase&) { posted = true; });
    auto job = std::make_unique<CCloudSoundListDownloader>(m_store);
    // Five attempts, each followed by a 60 s pause.
    job->SetRetryPolicy(5, 60000);
    ASSERT_TRUE(job->Start());
    // Two logged requests (the categories and the first failed category) mean the job is now
    // inside its pause.
    ASSERT_TRUE(m_loop.RunUntil([&] { return service.RequestLog().size() >= 2; }, 5000));
    // The stop ends the 60 s pause: a job that sat it out would not be done
    // within the generous 20 s allowed here.
    auto stopping = std::async(std::launch::async, [&] { job->Stop(CCloudJobThread::kStopTimeoutMs); });
    // Stop runs on a second thread so the test can bound its wait. A Stop that blocked the test
    // thread could not be timed.
    ASSERT_EQ(stopping.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(job->IsRunning());
    // The job is destroyed before draining, so any event it had posted would be delivered by Drain
    // and set posted.
    job.reset();
    m_loop.Drain();
    EXPECT_FALSE(posted);
}

TEST_F(CloudSoundJobs, SoundDownloadWritesTheFileAndPassesItsArgumentsThrough)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    CTempDir userData;
    SoundItem entry;
    // The entry is built from a cloud kind, a name, the served URL and cloud id 103.
    ASSERT_TRUE(MakeSoundItem(kSoundKindCloud, "亲一个", service.ServerUrl() + "/files/sounds/kiss.mp3", 103, entry));
    // Gives <userData>/CloudSound/kiss-103.mp3 and creates the CloudSound folder.
    std::string path = CloudSoundFilePath(userData.Path(), entry.Path(), entry.cloudId);
    // 2 is the mode and 18003 the control id; the event is expected to echo both back.
    CCloudSoundFileDownloader job(entry, path, 2, 18003);
    FileReady ready = RunDownload(job);
    EXPECT_EQ(ready.thread, &job);
    EXPECT_EQ(ready.success, 1);
    EXPECT_EQ(ready.failureText, "");
    EXPECT_EQ(ready.entryId, 103);
    EXPECT_EQ(ready.controlId, 18003);
    EXPECT_EQ(ready.mode, 2);
    EXPECT_EQ(ready.entryName, "亲一个");
    EXPECT_EQ(ready.localPath, userData.Path() + "/CloudSound/kiss-103.mp3");
    // The file on disk is byte for byte what the service serves.
    EXPECT_EQ(ReadFileBytes(ready.localPath), ReadFileBytes(SampleContent() + "/files/sounds/kiss.mp3"));
}

TEST_F(CloudSoundJobs, SoundDownloadsStayInTheirFolderAndFailuresLeaveNoFile)
{
    // Only drum-roll is sent slowly. Every other file arrives at once.
    CCloudServiceProcess service(SampleContent(), { "--trickle-ms", "1600", "--fault-only", "drum-roll" });
    ASSERT_TRUE(service.Running());
    const std::string server = service.ServerUrl();
    struct Case {
        std::string url;
        int32_t kind;
        int success;
        std::string text;
        std::string name; // the local file's name
        std::vector<std::string> files; // under the user data folder afterwards
    };
    const std::vector<Case> cases = {
        { server + "/files/sounds/kiss.mp3?x=/../../../escaped.mp3", kSoundKindCloud, 1, "", "kiss-57.mp3",
            { "CloudSound/kiss-57.mp3" } },
        { server + "/files/sounds/..%2F..%2Fsound-categories.json", kSoundKindCloud, 0, "下载文件失败",
            "..%2F..%2Fsound-categories-57.json", {} },
        { "kiss.mp3", kSoundKindCloud, 0, "下载文件失败", "57.mp3", {} }, // no "/" at all
        { server + "/files/sounds/none.mp3", kSoundKindCloud, 0, "下载文件失败", "none-57.mp3", {} },
        // drum-roll.mp3 comes in three pieces 1.6 s apart: over the 3 s limit.
        { server + "/files/sounds/drum-roll.mp3", kSoundKindCloud, 0, "下载文件失败", "drum-roll-57.mp3", {} },
        { server + "/files/sounds/kiss.mp3", kSoundKindFile, 0, "错误的参数", "kiss-57.mp3", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CTempDir userData;
        SoundItem entry;
        ASSERT_TRUE(MakeSoundItem(c.kind, "x", c.url, 57, entry));
        std::string path = CloudSoundFilePath(userData.Path(), entry.Path(), entry.cloudId);
        // The local name is checked before any download, so it holds whatever the outcome.
        EXPECT_EQ(path, userData.Path() + "/CloudSound/" + c.name);
        // Mode 0 and control id 1 do not matter in these cases.
        CCloudSoundFileDownloader job(entry, path, 0, 1);
        FileReady ready = RunDownload(job);
        EXPECT_EQ(ready.success, c.success);
        EXPECT_EQ(ready.failureText, c.text);
        // FilesUnder lists files only, not folders, so the CloudSound folder created by
        // CloudSoundFilePath does not show. An empty list means a failure left no partial file.
        EXPECT_EQ(FilesUnder(userData.Path()), c.files);
    }
}

// A catalogue far beyond what a window shows is cut while it is read: a
// bounded number of categories, each with a bounded number of sounds.
TEST_F(CloudSoundJobs, AHugeCatalogueIsCutToWhatAWindowCanShow)
{
    CTempDir content;
    std::string categories = "[";
    // Eight categories past the cap. The first has 5000 sounds, every other one a single sound.
    const int categoryCount = static_cast<int>(CloudSoundCategory::kMaxCount) + 8;
    for (int id = 1; id <= categoryCount; ++id) {
        // The JSON text is built by hand, so no JSON writer is needed to produce thousands of
        // entries.
        categories += (id > 1 ? ", " : "") + std::string(R"({"id": )") + std::to_string(id) + R"(, "categoryName": "c)"
            + std::to_string(id) + R"("})";
        std::string sounds = "[";
        for (int n = 0; n < (id == 1 ? 5000 : 1); ++n)
            sounds += (n > 0 ? ", " : "") + std::string(R"({"id": )") + std::to_string(n + 1)
                + R"(, "name": "s", "url": "http://127.0.0.1:1/s.mp3"})";
        // Every category gets a sounds file, even those past the cap. Requests for them would
        // succeed, so the request count alone shows they were not asked for.
        WriteContentFile(content.Path(), "sounds/" + std::to_string(id) + ".json", sounds + "]");
    }
    WriteContentFile(content.Path(), "sound-categories.json", categories + "]");
    CCloudServiceProcess service(content.Path());
    EXPECT_EQ(ListFrom(service).success, 1);
    ASSERT_EQ(m_store.GetCloudPageCount(), CloudSoundCategory::kMaxCount);
    // The 5000 sounds of the first category are cut to the per-category maximum.
    EXPECT_EQ(m_store.GetCloudPageItems(0).size(), CloudSoundRecord::kMaxPerCategory);
    EXPECT_EQ(m_store.GetCloudPageItems(1).size(), 1u);
    // Only the categories taken are asked for.
    EXPECT_EQ(service.RequestLog().size(), 1u + CloudSoundCategory::kMaxCount);
}

} // namespace
} // namespace vy::test
