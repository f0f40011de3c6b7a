// The list jobs and the cloud effect download, run as threads against the
// reference service; results arrive as finish events on the test's UI loop.
#include "CloudServiceProcess.h"

#include "base/EventIds.h"
#include "cloud/CloudConfig.h"
#include "cloud/CloudEffectFileDownloader.h"
#include "cloud/CloudEffectFileListDownloader.h"
#include "cloud/CloudEvents.h"
#include "cloud/EffectCategoryListDownloader.h"
#include "cloud/EffectParamListDownloader.h"
#include "tests/support/FakeUiLoop.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

namespace vy::test {
namespace {

// What a finish event said, copied out on the UI thread.
struct Finish {
    // Set by the handler so that RunUntil knows the event came.
    bool arrived = false;
    uint32_t id = 0;
    std::string name;
    CThreadObject* thread = nullptr;
    // Stays -1 when no event arrived, which tells that case apart from a reported 0 or 1.
    int success = -1;
    std::string failureText;
};

// Gives each test a fake UI loop served on the test thread, a notify center on that loop, and a
// temporary resource folder; the global cloud settings are saved when the test starts and restored
// when it ends.
class CloudJobs : public ::testing::Test {
public:
    // The test thread becomes the loop's thread, so finish events run here whenever the loop is
    // served.
    CloudJobs() { m_loop.AdoptCurrentThread(); }
    // Restores the global settings that Configure replaced, so no test leaves its settings to the
    // next.
    ~CloudJobs() override { CCloudConfig::Set(m_saved); }

    void Configure(const std::string& baseUrl, const std::string& model = "PX40", int number = 18)
    {
        CloudSettings settings;
        settings.baseUrl = baseUrl;
        settings.modelName = model;
        settings.modelNumber = number;
        // Downloaded files land in the fixture's temporary folder.
        settings.resourceFolder = m_resources.Path();
        CCloudConfig::Set(settings);
    }

    // Subscribes to `eventId`, starts the job and serves the loop until the
    // event came; `copy` takes what else the test needs from the event.
    template <typename Event>
    Finish RunJob(CThreadObject& job, uint32_t eventId, std::function<void(const Event&)> copy = {})
    {
        Finish finish;
        // Subscribed before Start, so an event from a fast job cannot be missed; the subscription
        // ends when RunJob returns.
        CEventSubscription subscription(m_center, eventId, [&](const CEventBase& base) {
            const auto& event = static_cast<const Event&>(base);
            finish.arrived = true;
            finish.id = event.Id();
            finish.name = event.Name();
            finish.thread = event.Thread();
            finish.success = event.Success();
            finish.failureText = event.FailureText();
            if (copy)
                copy(event);
        });
        EXPECT_TRUE(job.Start());
        // Waits at most 20 s; on timeout the returned Finish still has arrived set to false.
        EXPECT_TRUE(m_loop.RunUntil([&] { return finish.arrived; }, 20000));
        // Stop is called in every case, after the event or after the timeout, before the caller's
        // job goes out of scope.
        job.Stop(CCloudJobThread::kStopTimeoutMs);
        return finish;
    }

