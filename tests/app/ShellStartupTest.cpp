// The program's start-up and shut-down against a discoverable emulated card.
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "app/shell/VYAudioApp.h"
#include "base/EventIds.h"
#include "base/NotifyCenter.h"
#include "base/PrivateProfile.h"
#include "cloud/CloudConfig.h"
#include "protocol/CommandSet.h"
#include "protocol/DeviceEvents.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/app/Screenshot.h"
#include "tests/support/PulseServer.h"
#include "tests/support/app/AppHarness.h"
#include "tests/support/qt/LoopPace.h"
#include "ui/toolkit/SliderBar.h"
#include "ui/toolkit/Window.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vy::test {
namespace {

// Counts the requests the card had seen when the main window was first shown.
class MainWindowShowWatcher : public QObject {
public:
    explicit MainWindowShowWatcher(emu::CEmuServer& emulator)
        : m_emulator(emulator)
    {
        qApp->installEventFilter(this);
    }
    ~MainWindowShowWatcher() override { qApp->removeEventFilter(this); }
    std::vector<uint8_t> requestsAtShow;
    bool shown = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!shown && event->type() == QEvent::Show && qobject_cast<CMainDlg*>(object)) {
            shown = true;
            requestsAtShow = m_emulator.WithState([](const emu::SEmuState& s) { return s.requestLog; });
        }
        return false;
    }

private:
    emu::CEmuServer& m_emulator;
};

ptrdiff_t FirstIndex(const std::vector<uint8_t>& log, uint8_t code)
{
    auto it = std::find(log.begin(), log.end(), code);
    return it == log.end() ? -1 : it - log.begin();
}

TEST(ShellStartup, ConnectsBeforeTheWindowShowsAndSignsOffWhenClosed)
{
    CAppHarness app;
    emu::CEmuServer& card = app.StartEmulator();
    MainWindowShowWatcher watcher(card);
    ASSERT_EQ(app.Start(), 0);
    ASSERT_NE(app.MainDlg(), nullptr);
    EXPECT_TRUE(app.MainDlg()->isVisible());
    ASSERT_TRUE(watcher.shown);
    EXPECT_TRUE(app.IsDeviceOpen());

    // Take control, link exchange, device information, custom customSlots, then the
    // parameters (written, or read when the card's state is adopted).
    const std::vector<uint8_t>& log = watcher.requestsAtShow;
    const ptrdiff_t control = FirstIndex(log, cmd::kControl);
    const ptrdiff_t link = FirstIndex(log, cmd::kLinkExchange);
    const ptrdiff_t info = FirstIndex(log, cmd::kDeviceInfo);
    const ptrdiff_t customSlots = FirstIndex(log, 0x98);
    const ptrdiff_t params = std::max(FirstIndex(log, cmd::kWriteParams), FirstIndex(log, 0x9C));
    ASSERT_EQ(control, 0);
    EXPECT_GT(link, control);
    EXPECT_GT(info, link);
    EXPECT_GT(customSlots, info);
    EXPECT_GT(params, customSlots);
    EXPECT_TRUE(card.WithState([](const emu::SEmuState& s) { return s.controlled; }));

    // The heartbeat: another take-control within a few seconds.
    const uint64_t controls = card.WithState([](const emu::SEmuState& s) { return s.requestsByCode[cmd::kControl]; });
    EXPECT_TRUE(app.WaitFor(
        [&] {
            return card.WithState([](const emu::SEmuState& s) { return s.requestsByCode[cmd::kControl]; }) > controls;
        },
        8000));

    const size_t beforeClose = card.WithState([](const emu::SEmuState& s) { return s.requestLog.size(); });
    ASSERT_TRUE(app.Click("btn_close"));
    EXPECT_TRUE(app.WaitFor([&] { return app.QuitRequested(); }));
    app.Stop();

    // Signed off: the card was released (0x90 then a link exchange) and the
    // device closed.
    const std::vector<uint8_t> after = card.WithState([](const emu::SEmuState& s) { return s.requestLog; });
    const std::vector<uint8_t> tail(after.begin() + static_cast<ptrdiff_t>(beforeClose), after.end());
    EXPECT_NE(FirstIndex(tail, cmd::kControl), -1);
    EXPECT_GT(FirstIndex(tail, cmd::kLinkExchange), FirstIndex(tail, cmd::kControl));
    EXPECT_FALSE(card.WithState([](const emu::SEmuState& s) { return s.controlled; }));
    EXPECT_EQ(CurrentClient(), nullptr);

    EXPECT_TRUE(std::filesystem::is_regular_file(app.SettingsPath()));
    EXPECT_EQ(CPrivateProfile::GetString(app.DeviceCfgPath(), "Device", "current"), "PX40");
}

