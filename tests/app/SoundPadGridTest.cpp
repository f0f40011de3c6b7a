// The sound pad page's layout with its grids built from the shipped
// templates, and the volume popup; both rendered to PNG files when
// VY_SCREENSHOT_DIR names a folder (for looking at them).
#include "app/sound/SoundPadGrid.h"
#include "app/sound/EventHandlerSound.h"
#include "app/sound/SoundPadTemplates.h"
#include "app/sound/SoundVolumeDlgEventHandle.h"
#include "model/FolderResourceProvider.h"
#include "store/BuiltInSounds.h"
#include "tests/support/TempDir.h"
#include "ui/controls/CustomControls.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/toolkit/TabCtrl.h"
#include "ui/toolkit/UiApp.h"

#include "app/sound/SendDataEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/app/Screenshot.h"

namespace vy::test {
namespace {

// Builds a file or built-in SoundItem through MakeSoundItem with 0 as its fourth argument.
// EXPECT_TRUE reports a failed make but lets the test go on with whatever the item holds.
SoundItem Item(int kind, const std::string& name, const std::string& path, uint32_t hotkey = 0)
{
    SoundItem item;
    EXPECT_TRUE(MakeSoundItem(kind, name, path, 0, item, hotkey));
    return item;
}

// Each test gets a fresh CUiApp with the custom controls registered and the shipped archive folder
// as its resource provider. The sound UI definition and the pad templates are both read from that
// provider; a failed load ends the test in SetUp.
class SoundPadGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app = std::make_unique<CUiApp>();
        RegisterCustomControls(*m_app);
        m_app->AddResourceProvider(m_product);
        ASSERT_TRUE(m_app->LoadUiDef("uidef:xml_sound"));
        ASSERT_TRUE(m_templates.Load(m_product));
    }
    void TearDown() override
    {
        // Pending deferred deletions run first, so widgets scheduled with deleteLater are
        // destroyed while the provider and the app they were built from still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app->RemoveResourceProvider(m_product);
        m_app.reset();
    }

    // m_product is declared before m_app, so it is constructed first and outlives the app.
    CFolderResourceProvider m_product { SourceDir() + "/data/archive" };
    std::unique_ptr<CUiApp> m_app;
    CSoundPadTemplates m_templates;
};

TEST_F(SoundPadGridTest, PageGridsHoldThePadsOfTheirLists)
{
    pugi::xml_document doc;
    // The page layout is included inside a fixed 976x580 root with a dark background, the size the
    // pads must fit.
    ASSERT_TRUE(doc.load_string(R"(<SOUI width="976" height="580"><root colorBkgnd="#343434">
        <include src="LAYOUT:XML_PAGE_SOUND"/></root></SOUI>)"));
    SHostWnd page;
    ASSERT_TRUE(page.CreateFromXml(doc.document_element()));
    // The name is streamed into each failure, so a missing child is reported by name.
    for (const char* name : { "tab_sound", "scrollview_sound_common", "scrollview_sound_local",
             "scrollview_sound_download", "container_sound", "txt_sound_play_time", "progress_sound_play",
             "txt_sound_total_time", "sound_name", "btn_volume", "btn_sound_stop", "check_sound_playAndstop",
             "ani_fetch_cloud_sound", "btn_cloud_sound_retry" })
        EXPECT_NE(page.FindChildByName(name), nullptr) << name;

    std::vector<SoundItem> favorites;
    for (size_t row = 0; row < 7; ++row) {
        SoundItem item = BuiltInSoundItem(row);
        // Worked value: row 2 gives (2 << 16) | 0x63 = 0x20063, with the modifier in the high 16
        // bits and the key in the low bits. Rows 4 to 6 get 0, which means no hotkey.
        item.hotkey = row < 4 ? (2u << 16 | (0x61 + static_cast<uint32_t>(row))) : 0; // Ctrl+Num 1..
        favorites.push_back(item);
    }
    std::vector<SoundItem> local;
    // The local list is every built-in sound followed by two file items. The second file item's
    // name holds markup characters, to check they stay plain text.
    for (size_t row = 0; row < kBuiltInSoundCount; ++row)
        local.push_back(BuiltInSoundItem(row));
    local.push_back(Item(kSoundKindFile, "开场音乐", "/music/open.mp3"));
    local.push_back(Item(kSoundKindFile, "a<b>&\"c\"", "/music/odd.mp3"));

    auto* favoritesView = page.FindChildByName2<SScrollView>("scrollview_sound_common");
    auto* localView = page.FindChildByName2<SScrollView>("scrollview_sound_local");
    auto* downloadView = page.FindChildByName2<SScrollView>("scrollview_sound_download");
    ASSERT_TRUE(favoritesView && localView && downloadView);
    // Build returns the number of pads it made from the list.
    EXPECT_EQ(CSoundPadGrid::Build(
                  *favoritesView, soundpad::kFavoriteBase, favorites, CSoundPadGrid::Kind::kFavorites, m_templates),
        7);
    EXPECT_EQ(
        CSoundPadGrid::Build(*localView, soundpad::kBuiltInBase, local, CSoundPadGrid::Kind::kListWithAdd, m_templates),
        12);
    EXPECT_EQ(
        CSoundPadGrid::Build(*downloadView, soundpad::kDownloadedBase, {}, CSoundPadGrid::Kind::kList, m_templates), 0);

    // Ids follow list positions; the name is text and tooltip, markup and all.
    SWindow* fourth = favoritesView->FindChildByID(soundpad::kFavoriteBase + 3);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->GetWindowText(), "小哄笑");
    EXPECT_EQ(fourth->GetToolTipText(), "小哄笑");
    // The second file item is found at kLocalBase + 1 even though Build was given kBuiltInBase.
    // File items are numbered from kLocalBase by their place among the file items.
    SWindow* odd = localView->FindChildByID(soundpad::kLocalBase + 1);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GetWindowText(), "a<b>&\"c\"");
    ASSERT_NE(localView->FindChildByID(soundpad::kAddLocalId), nullptr);
    // The add pad comes after every sound pad in the content.
    EXPECT_EQ(localView->Content()->ChildWindows().back()->GetID(), soundpad::kAddLocalId);
    const int columns = m_templates.CommonButton().columnCount;
    // The row count rounds up: with 12 pads and, say, 5 columns, (12 + 4) / 5 = 3 rows.
    EXPECT_EQ(localView->GetAttribute("rowCount"), std::to_string((12 + columns - 1) / columns));

    // A rebuild replaces the pads.
    local.pop_back();
    EXPECT_EQ(
        CSoundPadGrid::Build(*localView, soundpad::kBuiltInBase, local, CSoundPadGrid::Kind::kListWithAdd, m_templates),
        11);
    // The replaced pads are deleted deferred, so they must be flushed before checking that the
    // removed item's id is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(localView->FindChildByID(soundpad::kLocalBase + 1), nullptr);

    // The play display is filled with sample texts, so the screenshots show a playing state.
    page.FindChildByName("sound_name")->SetWindowText("掌声");
    page.FindChildByName("txt_sound_total_time")->SetWindowText("00:03");
    page.FindChildByName("txt_sound_play_time")->SetWindowText("00:01");
    page.show();
    auto* tab = page.FindChildByName2<STabCtrl>("tab_sound");
    ASSERT_NE(tab, nullptr);
    for (int i = 0; i < 3; ++i) {
        tab->SetCurSel(i);
        // Processing events lets each tab lay out before it is captured.
        QCoreApplication::processEvents();
        SaveScreenshot(page, "sound-page-tab" + std::to_string(i));
    }
    // The pads fit the page's width: no pad is cut at the right edge.
    tab->SetCurSel(1);
    QCoreApplication::processEvents();
    for (SWindow* pad : localView->Content()->ChildWindows())
        EXPECT_LE(pad->geometry().right(), localView->width()) << pad->GetWindowText();
}