    CFakeUiLoop m_loop;
    SNotifyCenter m_center { m_loop };
    CTempDir m_resources;
    // Initialised before any test calls Configure, so it holds the settings in force when the test
    // began.
    CloudSettings m_saved = CCloudConfig::Get();
};

TEST_F(CloudJobs, CloudEffectListAsksForTheModelsGenreAndDoublesAmpersands)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    struct Case {
        std::string model;
        std::string body;
        size_t count;
    };
    // The genre in the form body follows the model name, 17 for PX40 and 18 for PX41, while the
    // model number stays the default 18 for both; each model also gets its own list size.
    for (const Case& c : { Case { "PX40", "genreId=17&pageNumber=1&categoryId=-1&pageSize=10000", 3 },
             Case { "PX41", "genreId=18&pageNumber=1&categoryId=-1&pageSize=10000", 2 } }) {
        SCOPED_TRACE(c.model);
        Configure(service.BaseUrl(), c.model);
        CCloudEffectFileListDownloader job;
        const std::vector<CloudEffectItem>* list = nullptr;
        Finish finish = RunJob<EventThreadCloudEffectFinishEvent>(job, events::kThreadCloudEffectFinish,
            [&](const EventThreadCloudEffectFinishEvent& event) { list = event.List(); });
        EXPECT_EQ(finish.name, "on_cloud_effect_finish");
        EXPECT_EQ(finish.thread, &job);
        EXPECT_EQ(finish.success, 1);
        EXPECT_EQ(finish.failureText, "");
        ASSERT_EQ(list, &job.Items());
        ASSERT_EQ(list->size(), c.count);
        // The newest logged request is the one this job made.
        EXPECT_EQ(service.RequestLog()[service.RequestLog().size() - 1]["body"].asString(), c.body);
    }
    // The sample's PX40 list in full.
    Configure(service.BaseUrl(), "PX40");
    CCloudEffectFileListDownloader job;
    RunJob<EventThreadCloudEffectFinishEvent>(job, events::kThreadCloudEffectFinish);
    const auto& items = job.Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, 3001);
    EXPECT_EQ(items[0].name, "温暖大厅");
    EXPECT_EQ(items[0].category, "混响");
    EXPECT_EQ(items[0].url, service.ServerUrl() + "/files/effects/px40/warm-hall.bin");
    // The name comes back with its ampersands doubled.
    EXPECT_EQ(items[1].name, "Rock && Robot");
}

TEST_F(CloudJobs, AmpersandsAreDoubledInNameAndCategoryWithoutSplittingAPairWhenCut)
{
    CTempDir content;
    // 62 'n's plus "&x" makes 64 characters; once doubled, the "&&" pair would straddle the cut,
    // so both halves are dropped and only the 62 'n's remain.
    std::string longName = std::string(62, 'n') + "&x"; // doubling pushes the "&" pair across the limit
    WriteContentFile(content.Path(), "effects/17.json",
        R"([{"id": 7, "categoryName": "A&B", "soundName": "&", "url": "http://127.0.0.1:1/a.bin"},
                         {"id": 8, "categoryName": "&&", "soundName": ")"
            + longName + R"(", "url": "u"}])");
    CCloudServiceProcess service(content.Path());
    ASSERT_TRUE(service.Running());
    Configure(service.BaseUrl());
    CCloudEffectFileListDownloader job;
    Finish finish = RunJob<EventThreadCloudEffectFinishEvent>(job, events::kThreadCloudEffectFinish);
    ASSERT_EQ(finish.success, 1);
    ASSERT_EQ(job.Items().size(), 2u);
    // A lone "&" becomes "&&", "A&B" becomes "A&&B" and "&&" becomes "&&&&": every ampersand is
    // doubled, even one already paired.
    EXPECT_EQ(job.Items()[0].name, "&&");
    EXPECT_EQ(job.Items()[0].category, "A&&B");
    EXPECT_EQ(job.Items()[1].category, "&&&&");
    EXPECT_EQ(job.Items()[1].name, std::string(62, 'n')); // the half pair is dropped, not shown as a marker
}

TEST_F(CloudJobs, EffectCategoriesReadDecimalTextIdsAndCutLongNames)
{
    CTempDir content;
    std::string longName(70, 'c');
    WriteContentFile(content.Path(), "effect-categories.json",
        R"([{"id": "12", "categoryName": "男声"}, {"id": 5, "categoryName": ")" + longName
            + R"("}, {"id": "x", "categoryName": "坏"}, "not an object"])");
    CCloudServiceProcess service(content.Path());
    ASSERT_TRUE(service.Running());
    Configure(service.BaseUrl());
    CEffectCategoryListDownloader job;
    const std::vector<EffectCategory>* list = nullptr;
    Finish finish = RunJob<EventThreadCloudEffectCategoryFinishEvent>(job, events::kThreadCloudEffectCategoryFinish,
        [&](const EventThreadCloudEffectCategoryFinishEvent& event) { list = event.List(); });
    EXPECT_EQ(finish.name, "on_cloud_effect_paramgroup_finish");
    EXPECT_EQ(finish.success, 1);
    ASSERT_EQ(list, &job.Categories());
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].id, 12);
    EXPECT_EQ((*list)[0].name, "男声");
    EXPECT_EQ((*list)[1].id, 5);
    // The 70-character name is cut to 59 characters.
    EXPECT_EQ((*list)[1].name, std::string(59, 'c'));
    // The id "x" is not decimal, so it reads as 0, and the entry is still kept.
    EXPECT_EQ((*list)[2].id, 0);
    // The request form carries an empty token and type 1.
    EXPECT_EQ(service.RequestLog()[0]["body"].asString(), "token=&type=1");
}

