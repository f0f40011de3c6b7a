// The send dialog against the emulated card: what reaches the sound slot,
// the busy flag, the progress, and every way the dialog ends.
#include "app/sound/SaveSoundToDeviceProgressDlg.h"
#include "emu/EmuServer.h"
#include "model/ArchiveResourceProvider.h"
#include "model/RuleSet.h"
#include "protocol/SoundTransferThread.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/audio/EngineTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EmulatorHarness.h"
#include "tests/support/TempDir.h"
#include "ui/controls/CustomControls.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/SliderBar.h"
#include "ui/toolkit/UiApp.h"

#include "tests/support/qt/WhenShown.h"
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sys/wait.h>

#include "tests/app/Screenshot.h"

namespace vy::test {
namespace {

// The same archive is opened as the dialog's resources and passed to px40ctl with --archive, so
// both read the same built-in sounds and layout.
std::string UiArchive()
{
    return BuiltProgram("data/res/layout");
}

// An unreadable file gives an empty vector, which the size checks after each call then catch.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class SendDataDialogTest : public ::testing::Test {
protected:
    // Order matters: the provider must be open before the app registers it, the UI definitions
    // load through it, the rule set is read from it, and the protocol connects to the emulated
    // card last.
    void SetUp() override
    {
        ASSERT_TRUE(m_resources.Open(UiArchive())) << UiArchive();
        m_app = std::make_unique<CUiApp>();
        RegisterCustomControls(*m_app);
        m_app->AddResourceProvider(m_resources);
        m_app->LoadUiDef("uidef:xml_sound");
        m_center = std::make_unique<SNotifyCenter>(m_app->Loop());
        ASSERT_TRUE(m_rules.Load(m_resources));
        m_rules.ApplyModelOverride("PX40");
        ASSERT_TRUE(m_harness.Connect(&m_protocol));
    }
    // Undoes SetUp in reverse: the card link goes first, and the notify center, built on the app's
    // loop, is dropped before the app.
    void TearDown() override
    {
        m_harness.Disconnect();
        m_center.reset();
        m_app->RemoveResourceProvider(m_resources);
        m_app.reset();
    }

    SSendDataContext Context()
    {
        SSendDataContext context;
        context.protocol = &m_protocol;
        context.resources = &m_resources;
        context.rules = &m_rules;
        context.center = m_center.get();
        // Every change is recorded in order, so tests can check that busy is set once and cleared
        // once.
        context.setBusy = [this](bool busy) { m_busyChanges.push_back(busy); };
        // A fixed system volume of 80 lets the tests predict the volume the dialog sends.
        context.masterVolume = [] { return 80; };
        return context;
    }

    // Runs the dialog; the message box it ends with is read and closed.
    int Run(CSaveSoundToDeviceProgressDlg& dialog)
    {
        // Registered before Run so that the closing message box is caught when it appears;
        // answering IDOK lets Run return.
        WhenShown<SMessageBoxImpl>([this](SMessageBoxImpl* box) {
            m_shownText = box->Text();
            m_shownCaption = box->Caption();
            box->EndDialog(IDOK);
        });
        return dialog.Run();
    }