TEST_F(SoundPadGridTest, VolumePopupShowsAndPostsTheVolume)
{
    SNotifyCenter center(m_app->Loop());
    std::vector<int> volumes;
    CEventSubscription subscription(center, events::kVolumeChange,
        [&](const CEventBase& event) { volumes.push_back(static_cast<const EventVolumeChange&>(event).Volume()); });
    // The popup is created on the heap with volume 65 and posts to this test's center. The close
    // button deletes it, so the test never deletes it itself.
    auto* popup = new CSoundVolumeDlgEventHandle(65, &center);
    ASSERT_TRUE(popup->Popup(QPoint(400, 300)));
    EXPECT_EQ(popup->FindChildByName("txt_sound_volume")->GetWindowText(), "65");
    // QRect::bottom() is inclusive, so the popup's last row sits just above the anchor at y = 300.
    EXPECT_EQ(popup->geometry().bottom() + 1, 300);
    // QRect::center() rounds down. A 200-wide popup at x 300 spans 300 to 499, giving 399. A
    // 201-wide popup spans 300 to 500, giving 400.
    EXPECT_EQ(popup->geometry().center().x(), 400 - (popup->width() % 2 == 0 ? 1 : 0));
    SaveScreenshot(*popup, "sound-volume-popup");

    // Moving the slider shows the new volume and posts it.
    SWindow* slider = popup->FindChildByName("slider_sound_volume");
    ASSERT_NE(slider, nullptr);
    // A quarter of the way down the slider is expected to be a position other than 65's, which the
    // check on the last posted volume relies on.
    const QPoint middle(slider->width() / 2, slider->height() / 4);
    QMouseEvent press(
        QEvent::MouseButtonPress, middle, slider->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press synchronously to the slider.
    QCoreApplication::sendEvent(slider, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, middle, slider->mapToGlobal(middle), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &release);
    QElapsedTimer waited;
    waited.start();
    // The volume event is posted, so events are processed for up to 5 s until one reaches the
    // subscription.
    while (volumes.empty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(volumes.empty());
    EXPECT_NE(volumes.back(), 65);
    EXPECT_EQ(popup->Volume(), volumes.back());
    EXPECT_EQ(popup->FindChildByName("txt_sound_volume")->GetWindowText(), std::to_string(volumes.back()));

    // The close button ends it.
    QPointer<CSoundVolumeDlgEventHandle> alive(popup);
    SWindow* close = popup->FindChildByName("btn_close");
    ASSERT_NE(close, nullptr);
    close->FireCommand();
    // The close schedules a deferred delete; flushing it here makes the deletion happen now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

} // namespace
} // namespace vy::test