TEST_F(CloudJobs, ParamGroupsFillSlotsInOrderAndSkipOutOfRangeParameters)
{
    CTempDir content;
    std::string many;
    // 70 parameters with ids 100 to 169, whose paramNo runs 0 to 63 and wraps back to 0 at the
    // 65th.
    for (int i = 0; i < 70; ++i)
        many += std::string(i ? "," : "") + R"({"id": ")" + std::to_string(100 + i) + R"(", "bitNum": 8, "paramNo": )"
            + std::to_string(i % 64) + "}";
    WriteContentFile(content.Path(), "param-groups/23.json",
        R"([{"id": "4", "paramList": [
                            {"id": "41", "bitNum": 8, "paramNo": 14},
                            {"id": "42", "bitNum": 16, "paramNo": 70},
                            {"id": "43", "bitNum": 4, "paramNo": 63}]},
                         {"id": "5", "paramList": [{"id": "51", "bitNum": 1, "paramNo": -3}]},
                         {"id": "6", "paramList": [)"
            + many + R"(]},
                         {"id": "7"}])");
    CCloudServiceProcess service(content.Path());
    ASSERT_TRUE(service.Running());
    // Model number 23 becomes the genreId of the param group request.
    Configure(service.BaseUrl(), "PX40", 23);
    CEffectParamListDownloader job;
    Finish finish
        = RunJob<EventThreadCloudEffectParamGroupFinishEvent>(job, events::kThreadCloudEffectParamGroupFinish);
    EXPECT_EQ(finish.id, events::kThreadCloudEffectParamGroupFinish);
    EXPECT_EQ(finish.name, "on_cloud_effect_paramgroup_finish");
    ASSERT_EQ(finish.success, 1);
    EXPECT_EQ(service.RequestLog()[0]["body"].asString(), "token=&genreId=23");
    const auto& groups = job.Groups();
    ASSERT_EQ(groups.size(), 4u);

    const ParamGroup& g = groups[0];
    EXPECT_EQ(g.id, 4);
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(g.entries[0].id, 41);
    EXPECT_EQ(g.entries[0].bitNum, 8);
    EXPECT_EQ(g.entries[0].paramNo, 14);
    // The out-of-range paramNo 70 leaves slot 1 empty without shifting the next parameter into it,
    // and count still includes it.
    EXPECT_EQ(g.entries[1].paramNo, ParamEntry::kNoParam); // paramNo 70: the slot stays empty
    EXPECT_EQ(g.entries[1].id, 0);
    EXPECT_EQ(g.entries[2].id, 43);
    EXPECT_EQ(g.entries[2].bitNum, 4);
    EXPECT_EQ(g.entries[2].paramNo, 63);

    EXPECT_EQ(groups[1].count, 1);
    EXPECT_EQ(groups[1].entries[0].paramNo, ParamEntry::kNoParam); // negative numbers too
    // Slots fill in list order, so slot 63 holds the 64th parameter listed, id 100 + 63.
    EXPECT_EQ(groups[2].count, ParamGroup::kSlots); // 70 listed, 64 kept
    EXPECT_EQ(groups[2].entries[63].id, 163);
    // A group without a paramList has no parameters.
    EXPECT_EQ(groups[3].count, 0);
}

