// The effect page's lists in the whole program: the effect-file tree, the
// cloud effect list against the reference cloud service with its per-row
// download, the downloaded list, and the retry area of a failed fetch.
#include "app/effect/CloudEffectListMcAdapter.h"
#include "tests/app/EffectFixture.h"
#include "tests/cloud/CloudServiceProcess.h"
#include "ui/toolkit/ItemView.h"
#include "ui/toolkit/TabCtrl.h"

#include <json/value.h>

#include <memory>
#include <vector>

namespace vy::test {
namespace {

constexpr const char* kListApi = "getSoundByCategory";

class EffectListsTest : public CEffectFixture {
protected:
    void SetUp() override { }

    // The service (with extra fault switches), then the program, with the lists' page open.
    void Start(const std::vector<std::string>& faults = {})
    {
        m_service = std::make_unique<CCloudServiceProcess>(SampleContent(), faults);
        ASSERT_TRUE(m_service->Running());
        m_url = std::make_unique<CScopedCloudUrl>(m_service->BaseUrl());
        StartProgram();
        auto* tab = dynamic_cast<STabCtrl*>(m_app.Find("tab_effect_lists"));
        ASSERT_NE(tab, nullptr);
        tab->SetCurSel(1);
        CAppHarness::Pump(20);
    }
    SItemView* View(const char* name) { return dynamic_cast<SItemView*>(m_app.Find(name)); }
    SItemView* Cloud() { return View("mclist_main_page_cloud_effect"); }
    SItemView* Tree() { return View("trctl_mian_page_other_eff_list"); }
    SWindow* Cell(SItemView* view, int row, const char* name)
    {
        SWindow* r = view ? view->Row(row) : nullptr;
        return r ? r->FindChildByName(name) : nullptr;
    }
    std::string CellText(SItemView* view, int row, const char* name)
    {
        SWindow* cell = Cell(view, row, name);
        return cell ? cell->GetWindowText() : "<none>";
    }
    bool CellShown(SItemView* view, int row, const char* name)
    {
        SWindow* cell = Cell(view, row, name);
        return cell && cell->IsVisibleSelf();
    }

    std::unique_ptr<CCloudServiceProcess> m_service;
    std::unique_ptr<CScopedCloudUrl> m_url;
};

TEST_F(EffectListsTest, ACloudEffectIsDownloadedOnceThenUsedOnTheCard)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    SItemView* cloud = Cloud();
    ASSERT_NE(cloud, nullptr);
    ASSERT_TRUE(m_app.WaitFor([&] { return cloud->RowCount() == 3; }, 20000)) << cloud->RowCount();
    EXPECT_FALSE(Visible("ani_fetch_cloud_eff"));
    EXPECT_FALSE(Visible("wnd_cloud_eff_refresh"));
    // The other two fetches of the page: the parameter groups and the categories.
    ASSERT_TRUE(m_app.WaitFor(
        [&] { return !Handler().CloudParamGroups().empty() && Handler().CloudCategories().size() == 4; }, 20000));
    EXPECT_EQ(Handler().CloudCategories()[0].name, "男声");
    EXPECT_EQ(CellText(cloud, 0, "txt_name"), "温暖大厅");
    EXPECT_EQ(CellText(cloud, 1, "txt_name"), "Rock & Robot"); // the list job doubles the "&" for labels
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(CellShown(cloud, row, "btn_download")) << row;
        EXPECT_FALSE(CellShown(cloud, row, "btn_use")) << row;
        EXPECT_EQ(CellText(cloud, row, "btn_download"), "下载") << row;
    }
    // Nothing downloaded yet: the list says so.
    EXPECT_TRUE(Visible("txt_download_effect_empty"));
    EXPECT_EQ(m_app.Find("txt_download_effect_empty")->GetWindowText(), "还没有下载的云音效");
    Shot("effect_page_lists");

