// The record page when a recording does not end with the user's stop: the
// program killed while recording, the disk full, the card unplugged. What
// was recorded stays reachable, its length is stored, and the user is told.
#include "app/record/EventHandlerRecord.h"
#include "app/record/RecordLength.h"
#include "app/shell/MainDlg.h"
#include "app/shell/ProductData.h"
#include "base/PrivateProfile.h"
#include "tests/app/Screenshot.h"
#include "tests/audio/EngineTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PulseServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppHarness.h"
#include "ui/controls/TipWnd.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/TabCtrl.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vy::test {
namespace {

[[maybe_unused]] auto* const g_pulseForFailures = testing::AddGlobalTestEnvironment(new CPulseTestEnvironment);

constexpr const char* kCrashRootVariable = "VY_TEST_RECORD_CRASH_ROOT";

std::string RecordFileUnder(CAppHarness& app)
{
    return app.UserDataFolder() + "/tmp_record.mp3";
}

std::string CurrentTipText()
{
    CTipWnd* tip = CTipWnd::Current();
    return tip ? tip->TipText() : std::string();
}

// The record page as the user sees it, in a started program.
CEventHandlerRecord* OpenRecordPage(CAppHarness& app)
{
    auto* tabs = dynamic_cast<STabCtrl*>(app.Find("tab_main"));
    if (!tabs)
        return nullptr;
    tabs->SetCurSel(2);
    if (!app.WaitFor([&] { return app.Find("btn_record")->isVisible(); }))
        return nullptr;
    return app.FindPage<CEventHandlerRecord>();
}

std::string ShownRecordTime(CAppHarness& app)
{
    return app.Find("txt_record_time_hours")->GetWindowText() + app.Find("txt_record_time_min")->GetWindowText()
        + app.Find("txt_record_time_sec")->GetWindowText();
}

std::string TimeText(uint32_t seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return text;
}

// Run in a child process by KillDuringARecording...: the program records
// until the parent kills it. Not a test of its own.
TEST(RecordCrashChild, DISABLED_RecordsUntilKilled)
{
    const char* root = std::getenv(kCrashRootVariable);
    if (!root)
        GTEST_SKIP() << "run by RecordRecovery only";
    CAppHarness app { std::string(root) };
    app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    CEventHandlerRecord* page = OpenRecordPage(app);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(app.Click("btn_record"));
    ASSERT_EQ(page->GetState(), CEventHandlerRecord::State::Recording);
    // Recording goes on until the kill.
    app.WaitFor([] { return false; }, 120000);
    FAIL() << "not killed";
}

TEST(RecordRecovery, ARecordingCutShortByAKillIsKeptAndNotOverwrittenUnasked)
{
    CTempDir root;
    {
        std::string error;
        ASSERT_TRUE(CProductData(BuildProductData()).LayOut(root.Path() + "/share/novarel/PX40", error)) << error;
    }
    const std::string recordFile = root.Path() + "/share/novarel/PX40/tmp_record.mp3";
    // An earlier recording of 75 s whose length was stored at its stop.
    std::filesystem::create_directories(root.Path() + "/share/novarel/PX40/data");
    CPrivateProfile::WriteString(root.Path() + "/share/novarel/PX40/data/device.cfg", "Time", "LastRecordTime", "75");

    uint32_t leftSeconds = 0;
    {
        CScopedEnv crashRoot(kCrashRootVariable, root.Path());
        CChildProcess child({ "/proc/self/exe", "--gtest_filter=RecordCrashChild.DISABLED_RecordsUntilKilled",
                                "--gtest_also_run_disabled_tests" },
            root.Path() + "/child.log");
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(CAppHarness::WaitFor(
            [&] {
                std::optional<uint32_t> seconds = ReadMp3Seconds(recordFile);
                return seconds && *seconds >= 3;
            },
            60000))
            << ReadFileBytes(root.Path() + "/child.log");
        const int status = child.Stop(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << ReadFileBytes(root.Path() + "/child.log");
        std::optional<uint32_t> seconds = ReadMp3Seconds(recordFile);
        ASSERT_TRUE(seconds);
        leftSeconds = *seconds;
    }
    // The killed program's card socket stays behind; the new run plugs in a new card.
    std::filesystem::remove(root.Path() + "/emu/card0");

    CAppHarness app { root.Path() };
    app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    CEventHandlerRecord* page = OpenRecordPage(app);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->RecordSeconds(), leftSeconds);
    std::string shown = ShownRecordTime(app);
    EXPECT_EQ(shown, TimeText(leftSeconds));
    EXPECT_TRUE(app.Find("btn_record_playback")->isEnabled());
    EXPECT_TRUE(app.Find("btn_record_save")->isEnabled());
    SaveScreenshot(*app.MainDlg(), "record_recovered");

    // A new recording asks first; "no" keeps the recovered one as it is.
    const std::string before = ReadFileBytes(recordFile);
    app.AnswerMessageBoxes(IDNO);
    ASSERT_TRUE(app.Click("btn_record"));
    EXPECT_EQ(app.MessageBoxCount(), 1);
    EXPECT_NE(app.LastMessageText().find("覆盖"), std::string::npos) << app.LastMessageText();
    EXPECT_EQ(page->GetState(), CEventHandlerRecord::State::Idle);
    EXPECT_EQ(ReadFileBytes(recordFile), before);

    // It plays.
    ASSERT_TRUE(app.Click("btn_record_playback"));
    EXPECT_EQ(page->GetState(), CEventHandlerRecord::State::Playing);
    ASSERT_TRUE(app.Click("btn_record_playback"));

    // "Yes" records over it; a stopped recording stores its length again, so
    // the next start trusts it without asking.
    app.AnswerMessageBoxes(IDYES);
    ASSERT_TRUE(app.Click("btn_record"));
    ASSERT_EQ(page->GetState(), CEventHandlerRecord::State::Recording);
    ASSERT_TRUE(app.WaitFor([&] { return page->RecordSeconds() >= 1; }, 10000));
    ASSERT_TRUE(app.Click("btn_record"));
    EXPECT_EQ(page->GetState(), CEventHandlerRecord::State::Idle);
    CRecordLength::Loaded loaded = CRecordLength(app.DeviceCfgPath(), recordFile).Load();
    EXPECT_FALSE(loaded.recovered);
    EXPECT_EQ(loaded.seconds, page->RecordSeconds());
}

// The stored length against the file it was stored for.
TEST(RecordRecovery, TheStoredLengthIsUsedOnlyForTheFileItWasStoredFor)
{
    struct Case {
        const char* what;
        bool mp3; // a 5-second MP3, else bytes that are not audio
        bool sizeStored; // the file's size is stored beside the length
        uint32_t shown;
    };
    const Case cases[] = {
        { "an MP3 whose stored length belongs to another file", true, false, 5 },
        { "an MP3 stored with its size", true, true, 75 },
        { "a file that is not audio: the stored length is all there is", false, false, 75 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAppHarness app;
        app.StartEmulator();
        std::filesystem::create_directories(app.UserDataFolder() + "/data");
        const std::string recordFile = RecordFileUnder(app);
        if (c.mp3)
            WriteMp3(recordFile, Tone(1000.0, 5.2, 44100, 2, 0.3), 44100, 2);
        else
            WriteFileBytes(recordFile, "a recording");
        CPrivateProfile::WriteString(app.DeviceCfgPath(), "Time", "LastRecordTime", "75");
        if (c.sizeStored)
            CPrivateProfile::WriteString(
                app.DeviceCfgPath(), "Time", "LastRecordBytes", std::to_string(std::filesystem::file_size(recordFile)));
        ASSERT_EQ(app.Start(), 0);
        CEventHandlerRecord* page = OpenRecordPage(app);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->RecordSeconds(), c.shown);
        EXPECT_EQ(ShownRecordTime(app), TimeText(c.shown));
        EXPECT_TRUE(app.Find("btn_record_save")->isEnabled());
    }
}

// Files above `bytes` cannot be written by this process while it lives; a
// write past it fails with EFBIG instead of ending the process.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~CFileSizeLimit() { Lift(); }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;
    bool IsSet() const { return m_set; }
    void Lift()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        m_set = false;
        if (m_oldHandler != SIG_ERR)
            std::signal(SIGXFSZ, m_oldHandler);
        m_oldHandler = SIG_ERR;
    }