TEST(ShellStartup, ConnectsWhenTheCardArrivesAndLetsItGo)
{
    CAppHarness app;
    ASSERT_EQ(app.Start(), 0);
    ASSERT_NE(app.MainDlg(), nullptr);
    EXPECT_FALSE(app.IsDeviceOpen());
    // What the pages hear of it.
    int deviceChanged = 0;
    SNotifyCenter* center = app.Host()->NotifyCenter();
    const auto token = center->Subscribe(events::kDeviceChanged, [&](const CEventBase&) { ++deviceChanged; });

    emu::CEmuServer& card = app.StartEmulator("card0");
    ASSERT_TRUE(app.WaitFor([&] { return app.IsDeviceOpen(); }));
    // The connection runs beside the window: the workspace is connected
    // once the card has answered every question.
    EXPECT_TRUE(app.WaitFor([&] { return app.Client()->GetProtocol()->IsConnected(); }));
    EXPECT_TRUE(card.WithState([](const emu::SEmuState& s) { return s.controlled; }));
    EXPECT_TRUE(app.WaitFor([&] { return deviceChanged == 1; }));

    // A second card while one is open is left alone.
    emu::CEmuServer& second = app.StartEmulator("card1");
    app.Pump(300);
    EXPECT_EQ(second.WithState([](const emu::SEmuState& s) { return s.requests; }), 0u);

    // The card goes: its link ends as soon as the socket closes, and its
    // removal reaches the pages whichever of the two the program sees first.
    app.StopEmulator("card0");
    EXPECT_TRUE(app.WaitFor([&] { return deviceChanged == 2; }));
    EXPECT_FALSE(app.IsDeviceOpen());
    EXPECT_FALSE(app.Client()->GetProtocol()->IsConnected());
    center->Unsubscribe(token);
}

TEST(ShellStartup, StartsWithoutAUserDataFolderOnlyWhenProductDataLaysItOut)
{
    CAppHarness app(false);
    // The host alone cannot make up the data: the client refuses to start.
    EXPECT_EQ(app.Start(), kExitFailed);
    EXPECT_EQ(CurrentClient(), nullptr);
}

TEST(ShellStartup, TheCloudJobsUseTheConfiguredServiceAndTheClientsFolders)
{
    struct Case {
        std::optional<std::string> environment;
        std::string deviceCfg;
        std::string expected;
    } cases[] = {
        { "http://127.0.0.1:9/tuning", "", "http://127.0.0.1:9/tuning" },
        { std::nullopt, "http://127.0.0.2:8765/tuning", "http://127.0.0.2:8765/tuning" },
        { std::nullopt, "", CCloudConfig::kDefaultBaseUrl },
    };
    const CloudSettings saved = CCloudConfig::Get();
    for (const Case& c : cases) {
        CScopedEnv env(CCloudConfig::kEnvironmentVariable, c.environment);
        CAppHarness app;
        if (!c.deviceCfg.empty())
            CPrivateProfile::WriteString(app.DeviceCfgPath(), CCloudConfig::kSection, CCloudConfig::kKey, c.deviceCfg);
        ASSERT_EQ(app.Start(), 0);
        const CloudSettings cloud = CCloudConfig::Get();
        EXPECT_EQ(cloud.baseUrl, c.expected);
        EXPECT_EQ(cloud.modelName, "PX40");
        EXPECT_EQ(cloud.resourceFolder, app.UserDataFolder() + "/data/res");
        app.Stop();
    }
    CCloudConfig::Set(saved);
}