// Each list job with each way the service can fail, and the texts it shows.
TEST_F(CloudJobs, ListJobsReportEachFailureWithItsText)
{
    struct Job {
        std::string label;
        uint32_t eventId;
        std::string requestText;
        std::function<Finish(CloudJobs&)> run;
    };
    // Each job with its event id, the failure text it shows when the request fails, and a way to
    // run it through the fixture.
    const std::vector<Job> jobs = {
        { "cloud effects", events::kThreadCloudEffectFinish, "从服务器获取云音效列表失败",
            [](CloudJobs& self) {
                CCloudEffectFileListDownloader job;
                return self.RunJob<EventThreadCloudEffectFinishEvent>(job, events::kThreadCloudEffectFinish);
            } },
        { "effect categories", events::kThreadCloudEffectCategoryFinish, "从服务器获取云音效分类列表失败",
            [](CloudJobs& self) {
                CEffectCategoryListDownloader job;
                return self.RunJob<EventThreadCloudEffectCategoryFinishEvent>(
                    job, events::kThreadCloudEffectCategoryFinish);
            } },
        { "param groups", events::kThreadCloudEffectParamGroupFinish, "从服务器获取云音效列表失败",
            [](CloudJobs& self) {
                CEffectParamListDownloader job;
                return self.RunJob<EventThreadCloudEffectParamGroupFinishEvent>(
                    job, events::kThreadCloudEffectParamGroupFinish);
            } },
    };
    struct Fault {
        std::vector<std::string> switches;
        std::string expected; // "" for the job's request text
        int success;
    };
    // The service switches give an HTTP error, replies of 102400 and 300000 bytes, unparsable
    // JSON, and a message field. The messages "OK" and "Ok" both count as success, and any other
    // message becomes the failure text.
    const std::vector<Fault> faults = {
        { { "--status", "500" }, "", 0 },
        { { "--reply-size", "102400" }, "", 0 },
        { { "--reply-size", "300000" }, "", 0 },
        { { "--broken-json" }, "解析json数据失败", 0 },
        { { "--message", "服务器维护中" }, "服务器维护中", 0 },
        { { "--message", "OK" }, "", 1 },
        { { "--message", "Ok" }, "", 1 },
    };
    for (const Fault& fault : faults) {
        // A fresh service for each fault, shared by the three jobs.
        CCloudServiceProcess service(SampleContent(), fault.switches);
        ASSERT_TRUE(service.Running());
        Configure(service.BaseUrl());
        for (const Job& job : jobs) {
            SCOPED_TRACE(job.label + " with " + fault.switches[0]);
            Finish finish = job.run(*this);
            ASSERT_TRUE(finish.arrived);
            EXPECT_EQ(finish.id, job.eventId);
            EXPECT_EQ(finish.success, fault.success);
            if (fault.success)
                EXPECT_EQ(finish.failureText, "");
            else
                EXPECT_EQ(finish.failureText, fault.expected.empty() ? job.requestText : fault.expected);
        }
    }
}

TEST_F(CloudJobs, DeadServiceFailsTheListJobsWithTheRequestText)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    Configure(service.BaseUrl());
    // Killed after Configure, so the job meets a service that is no longer there rather than one
    // that replies slowly.
    service.Kill();
    CEffectCategoryListDownloader job;
    Finish finish = RunJob<EventThreadCloudEffectCategoryFinishEvent>(job, events::kThreadCloudEffectCategoryFinish);
    EXPECT_EQ(finish.success, 0);
    EXPECT_EQ(finish.failureText, "从服务器获取云音效分类列表失败");
    // A failed job leaves its list empty.
    EXPECT_TRUE(job.Categories().empty());
}

