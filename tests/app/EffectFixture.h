#pragma once

// The effect page inside the running program, against an emulated card:
// the fixture the effect page's whole-program tests share.
#include "app/effect/EffectUIHandler.h"
#include "app/effect/EventHandlerEffect.h"
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/app/Screenshot.h"
#include "tests/support/app/AppHarness.h"
#include "ui/controls/ControlEvents.h"
#include "ui/controls/TipWnd.h"
#include "ui/toolkit/ItemView.h"
#include "ui/toolkit/SliderBar.h"
#include "ui/toolkit/TabCtrl.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace vy::test {

class CEffectFixture : public ::testing::Test {
protected:
    void SetUp() override { StartProgram(); }

    // The program against a fresh emulator, connected, with no packet counted yet.
    void StartProgram()
    {
        m_card = &m_app.StartEmulator();
        ASSERT_EQ(m_app.Start(), 0);
        ASSERT_NE(m_app.MainDlg(), nullptr);
        ASSERT_TRUE(m_app.WaitFor([&] { return Workspace().IsDeviceReady(); }));
        // The connection's own writes are done before a test counts packets.
        CAppHarness::Pump(300);
        ClearPackets();
    }

    CVYAudioProtocol& Workspace() { return *m_app.Client()->GetWorkSpace(); }
    CEventHandlerEffect& Handler()
    {
        return *dynamic_cast<CEventHandlerEffect*>(m_app.MainDlg()->Pages().front().get());
    }
    CEffectUIHandler& Page() { return *Handler().Page(); }
    void ClearPackets()
    {
        m_card->WithState([](emu::SEmuState& s) { s.paramPackets.clear(); });
    }
    // Items of every 0x94/0x96 packet since the last clear: number -> value.
    std::map<int, int> Items(uint8_t code = 0x94)
    {
        return m_card->WithState([code](const emu::SEmuState& s) {
            std::map<int, int> items;
            for (const auto& packet : s.paramPackets)
                if (packet.code == code)
                    for (const auto& item : packet.items)
                        items[item[0]] = (item[1] & 0x1F) << 8 | item[2];
            return items;
        });
    }
    size_t PacketCount()
    {
        return m_card->WithState([](const emu::SEmuState& s) { return s.paramPackets.size(); });
    }
    // The effect-file tree on the effect library tab, shown; null without it.
    SItemView* ShowEffectFileTree()
    {
        auto* tab = dynamic_cast<STabCtrl*>(m_app.Find("tab_effect_lists"));
        if (!tab)
            return nullptr;
        tab->SetCurSel(1);
        return dynamic_cast<SItemView*>(m_app.Find("trctl_mian_page_other_eff_list"));
    }
    uint64_t EffectFilesCompleted()
    {
        return m_card->WithState([](const emu::SEmuState& s) { return s.effectFilesCompleted; });
    }
    void MoveSlider(int id, int value)
    {
        auto* slider = dynamic_cast<SSliderBar*>(m_app.FindById(id));
        ASSERT_NE(slider, nullptr) << id;
        slider->SetValue(value);
        EventSliderPos event(slider, value);
        slider->FireEvent(event);
    }
    std::string Text(int id) { return m_app.FindById(id) ? m_app.FindById(id)->GetWindowText() : "<none>"; }
    bool Visible(const std::string& name) { return m_app.Find(name) && m_app.Find(name)->isVisible(); }
    std::string TipText() { return CTipWnd::Current() ? CTipWnd::Current()->TipText() : std::string(); }
    void Shot(const char* name) { SaveScreenshot(*m_app.MainDlg(), name); }

    CAppHarness m_app;
    emu::CEmuServer* m_card = nullptr;
};

} // namespace vy::test