private:
    rlimit m_saved {};
    void (*m_oldHandler)(int) = SIG_ERR;
    bool m_set = false;
};

class RecordFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app.StartEmulator();
        ASSERT_EQ(m_app.Start(), 0);
        m_page = OpenRecordPage(m_app);
        ASSERT_NE(m_page, nullptr);
    }

    // The recording ended by itself: Idle, the length kept and stored, the
    // file a readable MP3 of that length, and the user told.
    void ExpectEndedAndKept(const std::string& message, const std::string& notice)
    {
        EXPECT_EQ(m_page->GetState(), CEventHandlerRecord::State::Idle);
        EXPECT_FALSE(m_app.Find("btn_record")->IsChecked());
        EXPECT_EQ(m_page->Engines().Recorder(), nullptr);
        EXPECT_NE(CurrentTipText().find(message), std::string::npos) << CurrentTipText();
        // The page keeps saying it after the tip has gone.
        const std::string hint = m_app.Find("txt_record_file_hint")->GetWindowText();
        EXPECT_EQ(hint, "⚠ " + notice);
        EXPECT_GE(m_page->RecordSeconds(), 1u);
        EXPECT_EQ(CPrivateProfile::GetInt(m_app.DeviceCfgPath(), "Time", "LastRecordTime", -1),
            static_cast<int>(m_page->RecordSeconds()));
        std::optional<uint32_t> inFile = ReadMp3Seconds(RecordFileUnder(m_app));
        ASSERT_TRUE(inFile);
        EXPECT_NEAR(double(*inFile), double(m_page->RecordSeconds()), 1.0);
        EXPECT_TRUE(m_app.Find("btn_record_playback")->isEnabled());
        EXPECT_TRUE(m_app.Find("btn_record_save")->isEnabled());
        // The next start trusts the stored length.
        EXPECT_FALSE(CRecordLength(m_app.DeviceCfgPath(), RecordFileUnder(m_app)).Load().recovered);
    }

    CAppHarness m_app;
    CEventHandlerRecord* m_page = nullptr;
};