    // A download shows "下载中" until it ends, then the row offers "使用".
    ASSERT_TRUE(m_app.ClickWidget(Cell(cloud, 0, "btn_download")));
    EXPECT_EQ(CellText(cloud, 0, "btn_download"), "下载中");
    EXPECT_EQ(Page().CloudList()->Catalogue()[0].status, kCloudEffectDownloading);
    // A second click while it runs starts nothing more.
    ASSERT_TRUE(m_app.ClickWidget(Cell(cloud, 0, "btn_download")));
    ASSERT_TRUE(m_app.WaitFor([&] { return CellShown(cloud, 0, "btn_use"); }, 20000));
    EXPECT_FALSE(CellShown(cloud, 0, "btn_download"));
    EXPECT_EQ(CellText(cloud, 0, "btn_use"), "使用");
    EXPECT_EQ(Page().CloudList()->Catalogue()[0].status, kCloudEffectDownloaded);
    EXPECT_EQ(m_service->RequestsMentioning("warm-hall.bin"), 1);
    ASSERT_EQ(Workspace().Downloaded().size(), 1u);
    EXPECT_EQ(Workspace().Downloaded()[0].cloudId, 3001);
    SItemView* downloaded = View("mclist_main_page_download_effect");
    ASSERT_NE(downloaded, nullptr);
    ASSERT_EQ(downloaded->RowCount(), 1);
    EXPECT_EQ(CellText(downloaded, 0, "txt_name"), "温暖大厅");
    EXPECT_FALSE(Visible("txt_download_effect_empty"));

    // "使用" sends the file to the card; the row then shows it in use.
    const uint64_t before = EffectFilesCompleted();
    ASSERT_TRUE(m_app.ClickWidget(Cell(cloud, 0, "btn_use")));
    ASSERT_TRUE(m_app.WaitFor([&] { return EffectFilesCompleted() == before + 1; }, 20000));
    EXPECT_EQ(Workspace().Current().cloudId, 3001);
    EXPECT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：温暖大厅");
    EXPECT_EQ(CellText(cloud, 0, "btn_use"), "使用中");
    EXPECT_TRUE(Cell(cloud, 0, "btn_use")->IsChecked());
    EXPECT_EQ(CellText(downloaded, 0, "btn_use"), "使用中");
    // Used again: nothing more reaches the card.
    ASSERT_TRUE(m_app.ClickWidget(Cell(downloaded, 0, "btn_use")));
    CAppHarness::Pump(300);
    EXPECT_EQ(EffectFilesCompleted(), before + 1);
    EXPECT_EQ(CellText(downloaded, 0, "btn_use"), "使用中");
    Shot("effect_page_cloud_in_use");
}

TEST_F(EffectListsTest, AFailedDownloadSaysSoAndTheRowOffersItAgain)
{
    ASSERT_NO_FATAL_FAILURE(Start({ "--status", "500", "--fault-only", "robot.bin" }));
    SItemView* cloud = Cloud();
    ASSERT_TRUE(m_app.WaitFor([&] { return cloud->RowCount() == 3; }, 20000));
    ASSERT_TRUE(m_app.ClickWidget(Cell(cloud, 1, "btn_download")));
    ASSERT_TRUE(m_app.WaitFor([&] { return Page().RunningDownloads() == 0; }, 20000));
    EXPECT_EQ(TipText(), "Rock & Robot云音效下载失败！");
    EXPECT_EQ(CellText(cloud, 1, "btn_download"), "下载");
    EXPECT_TRUE(CellShown(cloud, 1, "btn_download"));
    EXPECT_TRUE(Workspace().Downloaded().empty());
    EXPECT_EQ(m_service->RequestsMentioning("robot.bin"), 1);
}

TEST_F(EffectListsTest, AFailedFetchShowsTheRetryAreaAndRetryFillsTheList)
{
    ASSERT_NO_FATAL_FAILURE(Start({ "--status", "500", "--fault-only", kListApi, "--fault-first", "1" }));
    ASSERT_TRUE(m_app.WaitFor([&] { return Visible("wnd_cloud_eff_refresh"); }, 20000));
    EXPECT_FALSE(Visible("ani_fetch_cloud_eff"));
    EXPECT_EQ(Cloud()->RowCount(), 0);
    EXPECT_EQ(m_service->RequestsMentioning(kListApi), 1);
    Shot("effect_page_cloud_retry");

    ASSERT_TRUE(m_app.Click("btn_cloud_retry"));
    EXPECT_FALSE(Visible("wnd_cloud_eff_refresh"));
    ASSERT_TRUE(m_app.WaitFor([&] { return Cloud()->RowCount() == 3; }, 20000));
    EXPECT_FALSE(Visible("ani_fetch_cloud_eff"));
    EXPECT_FALSE(Visible("wnd_cloud_eff_refresh"));
    EXPECT_EQ(m_service->RequestsMentioning(kListApi), 2);
}