// A job stopped while waiting for the service ends at once and posts nothing:
// its creator is tearing it down.
TEST_F(CloudJobs, StoppedJobEndsPromptlyAndPostsNothing)
{
    // The service holds every reply back for 30 s.
    CCloudServiceProcess service(SampleContent(), { "--delay-ms", "30000" });
    ASSERT_TRUE(service.Running());
    Configure(service.BaseUrl());
    bool posted = false;
    CEventSubscription subscription(
        m_center, events::kThreadCloudEffectFinish, [&](const CEventBase&) { posted = true; });
    // Kept on the heap so it can be destroyed before the loop is drained, as a creator tearing it
    // down would do.
    auto job = std::make_unique<CCloudEffectFileListDownloader>();
    ASSERT_TRUE(job->Start());
    // Wait until the request reached the service, then stop the job.
    ASSERT_TRUE(m_loop.RunUntil([&] { return service.RequestLog().size() == 1; }, 5000));
    // The transfer is cancelled: a job that waited for the service's 30 s
    // delay would not be done within the generous 20 s allowed here.
    auto stopping = std::async(std::launch::async, [&] { job->Stop(CCloudJobThread::kStopTimeoutMs); });
    // Stop runs on another thread so that the test can bound its wait instead of hanging.
    ASSERT_EQ(stopping.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(job->IsRunning());
    job.reset();
    // Anything the job posted before it ended would be delivered here.
    m_loop.Drain();
    EXPECT_FALSE(posted);
}

TEST_F(CloudJobs, CloudEffectDownloadStoresTheFileAndFillsTheRecord)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    Configure(service.BaseUrl());
    CloudEffectItem item;
    item.id = 3002;
    item.name = "Rock && Robot";
    item.url = service.ServerUrl() + "/files/effects/px40/robot.bin";
    // The item's URL and id decide where the file is stored.
    CCloudEffectFileDownloader job(item);
    uint32_t type = 0;
    const EffectRecord* record = nullptr;
    int cloudId = 0;
    Finish finish = RunJob<EventCommonThreadFinishEvent>(
        job, events::kCommonThreadFinish, [&](const EventCommonThreadFinishEvent& e) {
            type = e.Type();
            record = e.Record();
            cloudId = e.CloudEffectId();
        });
    EXPECT_EQ(finish.name, "on_thread_finish");
    EXPECT_EQ(finish.success, 1);
    EXPECT_EQ(type, 0x6465746Cu);
    EXPECT_EQ(cloudId, 3002);
    ASSERT_EQ(record, &job.Record());
    // The file is stored under CloudEffect, named from the URL's file stem, a dash and the cloud
    // id: robot.bin with id 3002 gives robot-3002.bin.
    std::string expectedPath = m_resources.Path() + "/CloudEffect/robot-3002.bin";
    EXPECT_EQ(record->kind, 7);
    EXPECT_EQ(record->cloudId, 3002);
    EXPECT_EQ(record->index, 3002);
    EXPECT_EQ(record->isFile, 1);
    EXPECT_EQ(record->Path(), expectedPath);
    EXPECT_EQ(record->Name(), "Rock && Robot");
    EXPECT_EQ(record->hotkey, 0);
    EXPECT_EQ(record->empty, 0);
    // The stored bytes match the sample file the service served.
    EXPECT_EQ(ReadFileBytes(expectedPath), ReadFileBytes(SampleContent() + "/files/effects/px40/robot.bin"));
}

TEST_F(CloudJobs, CloudEffectDownloadsStayInTheirFolderAndFailuresLeaveNothing)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    Configure(service.BaseUrl());
    const std::string server = service.ServerUrl();
    struct Case {
        std::string url;
        int success;
        std::vector<std::string> files; // under the resource folder afterwards
    };
    // A query or fragment does not change the stored name, so a "../" inside one cannot move the
    // file. An encoded "../" in the path, a URL ending in "/" and a missing file all fail, leaving
    // no file behind.
    const std::vector<Case> cases = {
        { server + "/files/effects/px40/robot.bin?to=../../escaped.bin", 1, { "CloudEffect/robot-9.bin" } },
        { server + "/files/effects/px40/robot.bin#/../../escaped.bin", 1, { "CloudEffect/robot-9.bin" } },
        { server + "/files/effects/px40/..%2F..%2F..%2Fescaped.bin", 0, {} },
        { server + "/files/effects/px40/", 0, {} },
        { server + "/files/effects/px40/missing.bin", 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Each case starts without a CloudEffect folder, so the file list shows only what this
        // case wrote.
        std::filesystem::remove_all(m_resources.Path() + "/CloudEffect");
        CloudEffectItem item;
        item.id = 9;
        item.name = "x";
        item.url = c.url;
        CCloudEffectFileDownloader job(item);
        Finish finish = RunJob<EventCommonThreadFinishEvent>(job, events::kCommonThreadFinish);
        EXPECT_EQ(finish.success, c.success);
        EXPECT_EQ(finish.failureText, c.success ? "" : "下载云音效失败");
        // The listed files are paths relative to the resource folder.
        EXPECT_EQ(FilesUnder(m_resources.Path()), c.files);
    }
}

} // namespace
} // namespace vy::test
