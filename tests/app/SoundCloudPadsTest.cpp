// Cloud sound pads in the whole program, against the reference cloud
// service: one tab per category, a click downloads and plays, the second
// click plays the downloaded copy without asking the service again.
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "app/sound/EventHandlerSound.h"
#include "cloud/CloudConfig.h"
#include "store/SoundPadStore.h"
#include "tests/cloud/CloudServiceProcess.h"
#include "tests/support/PulseServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppHarness.h"
#include "ui/toolkit/TabCtrl.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include "tests/app/SoundScreenshot.h"

namespace vy::test {
namespace {

int DownloadsOf(const Json::Value& log, const std::string& file)
{
    int count = 0;
    for (const Json::Value& entry : log)
        if (entry.toStyledString().find(file) != std::string::npos)
            ++count;
    return count;
}

// Points the program at a service for one test the way a user does, through
// VYAUDIO_CLOUD_URL, which its start-up reads; the settings go back after.
class ScopedCloudUrl {
public:
    explicit ScopedCloudUrl(const std::string& baseUrl)
        : m_saved(CCloudConfig::Get())
        , m_env(CCloudConfig::kEnvironmentVariable, baseUrl)
    {
    }
    ~ScopedCloudUrl() { CCloudConfig::Set(m_saved); }

private:
    CloudSettings m_saved;
    CScopedEnv m_env;
};

STabCtrl* OpenSoundTab(CAppHarness& app)
{
    auto* mainTab = dynamic_cast<STabCtrl*>(app.Find("tab_main"));
    if (!mainTab)
        return nullptr;
    mainTab->SetCurSel(1);
    return dynamic_cast<STabCtrl*>(app.Find("tab_sound"));
}

// Eight categories, but at most maxPageCount (7) cloud tabs.
TEST(SoundCloudPads, AtMostMaxPageCountTabs)
{
    CTempDir content;
    std::string categories = "[";
    for (int id = 1; id <= 8; ++id) {
        categories += (id > 1 ? "," : "") + std::string("{\"id\": ") + std::to_string(id) + ", \"categoryName\": \"类别"
            + std::to_string(id) + "\"}";
        WriteContentFile(content.Path(), "sounds/" + std::to_string(id) + ".json",
            "[{\"id\": " + std::to_string(100 + id) + ", \"name\": \"音" + std::to_string(id)
                + "\", \"url\": \"{server}/files/sounds/x" + std::to_string(id) + ".mp3\"}]");
    }
    WriteContentFile(content.Path(), "sound-categories.json", categories + "]");
    CCloudServiceProcess service(content.Path());
    ASSERT_TRUE(service.Running());
    ScopedCloudUrl url(service.BaseUrl());
    CAppHarness app;
    app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    STabCtrl* tab = OpenSoundTab(app);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(CAppHarness::WaitFor(
        [&] { return app.Client()->GetSoundPadStore().GetCloudPageCount() == 8 && tab->GetItemCount() > 3; }, 20000));
    CAppHarness::Pump(100);
    EXPECT_EQ(tab->GetItemCount(), 3 + 7);
    EXPECT_EQ(tab->GetItem(9)->Title(), "类别7");
    EXPECT_NE(app.FindById(soundpad::kCloudBase + 6 * soundpad::kCloudPageStride), nullptr);
    EXPECT_EQ(app.FindById(soundpad::kCloudBase + 7 * soundpad::kCloudPageStride), nullptr);
}

TEST(SoundCloudPads, TabsPerCategoryAndPadsDownloadOnce)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    ScopedCloudUrl url(service.BaseUrl());
    CAppHarness app;
    app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    CEventHandlerSound* page = nullptr;
    for (const auto& handler : app.MainDlg()->Pages())
        if (auto* sound = dynamic_cast<CEventHandlerSound*>(handler.get()))
            page = sound;
    ASSERT_NE(page, nullptr);
    STabCtrl* tab = OpenSoundTab(app);
    ASSERT_NE(tab, nullptr);

    // The sample service has three categories: three cloud tabs follow the
    // favorites, local and downloaded ones.
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return tab->GetItemCount() == 6; }, 20000)) << tab->GetItemCount();
    EXPECT_EQ(tab->GetItem(3)->Title(), "搞笑");
    EXPECT_FALSE(app.Find("ani_fetch_cloud_sound")->IsVisibleSelf());
    EXPECT_FALSE(app.Find("btn_cloud_sound_retry")->IsVisibleSelf());

    tab->SetCurSel(3);
    CAppHarness::Pump(20);
    SWindow* pad = app.FindById(soundpad::kCloudBase); // page 0, item 0: 大笑
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->GetWindowText(), "大笑");
    SaveSoundScreenshot(*app.MainDlg(), "app-sound-page-cloud");
    CSoundPadStore& store = app.Client()->GetSoundPadStore();
    ASSERT_TRUE(app.ClickWidget(pad));
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return store.GetDownloadedItems().size() == 1; }, 20000));
    EXPECT_EQ(store.GetDownloadedItems()[0].Name(), "大笑");
    EXPECT_EQ(store.GetDownloadedItems()[0].cloudId, 101);
    EXPECT_TRUE(CAppHarness::WaitFor([&] { return page->CurrentItem().cloudId == 101; }));
    EXPECT_EQ(page->CurrentItem().Path(), store.GetDownloadedItems()[0].Path());
    EXPECT_EQ(DownloadsOf(service.RequestLog(), "laugh.mp3"), 1);

    // The second click plays the copy: no new download.
    ASSERT_TRUE(app.ClickWidget(pad));
    EXPECT_EQ(page->CurrentItem().Path(), store.GetDownloadedItems()[0].Path());
    CAppHarness::Pump(200);
    EXPECT_EQ(DownloadsOf(service.RequestLog(), "laugh.mp3"), 1);
    EXPECT_EQ(store.GetDownloadedItems().size(), 1u);
}

} // namespace
} // namespace vy::test
