// Cloud sound pads in the whole program, against the reference cloud
// service: one tab per category, a click downloads and plays, the second
// click plays the downloaded copy without asking the service again.
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "app/sound/EventHandlerSound.h"
#include "cloud/CloudConfig.h"
#include "cloud/CloudRecords.h"
#include "store/SoundPadStore.h"
#include "tests/cloud/CloudServiceProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PulseServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppHarness.h"
#include "tests/support/qt/LoopPace.h"
#include "ui/toolkit/Messages.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/toolkit/TabCtrl.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <json/value.h>

#include "tests/app/Screenshot.h"

namespace vy::test {
namespace {

STabCtrl* OpenSoundTab(CAppHarness& app)
{
    auto* mainTab = dynamic_cast<STabCtrl*>(app.Find("tab_main"));
    if (!mainTab)
        return nullptr;
    mainTab->SetCurSel(1);
    return dynamic_cast<STabCtrl*>(app.Find("tab_sound"));
}

// The program with a card plugged in, against a reference service serving
// `content`.
struct CCloudProgram {
    explicit CCloudProgram(const std::string& content)
        : service(content)
        , url(service.BaseUrl())
    {
    }
    bool Start()
    {
        if (!service.Running())
            return false;
        app.StartEmulator();
        return app.Start() == 0;
    }
    CCloudServiceProcess service;
    CScopedCloudUrl url;
    CAppHarness app;
};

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
    CCloudProgram program(content.Path());
    ASSERT_TRUE(program.Start());
    CAppHarness& app = program.app;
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
    CScopedCloudUrl url(service.BaseUrl());
    CAppHarness app;
    app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    CEventHandlerSound* page = app.FindPage<CEventHandlerSound>();
    ASSERT_NE(page, nullptr);
    STabCtrl* tab = OpenSoundTab(app);
    ASSERT_NE(tab, nullptr);

    // The sample service has three categories: three cloud tabs follow the
    // favorites, local and downloaded ones.
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return tab->GetItemCount() == 6; }, 20000)) << tab->GetItemCount();
    EXPECT_EQ(tab->GetItem(3)->Title(), "搞笑");
    EXPECT_FALSE(app.Find("ani_fetch_cloud_sound")->IsVisibleSelf());
    EXPECT_FALSE(app.Find("btn_cloud_sound_retry")->IsVisibleSelf());

    // Nothing downloaded yet: the 已下载 page says so.
    tab->SetCurSel(2);
    CAppHarness::Pump(20);
    SWindow* empty = app.Find("txt_sound_download_empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    SaveScreenshot(*app.MainDlg(), "app-sound-page-nothing-downloaded");

    tab->SetCurSel(3);
    CAppHarness::Pump(20);
    SWindow* pad = app.FindById(soundpad::kCloudBase); // page 0, item 0: 大笑
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->GetWindowText(), "大笑");
    // Not downloaded yet: drawn unlike a pad whose sound is here.
    const QColor remote = pad->TextColor();
    EXPECT_NE(remote, app.FindById(soundpad::kBuiltInBase)->TextColor());
    SaveScreenshot(*app.MainDlg(), "app-sound-page-cloud");
    CSoundPadStore& store = app.Client()->GetSoundPadStore();
    ASSERT_TRUE(app.ClickWidget(pad));
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return store.GetDownloadedItems().size() == 1; }, 20000));
    EXPECT_EQ(store.GetDownloadedItems()[0].Name(), "大笑");
    EXPECT_EQ(store.GetDownloadedItems()[0].cloudId, 101);
    EXPECT_TRUE(CAppHarness::WaitFor([&] { return page->CurrentItem().cloudId == 101; }));
    EXPECT_EQ(page->CurrentItem().Path(), store.GetDownloadedItems()[0].Path());
    EXPECT_EQ(service.RequestsMentioning("laugh.mp3"), 1);
    EXPECT_TRUE(CAppHarness::WaitFor([&] { return !empty->IsVisibleSelf(); }));
    EXPECT_NE(pad->TextColor(), remote); // downloaded: no longer marked

    // The second click plays the copy: no new download.
    ASSERT_TRUE(app.ClickWidget(pad));
    EXPECT_EQ(page->CurrentItem().Path(), store.GetDownloadedItems()[0].Path());
    CAppHarness::Pump(200);
    EXPECT_EQ(service.RequestsMentioning("laugh.mp3"), 1);
    EXPECT_EQ(store.GetDownloadedItems().size(), 1u);
}

