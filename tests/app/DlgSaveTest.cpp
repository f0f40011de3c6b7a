// The save dialogs of the effect page, opened from the page of the running program.
#include "app/effect/DlgSaveEffect.h"
#include "app/effect/DlgSavePreset.h"
#include "app/effect/EffectDialog.h"
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/app/Screenshot.h"
#include "tests/support/app/AppHarness.h"
#include "ui/controls/TipWnd.h"
#include "ui/toolkit/ComboBox.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include "tests/support/qt/WhenShown.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace vy::test {
namespace {

// Each test starts the program against an emulated card and waits until the workspace reports the
// device ready, so dialogs open with a connected device unless a test stops the emulator.
class DlgSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // m_card points at the emulator started by the harness; tests read the packets it recorded
        // through WithState.
        m_card = &m_app.StartEmulator();
        ASSERT_EQ(m_app.Start(), 0);
        ASSERT_TRUE(m_app.WaitFor([&] { return m_app.Client()->GetWorkSpace()->IsDeviceReady(); }));
    }
    CVYAudioProtocol& Workspace() { return *m_app.Client()->GetWorkSpace(); }
    CAppHarness m_app;
    emu::CEmuServer* m_card = nullptr;
};

TEST_F(DlgSaveTest, CustomPresetSavedThroughTheDialogIsListedAndApplied)
{
    // Parameter 14 is set to 21 before saving, so switching presets afterwards can show the saved
    // value coming back.
    Workspace().SetParam(14, 21);
    std::vector<std::string> seen;
    // The callback runs while the modal dialog is open, so its observations are collected in seen
    // and compared only after the click that opened the dialog returns.
    WhenShown<CDlgSavePreset>([&](CDlgSavePreset* dlg) {
        seen.push_back(dlg->FindChildByName("txt_title")->GetWindowText());
        auto* where = dlg->FindChildByName2<SComboBox>("combo_save_to");
        seen.push_back(std::to_string(where->GetCount()) + " " + where->GetLBText(0));
        dlg->FindChildByName("edit_name")->SetWindowText("  低频饱满 ");
        m_app.ClickWidget(dlg->FindChildByName("btnOK")); // no slot chosen
        seen.push_back(dlg->LastRefusal());
        seen.push_back(dlg->FindChildByName("no_save_pos_tip")->IsVisibleSelf() ? "tip" : "no tip");
        where->SetCurSel(1);
        dlg->FindChildByName("edit_name")->SetWindowText("   ");
        m_app.ClickWidget(dlg->FindChildByName("btnOK"));
        seen.push_back(dlg->LastRefusal());
        seen.push_back(dlg->FindChildByName("no_save_pos_tip")->IsVisibleSelf() ? "both tips" : "one tip");
        dlg->FindChildByName("edit_name")->SetWindowText("  低频饱满 ");
        SaveScreenshot(*dlg, "dlg_save_preset");
        m_app.ClickWidget(dlg->FindChildByName("btnOK"));
    });
    // The expectations that follow rely on this click returning after the callback's final OK has
    // closed the dialog.
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6209)));
    EXPECT_EQ(seen,
        (std::vector<std::string> {
            "保存预设-10段均衡", "4 预设1", "请选择预设的保存位置！", "tip", "预设名称不能为空！", "one tip" }));
    EXPECT_EQ(CTipWnd::Current() ? CTipWnd::Current()->TipText() : "", "保存成功！");
    // The name typed with surrounding spaces is expected back trimmed as the text of button 6206,
    // which is left checked.
    EXPECT_EQ(m_app.FindById(6206)->GetWindowText(), "低频饱满");
    EXPECT_TRUE(m_app.FindById(6206)->IsChecked());
    // Another preset, then the saved one again from its button.
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6204)));
    // Preset 6204 is expected to set parameter 14 to 12, and going back to 6206 to restore the 21
    // saved with it.
    EXPECT_EQ(Workspace().GetValue(14), 12);
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6206)));
    EXPECT_EQ(Workspace().GetValue(14), 21);
}