    CArchiveResourceProvider m_resources;
    std::unique_ptr<CUiApp> m_app;
    std::unique_ptr<SNotifyCenter> m_center;
    RuleSet m_rules;
    CVYAudioProtocol m_protocol;
    CEmulatorHarness m_harness; // after the protocol: closes the manager first
    std::vector<bool> m_busyChanges;
    std::string m_shownText;
    std::string m_shownCaption;
};

// Slot 3 receives exactly what px40ctl convert makes of the same sound at
// the same volume; the bar moves to the end; the client is busy throughout.
TEST_F(SendDataDialogTest, SlotHoldsTheConvertedSound)
{
    CTempDir dir;
    const std::string expectedPath = dir.File("expected.bin");
    CChildProcess convert({ BuiltProgram("tools/px40ctl/px40ctl"), "convert", "DJ_ZS", "--from-resource", "--slot", "3",
                              "--volume", "40", "--archive", UiArchive(), "-o", expectedPath },
        dir.File("convert.log"));
    ASSERT_TRUE(convert.Started());
    int status = convert.Stop(0); // signal 0: just wait
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<uint8_t> expected = ReadAll(expectedPath);
    // Only requires more than 44 bytes of output.
    ASSERT_GT(expected.size(), 44u);

    std::vector<int> positions;
    int range = 0;
    std::string midText; // beside the bar at half way
    {
        // Pad volume 50 x system 80 % = 40 %.
        CSaveSoundToDeviceProgressDlg dialog(Context(), "DJ_ZS", 3, 50, true);
        WhenShown<CSaveSoundToDeviceProgressDlg>([&](CSaveSoundToDeviceProgressDlg* shown) {
            // The QPointer turns null once the dialog is destroyed, so the poll below stops
            // instead of touching a freed window.
            QPointer<CSaveSoundToDeviceProgressDlg> d(shown);
            auto* bar = d->FindChildByName2<SProgress>("mood_effect");
            RepeatUntil(2, [bar, d, &positions, &range, &midText] {
                if (!d || !d->isVisible())
                    return true;
                range = bar->GetMax();
                // Only changed values are stored, so positions holds the distinct bar values in
                // the order seen.
                if (positions.empty() || positions.back() != bar->GetValue()) {
                    // Captures the text once, at the first sample at or past half: with range
                    // 1000, a previous 480 (960 < 1000) followed by 520 (1040 >= 1000) triggers
                    // it; if the first sample is already past half, that one does.
                    const bool halfway = bar->GetValue() * 2 >= range;
                    if (halfway && (positions.empty() || positions.back() * 2 < range)) {
                        SaveScreenshot(*d, "send-dialog-mid-transfer");
                        midText = d->FindChildByName("txt_send_percent")->GetWindowText();
                    }
                    positions.push_back(bar->GetValue());
                }
                return false;
            });
        });
        EXPECT_EQ(dialog.Run(), IDOK);
        EXPECT_EQ(dialog.FailureText(), "");
        // While the dialog still exists, busy has only been set.
        EXPECT_EQ(m_busyChanges, std::vector<bool> { true });
    }
    // The false appears only after the dialog's scope ends.
    EXPECT_EQ(m_busyChanges, (std::vector<bool> { true, false }));
    std::vector<uint8_t> stored;
    // WithState runs the lambda on the emulator's state and returns its result; the slot count
    // shows that nothing but slot 3 was written.
    const size_t slotCount = m_harness.Emulator().WithState([&](emu::SEmuState& state) {
        if (state.sounds.count(3))
            stored = state.sounds.at(3).data;
        return state.sounds.size();
    });
    EXPECT_EQ(slotCount, 1u);
    EXPECT_EQ(stored, expected);
    // The bar's range equals the converted byte count, so the bar counts bytes sent.
    EXPECT_EQ(range, static_cast<int>(expected.size()));
    EXPECT_GE(positions.size(), 2u) << "the bar never moved";
    // The share and the time left, e.g. "52%  剩余约 1 秒".
    EXPECT_TRUE(midText.find("%  剩余约 ") != std::string::npos && midText.ends_with(" 秒")) << midText;
    // atoi reads the leading digits, so "52%  ..." gives 52; sampling at the half-way crossing
    // puts it at 50 or more and below 100.
    const int percent = std::atoi(midText.c_str());
    EXPECT_GE(percent, 50);
    EXPECT_LT(percent, 100);
}

// The dialog ends by itself with the message of what failed.
TEST_F(SendDataDialogTest, EndsWithTheMessageOfTheFailure)
{
    CTempDir dir;
    const std::string notMp3 = dir.File("broken.mp3");
    // A text file with an .mp3 name, which cannot be decoded.
    std::ofstream(notMp3) << "this is no sound";
    // Its rate and channels change half way.
    const std::string mixed = dir.File("mixed.mp3");
    // Two MP3 streams joined byte for byte, the second with a different rate and channel count.
    WriteFileBytes(mixed,
        ReadFileBytes(SourceDir() + "/tests/data/audio/tone-mono-44100.mp3")
            + ReadFileBytes(SourceDir() + "/tests/data/audio/tone-stereo-48000.mp3"));

    struct Case {
        const char* what;
        std::string path;
        bool fromResource;
        std::function<void(emu::SEmuState&)> card;
        const char* text;
        const char* caption;
    };
    // path is a file path when fromResource is false and a built-in sound name when it is true.
    const std::vector<Case> cases = {
        { "not an MP3", notMp3, false, nullptr, "特效解码失败", "提示" },
        { "an MP3 that changes its format", mixed, false, nullptr, CSaveSoundToDeviceProgressDlg::kFormatChanges,
            "提示" },
        { "no such built-in sound", "DJ_NOPE", true, nullptr, "特效解码失败", "提示" },
        { "longer than the card takes", "DJ_QZ", true, [](emu::SEmuState& s) { s.soundMaxLength = 1000; },
            "特效下载失败：该特效时长已超出所限定时长", "提示" },
    };
    for (const Case& c : cases) {
        // The card state is not reset between cases; only the last case changes it.
        if (c.card)
            m_harness.Emulator().WithState([&](emu::SEmuState& state) {
                c.card(state);
                return 0;
            });
        // Cleared per case so that each case checks only its own message and busy changes.
        m_shownText.clear();
        m_busyChanges.clear();
        {
            CSaveSoundToDeviceProgressDlg dialog(Context(), c.path, 2, 100, c.fromResource);
            EXPECT_EQ(Run(dialog), IDCANCEL) << c.what;
        }
        EXPECT_EQ(m_shownText, c.text) << c.what;
        EXPECT_EQ(m_shownCaption, c.caption) << c.what;
        // Busy is set and cleared even when the send fails.
        EXPECT_EQ(m_busyChanges, (std::vector<bool> { true, false })) << c.what;
    }
}

// A WAV file with an .mp3 name is sent as what it is: the slot holds what
// px40ctl convert makes of it.
TEST_F(SendDataDialogTest, AWavNamedMp3ReachesTheSlot)
{
    CTempDir dir;
    const std::string wav = dir.File("really-a-wav.mp3");
    // A one-second 440 Hz mono tone in WAV form, given an .mp3 name.
    WriteFileBytes(wav, WavBytes(Tone(440.0, 1.0, 44100, 1, 0.4), 44100, 1));
    const std::string expectedPath = dir.File("expected.bin");
    // Volume 80 matches what the dialog sends: pad volume 100 at the fixed system volume of 80.
    CChildProcess convert({ BuiltProgram("tools/px40ctl/px40ctl"), "convert", wav, "--slot", "2", "--volume", "80",
                              "--archive", UiArchive(), "-o", expectedPath },
        dir.File("convert.log"));
    ASSERT_TRUE(convert.Started());
    const int status = convert.Stop(0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFileBytes(dir.File("convert.log"));
    const std::vector<uint8_t> expected = ReadAll(expectedPath);
    ASSERT_GT(expected.size(), 44u);
    {
        CSaveSoundToDeviceProgressDlg dialog(Context(), wav, 2, 100, false);
        EXPECT_EQ(dialog.Run(), IDOK);
        EXPECT_EQ(dialog.FailureText(), "");
    }
    std::vector<uint8_t> stored;
    m_harness.Emulator().WithState([&](emu::SEmuState& state) {
        if (state.sounds.count(2))
            stored = state.sounds.at(2).data;
        return 0;
    });
    EXPECT_EQ(stored, expected);
}

// A card that stops answering mid-transfer ends the dialog through the
// data packets' attempts; it does not hang. A close request is ignored.
TEST_F(SendDataDialogTest, CardThatStopsAnsweringEndsTheDialog)
{
    CSaveSoundToDeviceProgressDlg dialog(Context(), "DJ_DHX", 1, 100, true);
    bool stillOpenAfterClose = false;
    WhenShown<CSaveSoundToDeviceProgressDlg>([&](CSaveSoundToDeviceProgressDlg* d) {
        // The dialog is closed as soon as it shows; it must stay visible and go on sending.
        d->close();
        stillOpenAfterClose = d->isVisible();
        auto* bar = d->FindChildByName2<SProgress>("mood_effect");
        // Once the bar has moved, the transfer has begun, so the card falls silent mid-transfer
        // rather than before it starts.
        RepeatUntil(2, [this, bar] {
            if (bar->GetValue() > 0) {
                m_harness.Emulator().SetStopAnswering(true);
                return true;
            }
            return false;
        });
    });
    WhenShown<SMessageBoxImpl>([this](SMessageBoxImpl* box) {
        m_shownText = box->Text();
        m_shownCaption = box->Caption();
        box->EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.Run(), IDCANCEL);
    EXPECT_TRUE(stillOpenAfterClose);
    // This caption differs from the one the decode and length failures give.
    EXPECT_EQ(m_shownText, "载入特效失败");
    EXPECT_EQ(m_shownCaption, "错误");
}

TEST(SendDataVolumeTest, PadVolumeScalesTheSystemVolume)
{
    // The three cases fit pad × system / 100: 50 × 80 / 100 = 40, 100 × 30 / 100 = 30, and a pad
    // volume of 0 gives 0.
    EXPECT_FLOAT_EQ(CSaveSoundToDeviceProgressDlg::SendVolume(50, 80), 40.0f);
    EXPECT_FLOAT_EQ(CSaveSoundToDeviceProgressDlg::SendVolume(100, 30), 30.0f);
    EXPECT_FLOAT_EQ(CSaveSoundToDeviceProgressDlg::SendVolume(0, 100), 0.0f);
}

} // namespace
} // namespace vy::test