// "Add to favorites" and "send" on a cloud pad not downloaded yet download
// it first, once, then go on with the downloaded copy.
TEST(SoundCloudPads, FavoriteAndSendDownloadAnUndownloadedPadFirst)
{
    CCloudServiceProcess service(SampleContent());
    ASSERT_TRUE(service.Running());
    CScopedCloudUrl url(service.BaseUrl());
    CAppHarness app;
    app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    CEventHandlerSound* page = app.FindPage<CEventHandlerSound>();
    ASSERT_NE(page, nullptr);
    STabCtrl* tab = OpenSoundTab(app);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return tab->GetItemCount() == 6; }, 20000)) << tab->GetItemCount();
    CSoundPadStore& store = app.Client()->GetSoundPadStore();
    ASSERT_TRUE(store.GetDownloadedItems().empty());

    // Page 0, item 1: 偷笑.
    const size_t favorites = store.GetFavorites().size();
    page->SetMenuId(soundpad::kCloudBase + 1);
    page->OnMenuCommand(soundpad::kCmdAddFavorite);
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return store.GetFavorites().size() == favorites + 1; }, 20000));
    ASSERT_EQ(store.GetDownloadedItems().size(), 1u);
    const SoundItem giggle = store.GetDownloadedItems()[0];
    EXPECT_EQ(giggle.cloudId, 102);
    EXPECT_EQ(giggle.kind, kSoundKindFile);
    EXPECT_EQ(store.GetFavorites().back().Path(), giggle.Path());
    EXPECT_EQ(store.GetFavorites().back().Name(), "偷笑");
    EXPECT_EQ(service.RequestsMentioning("giggle.mp3"), 1);
    // Asked again, it is there already: no new download, no second favorite.
    page->OnMenuCommand(soundpad::kCmdAddFavorite);
    CAppHarness::Pump(200);
    EXPECT_EQ(store.GetFavorites().size(), favorites + 1);
    EXPECT_EQ(service.RequestsMentioning("giggle.mp3"), 1);

    // Page 1, item 0: 掌声, sent to slot 2.
    app.AnswerMessageBoxes(IDOK);
    CLogCapture log;
    page->SetMenuId(soundpad::kCloudBase + soundpad::kCloudPageStride);
    page->OnMenuCommand(soundpad::kCmdSendFirst + 1);
    size_t stored = 0;
    ASSERT_TRUE(CAppHarness::WaitFor(
        [&] {
            stored = app.Emulator()->WithState([](emu::SEmuState& state) {
                return state.sounds.count(2) ? state.sounds.at(2).data.size() : size_t { 0 };
            });
            return stored > 0 && app.Client()->IsBusy() == 0;
        },
        60000));
    ASSERT_EQ(store.GetDownloadedItems().size(), 2u);
    EXPECT_EQ(store.GetDownloadedItems()[1].cloudId, 201);
    EXPECT_EQ(service.RequestsMentioning("applause.mp3"), 1);
    // What went to the card is the downloaded copy.
    EXPECT_EQ(log.Count("send dialog: " + store.GetDownloadedItems()[1].Path() + " to slot 2"), 1u);
}

// With the service failing, the retry control shows; pressing it once the
// service works fetches the list again and builds the cloud tabs.
TEST(SoundCloudPads, RetryFetchesTheListAgain)
{
    const std::string categories = "getSpecialEffectCategory";
    CCloudServiceProcess service(
        SampleContent(), { "--status", "500", "--fault-only", categories, "--fault-first", "1" });
    ASSERT_TRUE(service.Running());
    CScopedCloudUrl url(service.BaseUrl());
    CAppHarness app;
    app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    STabCtrl* tab = OpenSoundTab(app);
    ASSERT_NE(tab, nullptr);
    SWindow* retry = app.Find("btn_cloud_sound_retry");
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return retry->IsVisibleSelf(); }, 20000));
    EXPECT_FALSE(app.Find("ani_fetch_cloud_sound")->IsVisibleSelf());
    // Next to the button, what went wrong.
    SWindow* why = app.Find("txt_cloud_sound_failed");
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->GetWindowText(), "未能获取云端音效列表");
    EXPECT_EQ(tab->GetItemCount(), 3);
    EXPECT_EQ(service.RequestsMentioning(categories), 1);
    SaveScreenshot(*app.MainDlg(), "app-sound-page-cloud-retry");

    ASSERT_TRUE(app.Click("btn_cloud_sound_retry"));
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return tab->GetItemCount() == 6; }, 20000)) << tab->GetItemCount();
    EXPECT_FALSE(retry->IsVisibleSelf());
    EXPECT_FALSE(why->IsVisibleSelf());
    EXPECT_FALSE(app.Find("ani_fetch_cloud_sound")->IsVisibleSelf());
    EXPECT_EQ(tab->GetItem(3)->Title(), "搞笑");
    EXPECT_EQ(service.RequestsMentioning(categories), 2);
}