TEST_F(RecordFailureTest, AFullDiskEndsTheRecordingAtOnceAndSaysSo)
{
    // 192 kbps fill 64 kB in under three seconds.
    CFileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.IsSet());
    ASSERT_TRUE(m_app.Click("btn_record"));
    ASSERT_EQ(m_page->GetState(), CEventHandlerRecord::State::Recording);
    ASSERT_TRUE(m_app.WaitFor([&] { return m_page->GetState() == CEventHandlerRecord::State::Idle; }, 15000));
    limit.Lift();
    SaveScreenshot(*m_app.MainDlg(), "record_failed_disk_full");
    ExpectEndedAndKept("录音已停止", "录音意外停止，录好的部分已保留");
}

TEST_F(RecordFailureTest, UnpluggingTheCardEndsTheRecordingAndSaysSo)
{
    ASSERT_TRUE(m_app.Click("btn_record"));
    ASSERT_EQ(m_page->GetState(), CEventHandlerRecord::State::Recording);
    ASSERT_TRUE(m_app.WaitFor([&] { return m_page->RecordSeconds() >= 2; }, 10000));
    m_app.StopEmulator();
    ASSERT_TRUE(m_app.WaitFor([&] { return m_page->GetState() == CEventHandlerRecord::State::Idle; }, 10000));
    SaveScreenshot(*m_app.MainDlg(), "record_failed_card_lost");
    ExpectEndedAndKept("设备已断开", "设备已断开，录好的部分已保留");

    // The next recording puts the hint back.
    m_app.StartEmulator();
    ASSERT_TRUE(m_app.WaitFor([&] { return m_app.IsDeviceOpen(); }, 10000));
    ASSERT_TRUE(m_app.Click("btn_record"));
    ASSERT_EQ(m_page->GetState(), CEventHandlerRecord::State::Recording);
    EXPECT_EQ(m_app.Find("txt_record_file_hint")->GetWindowText(), "每次录音都会替换上一次的录音，请及时保存");
    ASSERT_TRUE(m_app.Click("btn_record"));
}

} // namespace
} // namespace vy::test