// A card that stays plugged in is connected again after it stalled for
// longer than the heartbeat allows; meanwhile the page says it is trying,
// and the tries run beside the window: the UI thread's timers keep their
// pace (each try asks the silent card for 1.5 s; made on the UI thread, it
// held every event that long).
TEST(ShellStartup, APresentCardIsConnectedAgainAfterAStall)
{
    CAppHarness app;
    emu::CEmuServer& card = app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    CVYAudioProtocol* protocol = app.Client()->GetProtocol();
    ASSERT_TRUE(protocol->IsConnected());
    // The loss is found within a second rather than the product's 18 s.
    protocol->SetHeartbeatTiming({ 200, 2, 300 });
    SWindow* status = app.Find("txt_device_conn_status");
    ASSERT_NE(status, nullptr);

    card.SetStopAnswering(true);
    ASSERT_TRUE(app.WaitFor([&] { return !protocol->IsConnected(); }, 20000));
    ASSERT_TRUE(app.WaitFor([&] { return app.Client()->IsReconnecting(); }));
    EXPECT_EQ(status->GetWindowText(), "正在重新连接设备…");
    SaveScreenshot(*app.MainDlg(), "effect_page_reconnecting");

    const auto controls
        = [&] { return card.WithState([](const emu::SEmuState& s) { return s.requestsByCode[cmd::kControl]; }); };
    const uint64_t before = controls();
    CLoopPace pace;
    // Two tries, each a take-control the card leaves unanswered.
    ASSERT_TRUE(app.WaitFor([&] { return controls() >= before + 2; }, 30000));
    ASSERT_TRUE(app.WaitFor([&] { return !protocol->IsConnecting(); }, 5000)); // the second try's end
    pace.Stop();
    EXPECT_LT(pace.LongestGapMs(), 1000) << "the UI thread was held while the silent card was asked";
    EXPECT_FALSE(protocol->IsConnected());

    card.SetStopAnswering(false);
    ASSERT_TRUE(app.WaitFor([&] { return protocol->IsConnected(); }, 30000));
    EXPECT_TRUE(card.WithState([](const emu::SEmuState& s) { return s.controlled; }));
    EXPECT_FALSE(app.Client()->IsReconnecting());
    EXPECT_EQ(status->GetWindowText(), "设备未连接");
}

// A first handshake that fails (corrupted replies) leaves the card present
// and answering: it is tried again until it connects.
TEST(ShellStartup, ACardWhoseFirstHandshakeFailedIsConnectedOnceItAnswers)
{
    CAppHarness app;
    emu::CEmuServer& card = app.StartEmulator();
    card.InjectFault(emu::EEmuFault::Corrupt, 3, cmd::kControl); // every try of the handshake
    ASSERT_EQ(app.Start(), 0);
    CVYAudioProtocol* protocol = app.Client()->GetProtocol();
    ASSERT_FALSE(protocol->IsConnected());
    EXPECT_TRUE(app.Client()->IsReconnecting());
    ASSERT_TRUE(app.WaitFor([&] { return protocol->IsConnected(); }, 30000));
    EXPECT_FALSE(app.Client()->IsReconnecting());
}

// A slow card does not keep the window away: it shows saying the card is
// connecting, and the page takes the card's values once the card has
// answered. (Every reply 200 ms late: within every exchange's time-out, so
// each is answered, and the whole connection takes several seconds.)
TEST(ShellStartup, ASlowCardConnectsBehindTheShownWindow)
{
    CAppHarness app;
    emu::SEmuConfig config;
    config.faults.latencyMs = 200;
    emu::CEmuServer& card = app.StartEmulator("card0", config);
    ASSERT_TRUE(card.TurnKnob(2, 33)); // set on the card before the program starts
    ASSERT_EQ(app.Start(), 0);
    ASSERT_NE(app.MainDlg(), nullptr);
    EXPECT_TRUE(app.MainDlg()->isVisible());
    CVYAudioProtocol* protocol = app.Client()->GetProtocol();
    EXPECT_FALSE(protocol->IsConnected());
    EXPECT_TRUE(protocol->IsConnecting());
    SWindow* status = app.Find("txt_device_conn_status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetWindowText(), "正在连接设备…");
    auto* knob = dynamic_cast<SSliderBar*>(app.FindById(8001));
    ASSERT_NE(knob, nullptr);
    EXPECT_NE(knob->GetValue(), 33);
    SaveScreenshot(*app.MainDlg(), "effect_page_connecting");

    ASSERT_TRUE(app.WaitFor([&] { return protocol->IsConnected(); }, 90000));
    EXPECT_FALSE(protocol->IsConnecting());
    EXPECT_TRUE(app.WaitFor([&] { return knob->GetValue() == 33; }));
    EXPECT_EQ(protocol->GetValue(2), 33);
    EXPECT_TRUE(card.WithState([](const emu::SEmuState& s) { return s.controlled; }));
    EXPECT_FALSE(app.Client()->IsReconnecting());
}

} // namespace
} // namespace vy::test