// A cloud "sound" that is not one, or one far beyond any sound's size, never
// becomes a pad: the huge one is refused from its announced size, the other
// is removed once downloaded.
TEST(SoundCloudPads, WhatIsNotAPlayableSoundIsNeverRegistered)
{
    CTempDir content;
    WriteContentFile(content.Path(), "sound-categories.json", "[{\"id\": 1, \"categoryName\": \"坏\"}]");
    WriteContentFile(content.Path(), "sounds/1.json",
        "[{\"id\": 201, \"name\": \"文本\", \"url\": \"{server}/files/sounds/text.mp3\"},"
        " {\"id\": 202, \"name\": \"巨大\", \"url\": \"{server}/files/sounds/huge.mp3\"}]");
    WriteContentFile(content.Path(), "files/sounds/text.mp3", std::string(4000, 'x'));
    WriteContentFile(content.Path(), "files/sounds/huge.mp3", "");
    std::filesystem::resize_file(content.Path() + "/files/sounds/huge.mp3", 1ull << 30); // sparse
    CCloudProgram program(content.Path());
    ASSERT_TRUE(program.Start());
    CAppHarness& app = program.app;
    STabCtrl* tab = OpenSoundTab(app);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return tab->GetItemCount() == 4; }, 20000)) << tab->GetItemCount();
    tab->SetCurSel(3);
    CAppHarness::Pump(20);
    CSoundPadStore& store = app.Client()->GetSoundPadStore();
    const std::string folder = app.UserDataFolder() + "/CloudSound";
    for (int item : { 0, 1 }) {
        SWindow* pad = app.FindById(soundpad::kCloudBase + item);
        ASSERT_NE(pad, nullptr) << item;
        CLogCapture log;
        ASSERT_TRUE(app.ClickWidget(pad));
        ASSERT_TRUE(CAppHarness::WaitFor(
            [&] { return log.Contains(item == 0 ? "is not a sound that plays" : "a download may take"); }, 20000))
            << item;
        CAppHarness::Pump(100);
        EXPECT_TRUE(store.GetDownloadedItems().empty()) << item;
        EXPECT_TRUE(FilesUnder(folder).empty()) << item;
    }
}

// 7 categories of 5000 sounds each: the pads are made a slice at a time
// while the window goes on answering (a 20 ms timer keeps its pace; made in
// one go, the pads held every event for seconds), and each page shows them
// in rounds of 200 behind a "more" pad.
TEST(SoundCloudPads, AHugeCatalogueIsMadeInSlicesAndShownInRounds)
{
    CTempDir content;
    WriteHugeCatalogue(content.Path(), 7, 5000);
    CCloudProgram program(content.Path());
    ASSERT_TRUE(program.Start());
    CAppHarness& app = program.app;
    STabCtrl* tab = OpenSoundTab(app);
    ASSERT_NE(tab, nullptr);

    CLoopPace pace;
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return tab->GetItemCount() == 3 + 7; }, 60000)) << tab->GetItemCount();
    const int lastPage = soundpad::kCloudBase + 6 * soundpad::kCloudPageStride;
    const int morePad = soundpad::kCloudPageStride - 1;
    // The loop runs between the pads: the first page has pads while the
    // last has none yet.
    EXPECT_TRUE(CAppHarness::WaitFor(
        [&] { return app.FindById(soundpad::kCloudBase) != nullptr || app.FindById(lastPage) != nullptr; }));
    EXPECT_NE(app.FindById(soundpad::kCloudBase), nullptr);
    EXPECT_EQ(app.FindById(lastPage), nullptr) << "every page was made in one go";
    // Every page's first round, each closed by its "more" pad.
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return app.FindById(lastPage + morePad) != nullptr; }, 120000));
    pace.Stop();
    EXPECT_LT(pace.LongestGapMs(), 1000) << "the pads held the window while they were made";
    EXPECT_NE(app.FindById(lastPage + 199), nullptr);
    EXPECT_EQ(app.FindById(lastPage + 200), nullptr);
    CSoundPadStore& store = app.Client()->GetSoundPadStore();
    EXPECT_EQ(store.GetCloudPageItems(6).size(), CloudSoundRecord::kMaxPerCategory);

    // "More" makes the next round; the last round has no "more" after it.
    tab->SetCurSel(3 + 6);
    CAppHarness::Pump(20);
    for (size_t shown = 200; shown < CloudSoundRecord::kMaxPerCategory; shown += 200) {
        SWindow* more = app.FindById(lastPage + morePad);
        ASSERT_NE(more, nullptr) << shown;
        EXPECT_EQ(more->GetWindowText(), "更多…");
        if (shown == 200) {
            static_cast<SScrollView*>(app.Find("scrollview_sound_cloud_6"))->SetScrollPos(1 << 20);
            CAppHarness::Pump(20);
            SaveScreenshot(*app.MainDlg(), "sound_cloud_page_more");
        }
        ASSERT_TRUE(app.ClickWidget(more));
        const size_t next = std::min(shown + 200, CloudSoundRecord::kMaxPerCategory);
        ASSERT_TRUE(
            CAppHarness::WaitFor([&] { return app.FindById(lastPage + static_cast<int>(next) - 1) != nullptr; }, 20000))
            << shown;
        EXPECT_EQ(app.FindById(lastPage + static_cast<int>(next)), nullptr);
    }
    EXPECT_TRUE(CAppHarness::WaitFor([&] { return app.FindById(lastPage + morePad) == nullptr; }));
    EXPECT_EQ(store.GetCloudItem(6, 998)->cloudId, 6 * 10000 + 999);
}

} // namespace
} // namespace vy::test