TEST_F(DlgSaveTest, SaveEffectRefusesAndThenStoresIntoADeviceSlot)
{
    std::vector<std::string> seen;
    // The dialog should offer the current device slot's name and show the device area, then refuse
    // a blank name and a name another slot holds before accepting a new one.
    WhenShown<CDlgSaveEffect>([&](CDlgSaveEffect* dlg) {
        auto* name = dlg->FindChildByName("edit_name");
        seen.push_back(name->GetWindowText()); // the slot's name for a device slot
        seen.push_back(dlg->FindChildByName("deviceEffect_save_wnd")->IsVisibleSelf() ? "device" : "");
        SaveScreenshot(*dlg, "dlg_save_effect");
        name->SetWindowText(" ");
        m_app.ClickWidget(dlg->FindChildByName("btnOK"));
        seen.push_back(dlg->LastRefusal());
        name->SetWindowText("自定义2"); // the name of another slot
        m_app.ClickWidget(dlg->FindChildByName("btnOK"));
        seen.push_back(dlg->LastRefusal());
        // The duplicate-name refusal is also expected as the text of the errop_tip label.
        seen.push_back(dlg->FindChildByName("errop_tip")->GetWindowText());
        name->SetWindowText("我的嗓音");
        m_app.ClickWidget(dlg->FindChildByName("btnOK"));
    });
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6100)));
    EXPECT_EQ(seen,
        (std::vector<std::string> {
            "自定义1", "device", "音效名称不能为空！", "音效中已存在相同名称！", "音效中已存在相同名称！" }));
    EXPECT_EQ(m_app.FindById(6008)->GetWindowText(), "我的嗓音");
    // The card got the full set for slot 1 (effect number 0x10 | base).
    EXPECT_TRUE(m_card->WithState([](const emu::SEmuState& s) {
        for (const auto& packet : s.paramPackets)
            if (packet.code == 0x96)
                return true;
        return false;
    }));
}

// Over the page the dialogs stand apart by a frame line, and 取消 shows a
// button face of its own next to 保存 instead of melting into the dialog.
TEST_F(DlgSaveTest, SaveDialogsHaveAFrameAndACancelFace)
{
    struct Case {
        int openWith;
        const char* screenshot;
    } cases[] = { { 6100, "dlg_save_effect_frame" }, { 6209, "dlg_save_preset_frame" } };
    // Each case opens one save dialog through its button, samples pixels, then cancels it, so the
    // next case starts with no dialog open.
    for (const Case& c : cases) {
        QColor edge, inside, cancelFace;
        bool shown = false;
        WhenShown<CEffectDialog>([&](CEffectDialog* dlg) {
            shown = true;
            SaveScreenshot(*dlg, c.screenshot);
            const QImage image = dlg->grab().toImage();
            // The pixel on the left edge at half height is compared with one four pixels in, which
            // requires a drawn frame line.
            edge = image.pixelColor(0, image.height() / 2);
            inside = image.pixelColor(4, image.height() / 2);
            SWindow* cancel = dlg->FindChildByName("btnCancel");
            // A point six pixels into the cancel button at its vertical centre is mapped into
            // dialog coordinates to sample the button's face.
            const QPoint centre = cancel->mapTo(dlg, QPoint(6, cancel->height() / 2));
            cancelFace = image.pixelColor(centre);
            m_app.ClickWidget(cancel);
        });
        ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(c.openWith)));
        ASSERT_TRUE(shown) << c.screenshot;
        EXPECT_NE(edge.rgb(), inside.rgb()) << c.screenshot;
        EXPECT_NE(cancelFace.rgb(), inside.rgb()) << c.screenshot;
    }
}

TEST_F(DlgSaveTest, SaveEffectWithoutADeviceAsksToConnectAndStaysOpen)
{
    m_app.StopEmulator();
    // Disconnection gets a longer 20000 ms limit before the dialog is opened.
    ASSERT_TRUE(m_app.WaitFor([&] { return !Workspace().IsDeviceReady(); }, 20000));
    bool stillOpen = false;
    WhenShown<CDlgSaveEffect>([&](CDlgSaveEffect* dlg) {
        dlg->FindChildByName("edit_name")->SetWindowText("新音效");
        // Message boxes are answered with IDOK in advance, because the OK click raises one while
        // the dialog is still modal.
        m_app.AnswerMessageBoxes(IDOK);
        m_app.ClickWidget(dlg->FindChildByName("btnOK"));
        // Reading IsModalRunning right after OK shows the missing device kept the dialog open;
        // cancelling then closes it so the opening click can return.
        stillOpen = dlg->IsModalRunning();
        m_app.ClickWidget(dlg->FindChildByName("btnCancel"));
    });
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6100)));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(m_app.LastMessageText(), "您未连接设备，请先连接设备！");
    EXPECT_EQ(m_app.LastMessageCaption(), "提示");
}

} // namespace
} // namespace vy::test