TEST_F(EffectListsTest, TheLoadingTextShowsWhileTheListIsFetched)
{
    // A slow answer keeps the fetch running long enough to be seen.
    ASSERT_NO_FATAL_FAILURE(Start({ "--delay-ms", "5000", "--fault-only", kListApi }));
    EXPECT_TRUE(Visible("ani_fetch_cloud_eff"));
    EXPECT_FALSE(Visible("wnd_cloud_eff_refresh"));
    Shot("effect_page_cloud_loading");
    ASSERT_TRUE(m_app.WaitFor([&] { return Cloud()->RowCount() == 3; }, 20000));
    EXPECT_FALSE(Visible("ani_fetch_cloud_eff"));
}

TEST_F(EffectListsTest, TheTreeListsTheEffectFilesAndUsesOne)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    SItemView* tree = Tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->RowCount(), 4);
    EXPECT_EQ(CellText(tree, 0, "txt_iterm_name"), "默认列表 [3]");
    EXPECT_EQ(Cell(tree, 0, "txt_iterm_name")->GetToolTipText(), "默认列表 [3]");
    EXPECT_FALSE(CellShown(tree, 0, "btn_use"));
    EXPECT_TRUE(CellShown(tree, 0, "tgl_switch"));
    EXPECT_EQ(CellText(tree, 1, "txt_iterm_name"), "演唱会现场");
    EXPECT_EQ(CellText(tree, 1, "btn_use"), "使用");
    EXPECT_FALSE(CellShown(tree, 1, "tgl_switch"));

    const uint64_t before = EffectFilesCompleted();
    ASSERT_TRUE(m_app.ClickWidget(Cell(tree, 2, "btn_use"))); // 录音棚人声
    ASSERT_TRUE(m_app.WaitFor([&] { return EffectFilesCompleted() == before + 1; }, 20000));
    EXPECT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：录音棚人声");
    EXPECT_EQ(CellText(tree, 2, "btn_use"), "使用中");
    EXPECT_TRUE(Cell(tree, 2, "btn_use")->IsChecked());
    EXPECT_EQ(CellText(tree, 1, "btn_use"), "使用");
    // An effect file: no saving, pitch and electric voice covered.
    EXPECT_FALSE(m_app.Find("wnd_save_effect")->IsVisibleSelf());
    EXPECT_TRUE(m_app.Find("forbid_pitch_param")->IsVisibleSelf());
    EXPECT_TRUE(m_app.Find("forbid_electric_param")->IsVisibleSelf());
    // The item in use: a click changes nothing.
    ASSERT_TRUE(m_app.ClickWidget(Cell(tree, 2, "btn_use")));
    CAppHarness::Pump(300);
    EXPECT_EQ(EffectFilesCompleted(), before + 1);
    EXPECT_EQ(CellText(tree, 2, "btn_use"), "使用中");

    // The group's switch folds it.
    ASSERT_TRUE(m_app.ClickWidget(Cell(tree, 0, "tgl_switch")));
    EXPECT_EQ(tree->RowCount(), 1);
    ASSERT_TRUE(m_app.ClickWidget(Cell(tree, 0, "tgl_switch")));
    EXPECT_EQ(tree->RowCount(), 4);

    // A built-in effect button takes the use mark away.
    auto* tab = dynamic_cast<STabCtrl*>(m_app.Find("tab_effect_lists"));
    tab->SetCurSel(0);
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6001)));
    EXPECT_EQ(CellText(tree, 2, "btn_use"), "使用");
}

// A catalogue record without an id needs no download: it offers only "使用",
// which without a downloaded copy says the effect is not downloaded.
TEST_F(EffectListsTest, ARecordWithoutAnIdNeverOffersADownload)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    SItemView* cloud = Cloud();
    ASSERT_TRUE(m_app.WaitFor([&] { return cloud->RowCount() == 3; }, 20000));
    CloudEffectItem local;
    local.id = -1;
    local.name = "本地音效";
    Page().SetCloudCatalogue({ local });
    ASSERT_EQ(cloud->RowCount(), 1);
    EXPECT_FALSE(CellShown(cloud, 0, "btn_download"));
    EXPECT_TRUE(CellShown(cloud, 0, "btn_use"));
    EXPECT_FALSE(Page().CloudList()->Download(0));
    const uint64_t before = EffectFilesCompleted();
    ASSERT_TRUE(m_app.ClickWidget(Cell(cloud, 0, "btn_use")));
    EXPECT_EQ(TipText(), "您正在使用未下载的云音效");
    EXPECT_EQ(CellText(cloud, 0, "btn_use"), "使用");
    EXPECT_EQ(EffectFilesCompleted(), before);
}

} // namespace
} // namespace vy::test
