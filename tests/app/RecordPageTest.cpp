// The record page against the emulated card and the private sound server,
// whose null output "PX40-Test" stands for the card: its monitor is the
// card's line input.
#include "app/record/EventHandlerRecord.h"
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "app/shell/VYAudioApp.h"
#include "audio/ByteSource.h"
#include "audio/PcmSource.h"
#include "base/PrivateProfile.h"
#include "emu/EmuServer.h"
#include "platform/SessionWatcher.h"
#include "protocol/CommandSet.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/app/Screenshot.h"
#include "tests/audio/EngineTestSupport.h"
#include "tests/support/PulseServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppHarness.h"
#include "tests/support/qt/WhenShown.h"
#include "ui/controls/TipWnd.h"
#include "ui/toolkit/SliderBar.h"
#include "ui/toolkit/TabCtrl.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace vy::test {
namespace {

// Drives the record page of a fully started program through a harness, with an emulated card and a
// private sound server registered here as a global gtest environment that gtest owns and runs
// around every test. Most tests go through RecordPageTest, whose SetUp starts the emulator and the
// program, switches the main tab to the record page and waits for its record button to show.
// RecordTone feeds a tone into the server while the page records, and DecodeRecording reads the
// resulting MP3 back. The tests then follow the page through its Idle, Recording and Playing
// states, the length stored in the device config, the save dialog, the loader thread for large
// files, and what session end, save requests and sleep do to the card.
[[maybe_unused]] auto* const g_pulse = testing::AddGlobalTestEnvironment(new CPulseTestEnvironment);

// The frequency written into every tone here; the spectral check compares power at this frequency
// with power at 1.5 times it.
constexpr double kToneHz = 1000.0;

// Notes whether a widget was shown at some point.
class ShowWatcher : public QObject {
public:
    // The widget must outlive the watcher, because the destructor removes the filter from it.
    explicit ShowWatcher(QWidget* widget)
        : m_widget(widget)
    {
        m_widget->installEventFilter(this);
    }
    ~ShowWatcher() override { m_widget->removeEventFilter(this); }
    bool shown = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Once a Show event has been seen the flag stays true, even if the widget is hidden again
        // later.
        shown = shown || event->type() == QEvent::Show;
        // Returning false lets every event carry on to the widget, so watching changes nothing
        // about how it behaves.
        return false;
    }

private:
    QWidget* m_widget;
};

class RecordPageTest : public ::testing::Test {
protected:
    // Index 2 of tab_main is the record page; FindPage then fetches its handler so tests can read
    // its state directly.
    void SetUp() override
    {
        m_app.StartEmulator();
        ASSERT_EQ(m_app.Start(), 0);
        auto* tabs = dynamic_cast<STabCtrl*>(m_app.Find("tab_main"));
        ASSERT_NE(tabs, nullptr);
        tabs->SetCurSel(2);
        m_page = m_app.FindPage<CEventHandlerRecord>();
        ASSERT_NE(m_page, nullptr);
        // Tests start by clicking btn_record, so SetUp only returns once that button is visible.
        ASSERT_TRUE(m_app.WaitFor([&] { return m_app.Find("btn_record")->isVisible(); }));
    }

    SWindow* Find(const char* name) { return m_app.Find(name); }
    // Returns an empty string when no tip is showing, so comparisons fail with a readable value
    // instead of a null dereference.
    static std::string TipText()
    {
        CTipWnd* tip = CTipWnd::Current();
        return tip ? tip->TipText() : std::string();
    }
    std::string Text(const char* name) { return Find(name)->GetWindowText(); }
    std::string RecordFile() { return m_app.UserDataFolder() + "/tmp_record.mp3"; }
    void Screenshot(const std::string& name) { SaveScreenshot(*m_app.MainDlg(), name); }

    // Plays a tone into the card's output while the page records its input.
    void RecordTone(double seconds)
    {
        std::string wav = m_dir.File("tone.wav");
        // The tone is 2 s longer than the recording, so the source keeps playing until the wait
        // below ends; it is 44100 Hz stereo at half amplitude.
        WriteFileBytes(wav, WavBytes(Tone(kToneHz, seconds + 2.0, 44100, 2, 0.5), 44100, 2));
        CAudioEngines source;
        // Opened on the sink named by kSinkDescription, so the page records what this player
        // outputs.
        ASSERT_TRUE(source.OpenPlayer(CPulseServer::kSinkDescription, wav)) << source.LastErrorText();
        ASSERT_TRUE(source.Player()->Start());
        ASSERT_TRUE(m_app.Click("btn_record"));
        ASSERT_EQ(m_page->GetState(), CEventHandlerRecord::State::Recording);
        EXPECT_TRUE(Find("btn_record")->IsChecked());
        // Save is disabled for as long as a recording runs.
        EXPECT_FALSE(Find("btn_record_save")->isEnabled());
        // A red mark says that the card is being recorded.
        EXPECT_EQ(Text("txt_record_length_label"), "● 正在录音");
        EXPECT_EQ(Find("txt_record_length_label")->TextColor(), QColor(0xff, 0x5a, 0x5f));
        // The record time display counts while recording.
        ASSERT_TRUE(m_app.WaitFor([&] { return Text("txt_record_time_sec") != "00"; }, 5000));
        // The level meter follows the input.
        auto* levels = dynamic_cast<SProgress*>(Find("channel_volume"));
        ASSERT_NE(levels, nullptr);
        // EXPECT rather than ASSERT: a silent meter is reported, but the recording is still
        // stopped normally.
        EXPECT_TRUE(m_app.WaitFor([&] { return levels->GetValue() > 10; }, 5000));
        // The timeout is the recording length plus 10 s; for 3.0 s that is 13000 ms.
        ASSERT_TRUE(m_app.WaitFor([&] { return m_page->RecordSeconds() >= seconds; }, int(seconds * 1000) + 10000));
        Screenshot("record_recording");
        // The record button toggles, so a second click stops the recording and must bring the page
        // back to Idle.
        ASSERT_TRUE(m_app.Click("btn_record"));
        EXPECT_EQ(m_page->GetState(), CEventHandlerRecord::State::Idle);
        EXPECT_EQ(Text("txt_record_length_label"), "录音时长");
    }

    // rate and channels are written only on success; on failure the result is empty and both keep
    // their old values, which is why callers set them to 0 and assert rate > 0.
    std::vector<int16_t> DecodeRecording(uint32_t& rate, uint32_t& channels)
    {
        std::string error;
        auto bytes = OpenFileBytes(RecordFile(), error);
        EXPECT_TRUE(bytes) << error;
        if (!bytes)
            return {};
        auto pcm = OpenPcmSource(std::move(bytes), kAudioFormatMp3, error);
        EXPECT_TRUE(pcm) << error;
        if (!pcm)
            return {};
        rate = pcm->SampleRate();
        channels = pcm->Channels();
        return DecodeAll(*pcm);
    }

    CTempDir m_dir;
    CAppHarness m_app;
    CEventHandlerRecord* m_page = nullptr;
};

TEST_F(RecordPageTest, AFreshProfileHasNothingToPlayOrSave)
{
    EXPECT_FALSE(std::filesystem::exists(RecordFile()));
    EXPECT_FALSE(Find("btn_record_playback")->isEnabled());
    EXPECT_FALSE(Find("btn_record_save")->isEnabled());
    EXPECT_FALSE(Find("slider_play_progress")->isEnabled());
    for (const char* part : { "txt_record_time_hours", "txt_record_time_min", "txt_record_time_sec" })
        EXPECT_EQ(Find(part)->GetAttribute("colorText"), "#757575") << part;
    EXPECT_EQ(Text("txt_record_time_hours"), "00:");
    EXPECT_EQ(Text("txt_record_time_sec"), "00");
    EXPECT_EQ(Text("txt_play_time"), "00:00:00");

    // Saving without a recording says so.
    m_app.Find("btn_record_save")->EnableWindow(true);
    ASSERT_TRUE(m_app.Click("btn_record_save"));
    EXPECT_EQ(TipText(), "您尚未录音，请先进行录音！");
}

TEST_F(RecordPageTest, RecordsTheCardInputPlaysItBackAndSavesACopy)
{
    RecordTone(3.0);
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<int16_t> samples = DecodeRecording(rate, channels);
    ASSERT_GT(rate, 0u);
    // Samples are interleaved, so size / channels counts frames; 264600 stereo samples at 44100 Hz
    // give 132300 frames, which is 3.0 s.
    const double length = double(samples.size() / channels) / rate;
    EXPECT_NEAR(length, m_page->RecordSeconds(), 1.0);
    // A lower bound below 3 s leaves room for audio lost as the recording starts.
    EXPECT_GE(length, 2.7);
    // The tone is there: far stronger at its frequency than an octave off.
    const size_t middle = samples.size() / channels / 2;
    double at = TonePower(samples, channels, 0, rate, kToneHz, middle - 4410, 8820);
    double off = TonePower(samples, channels, 0, rate, kToneHz * 1.5, middle - 4410, 8820);
    // Channel 0 only; the tone must carry over 100 times the power at 1500 Hz.
    EXPECT_GT(at, 100 * off);
    EXPECT_EQ(CPrivateProfile::GetInt(m_app.DeviceCfgPath(), "Time", "LastRecordTime", -1),
        static_cast<int>(m_page->RecordSeconds()));
    EXPECT_TRUE(Find("btn_record_playback")->isEnabled());
    EXPECT_TRUE(Find("btn_record_save")->isEnabled());

    // Playback: the total, the slider and the time move, and it ends in Idle.
    ASSERT_TRUE(m_app.Click("btn_record_playback"));
    ASSERT_EQ(m_page->GetState(), CEventHandlerRecord::State::Playing);
    auto* slider = dynamic_cast<SSliderBar*>(Find("slider_play_progress"));
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->isEnabled());
    // The slider range is the recorded seconds but at least 1, so a recording under one second
    // still gets a non-empty range.
    EXPECT_EQ(slider->GetMax(), std::max<int>(1, int(m_page->RecordSeconds())));
    ASSERT_TRUE(m_app.WaitFor([&] { return slider->GetValue() >= 1; }, 5000));
    // Single digit only, since a recording of about 3 s keeps the slider below 10.
    EXPECT_EQ(Text("txt_play_time"), "00:00:0" + std::to_string(slider->GetValue()));
    Screenshot("record_playing");
    ASSERT_TRUE(m_app.WaitFor([&] { return m_page->GetState() == CEventHandlerRecord::State::Idle; }, 15000));
    EXPECT_FALSE(Find("btn_record_playback")->IsChecked());
    // At the end of playback the slider returns to 0.
    EXPECT_EQ(slider->GetValue(), 0);

    // Saving replaces an existing file with the recording.
    std::string target = m_dir.File("copy.mp3");
    WriteFileBytes(target, "old");
    // The asker stands in for the save dialog; whatever path it returns is where the copy goes.
    m_page->SetSavePathAsker([&](QWidget*) { return target; });
    ASSERT_TRUE(m_app.Click("btn_record_save"));
    EXPECT_EQ(TipText(), "录音保存成功！");
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(RecordFile()));

    // A folder the copy cannot be made in: the message, and the old file stays.
    std::string blocked = m_dir.File("blocked");
    std::filesystem::create_directory(blocked);
    std::string kept = blocked + "/kept.mp3";
    WriteFileBytes(kept, "keep me");
    // The parent folder does not exist, so the copy fails, while kept.mp3 beside it must stay
    // untouched.
    m_page->SetSavePathAsker([&](QWidget*) { return blocked + "/no-such-folder/kept.mp3"; });
    ASSERT_TRUE(m_app.Click("btn_record_save"));
    EXPECT_EQ(TipText(), "保存失败，请尝试保存到其他路径！");
    EXPECT_EQ(ReadFileBytes(kept), "keep me");
}

TEST_F(RecordPageTest, RecordingStopsAPlaybackAndRefusesToSave)
{
    RecordTone(1.0);
    ASSERT_TRUE(m_app.Click("btn_record_playback"));
    ASSERT_EQ(m_page->GetState(), CEventHandlerRecord::State::Playing);
    ASSERT_TRUE(m_app.Click("btn_record"));
    EXPECT_EQ(m_page->GetState(), CEventHandlerRecord::State::Recording);
    // Starting a recording closes the player as well as changing state.
    EXPECT_EQ(m_page->Engines().Player(), nullptr);

    bool asked = false;
    // The asker notes whether it was called at all; the refusal must come before any path is asked
    // for.
    m_page->SetSavePathAsker([&](QWidget*) {
        asked = true;
        return std::string();
    });
    // Save is disabled while recording, so it is enabled by hand for the click to reach the
    // handler.
    Find("btn_record_save")->EnableWindow(true);
    ASSERT_TRUE(m_app.Click("btn_record_save"));
    EXPECT_EQ(TipText(), "录音正在进行中，请先停止录音！");
    EXPECT_FALSE(asked);
    // Stops the recording so the test ends with the page Idle.
    ASSERT_TRUE(m_app.Click("btn_record"));
}

TEST_F(RecordPageTest, SeekingPlaysFromTheMiddle)
{
    RecordTone(4.0);
    ASSERT_TRUE(m_app.Click("btn_record_playback"));
    auto* slider = dynamic_cast<SSliderBar*>(Find("slider_play_progress"));
    ASSERT_NE(slider, nullptr);
    // Drag the thumb to the middle: pushed down, moved, released.
    QWidget* widget = slider;
    // Part rects are in the slider's own coordinates, which is what QTest expects for this widget.
    QRect thumb = slider->GetPartRect(SSliderBar::kPartThumb);
    QRect rail = slider->GetPartRect(SSliderBar::kPartRail);
    // The rail's centre x at the thumb's height, so the drag is purely horizontal.
    QPoint middle(rail.center().x(), thumb.center().y());
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, thumb.center());
    QTest::mouseMove(widget, middle);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, middle);
    // The value the release left, in seconds; the player should then be positioned there.
    const int target = slider->GetValue();
    ASSERT_GE(target, 1);
    AudioPosition position;
    ASSERT_TRUE(m_app.WaitFor(
        [&] { return m_page->Engines().Player() && m_page->Engines().Player()->GetPosition(position); }, 2000));
    // Positions are in milliseconds with 200 ms of slack; a target of 2 needs at least 1800.
    EXPECT_GE(position.position, uint32_t(target) * 1000 - 200);
}

TEST_F(RecordPageTest, ALongRecordingIsOpenedOnTheLoaderThread)
{
    // A valid MP3 above the size limit: the same frames many times over.
    uint32_t rate = 44100;
    // frames holds the bytes of a 1-second MP3; appending whole copies keeps the file decodable.
    std::string frames = ReadFileBytes(WriteMp3(m_dir.File("short.mp3"), Tone(kToneHz, 1.0, rate, 2, 0.3), rate, 2));
    {
        std::ofstream out(RecordFile(), std::ios::binary);
        // Checked before each write, so the loop stops only once the file is strictly larger than
        // kAsyncOpenBytes.
        while (out.tellp() <= std::streamoff(CEventHandlerRecord::kAsyncOpenBytes))
            out << frames;
    }
    // A stored length lets the page treat the file as a recording at start.
    CPrivateProfile::WriteString(m_app.DeviceCfgPath(), "Time", "LastRecordTime", "75");
    // Enabled by hand, so the click reaches the playback handler regardless of how the page set
    // the button.
    Find("btn_record_playback")->EnableWindow(true);
    // Created before the click, because the loading view may show and hide again before Click
    // returns.
    ShowWatcher loadingShown(Find("loading"));
    ASSERT_TRUE(m_app.Click("btn_record_playback"));
    EXPECT_TRUE(loadingShown.shown);
    // Opening a file this large can take a while, hence 30 s.
    ASSERT_TRUE(m_app.WaitFor([&] { return !Find("loading")->isVisible(); }, 30000));
    ASSERT_TRUE(m_app.WaitFor([&] { return m_page->Engines().Player() != nullptr; }, 1000));
    AudioStatus status;
    EXPECT_TRUE(m_page->Engines().Player()->GetStatus(status) && status.running);
    EXPECT_EQ(m_page->GetState(), CEventHandlerRecord::State::Playing);
    EXPECT_TRUE(Find("btn_record_playback")->IsChecked());

    // A new recording stops it: the playback button follows.
    ASSERT_TRUE(m_app.Click("btn_record"));
    EXPECT_EQ(m_page->GetState(), CEventHandlerRecord::State::Recording);
    EXPECT_FALSE(Find("btn_record_playback")->IsChecked());
    EXPECT_EQ(m_page->Engines().Player(), nullptr);
    ASSERT_TRUE(m_app.Click("btn_record"));
    EXPECT_FALSE(Find("btn_record_playback")->IsChecked());
}

// The save dialog opens in the user's Music folder, then where the last copy
// went; a name typed without a suffix gets ".mp3".
TEST_F(RecordPageTest, TheSaveDialogStartsInMusicThenWhereTheLastCopyWent)
{
    // Made the Music folder through XDG_MUSIC_DIR in user-dirs.dirs under the harness root.
    const std::string music = m_app.Root() + "/音乐";
    const std::string elsewhere = m_dir.File("takes");
    std::filesystem::create_directories(music);
    std::filesystem::create_directories(elsewhere);
    WriteFileBytes(m_app.Root() + "/config/user-dirs.dirs", "XDG_MUSIC_DIR=\"" + music + "\"\n");
    WriteMp3(RecordFile(), Tone(kToneHz, 1.0, 44100, 2, 0.3), 44100, 2);
    Find("btn_record_save")->EnableWindow(true);

    std::string openedIn;
    // Arms a handler for the next file dialog: it notes the folder the dialog opened in, types the
    // given name and accepts; typed is copied in because the handler runs later.
    auto answer = [&](const std::string& typed) {
        WhenShown<QFileDialog>([&openedIn, typed](QFileDialog* dialog) {
            openedIn = dialog->directory().absolutePath().toStdString();
            dialog->selectFile(QString::fromStdString(typed));
            static_cast<QDialog*>(dialog)->accept();
        });
    };
    // Typed without a suffix, so the copy must land at take1.mp3.
    answer(elsewhere + "/take1");
    ASSERT_TRUE(m_app.Click("btn_record_save"));
    EXPECT_EQ(openedIn, music);
    EXPECT_EQ(TipText(), "录音保存成功！");
    EXPECT_EQ(ReadFileBytes(elsewhere + "/take1.mp3"), ReadFileBytes(RecordFile()));

    // Typed with ".mp3" already, so it must not be doubled.
    answer(elsewhere + "/take2.mp3");
    ASSERT_TRUE(m_app.Click("btn_record_save"));
    EXPECT_EQ(openedIn, elsewhere);
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "/take2.mp3"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/take2.mp3.mp3"));
}

// Qt's own file dialog comes up in the program's colours and language, not
// light and English over the dark window.
TEST_F(RecordPageTest, TheSaveDialogIsDarkAndSpeaksTheProgramsLanguage)
{
    WriteMp3(RecordFile(), Tone(kToneHz, 1.0, 44100, 2, 0.3), 44100, 2);
    Find("btn_record_save")->EnableWindow(true);
    QString cancel;
    int lightness = -1;
    // Reads the Cancel label and grabs the dialog as an image before rejecting it.
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            if (QPushButton* button = box->button(QDialogButtonBox::Cancel))
                cancel = button->text();
        const QImage picture = dialog->grab().toImage();
        long sum = 0;
        // Samples every fourth pixel in each direction to get the average lightness.
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4)
                sum += QColor(picture.pixel(x, y)).lightness();
        // The divisor is the number of sampled pixels, rounded up per axis; a 10 by 10 image
        // samples x and y in {0, 4, 8}, and (10 + 3) / 4 gives 3, so 9.
        lightness = static_cast<int>(sum / ((picture.height() + 3) / 4 * ((picture.width() + 3) / 4)));
        SaveScreenshot(*dialog, "record_save_dialog");
        // Rejected, so nothing is saved.
        static_cast<QDialog*>(dialog)->reject();
    });
    ASSERT_TRUE(m_app.Click("btn_record_save"));
    EXPECT_EQ(cancel, QStringLiteral("取消"));
    // Still -1 means the handler never ran, so the dialog was never shown.
    EXPECT_GE(lightness, 0);
    EXPECT_LT(lightness, 80) << "the dialog is drawn light";
}

TEST_F(RecordPageTest, TheEndOfTheSessionFinishesTheRecordingAndReleasesTheCard)
{
    std::string wav = m_dir.File("tone.wav");
    // Six seconds of tone keep sound coming well past the 2 s the test waits for.
    WriteFileBytes(wav, WavBytes(Tone(kToneHz, 6.0, 44100, 2, 0.5), 44100, 2));
    CAudioEngines source;
    ASSERT_TRUE(source.OpenPlayer(CPulseServer::kSinkDescription, wav)) << source.LastErrorText();
    ASSERT_TRUE(source.Player()->Start());
    ASSERT_TRUE(m_app.Click("btn_record"));
    ASSERT_TRUE(m_app.WaitFor([&] { return m_page->RecordSeconds() >= 2; }, 15000));
    emu::CEmuServer& card = *m_app.Emulator();
    // Counted before, so the check afterwards proves a new control request was sent on shutdown.
    const uint64_t releasesBefore
        = card.WithState([](const emu::SEmuState& s) { return s.requestsByCode[cmd::kControl]; });

    // What SIGTERM or the session manager delivers.
    m_app.Host()->SessionWatcher()->NotifySessionEnding();
    ASSERT_TRUE(m_app.WaitFor([&] { return m_app.QuitRequested(); }, 10000));
    EXPECT_EQ(m_page->GetState(), CEventHandlerRecord::State::Idle);
    EXPECT_EQ(m_page->Engines().Recorder(), nullptr);
    // The card is no longer controlled, and at least one more control request came in after the
    // notice.
    EXPECT_FALSE(card.WithState([](const emu::SEmuState& s) { return s.controlled; }));
    EXPECT_GT(card.WithState([](const emu::SEmuState& s) { return s.requestsByCode[cmd::kControl]; }), releasesBefore);
    EXPECT_EQ(CPrivateProfile::GetInt(m_app.DeviceCfgPath(), "Time", "LastRecordTime", -1),
        static_cast<int>(m_page->RecordSeconds()));

    // The recording is a whole MP3 up to its last frame.
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<int16_t> samples = DecodeRecording(rate, channels);
    ASSERT_GT(rate, 0u);
    // At least 2 s were recorded before the notice, so 1.5 s decoded means frames up to the end
    // were written.
    EXPECT_GE(double(samples.size() / channels) / rate, 1.5);
}

// The session manager's save request comes for checkpoints and for logouts
// that are then cancelled: it saves and ends nothing.
TEST_F(RecordPageTest, ASaveRequestOfTheSessionManagerEndsNothing)
{
    ASSERT_TRUE(m_app.Click("btn_record"));
    ASSERT_TRUE(m_app.WaitFor([&] { return m_page->RecordSeconds() >= 1; }, 15000));
    emu::CEmuServer& card = *m_app.Emulator();

    // Checked straight away without pumping, so the save request stores the length before it
    // returns.
    m_app.Host()->SessionWatcher()->NotifySaveRequest();
    EXPECT_EQ(CPrivateProfile::GetInt(m_app.DeviceCfgPath(), "Time", "LastRecordTime", -1),
        static_cast<int>(m_page->RecordSeconds()));
    // Lets queued work run for 200 ms so that any quit or stop it might trigger would have
    // happened.
    m_app.Pump(200);
    EXPECT_FALSE(m_app.QuitRequested());
    EXPECT_EQ(m_page->GetState(), CEventHandlerRecord::State::Recording);
    EXPECT_TRUE(card.WithState([](const emu::SEmuState& s) { return s.controlled; }));
    EXPECT_TRUE(m_app.IsDeviceOpen());
}

TEST_F(RecordPageTest, SuspendReleasesTheCardAndResumeConnectsItAgain)
{
    emu::CEmuServer& card = *m_app.Emulator();
    // Both read the emulator state through WithState, so each call gives the current count or
    // flag.
    auto writes
        = [&] { return card.WithState([](const emu::SEmuState& s) { return s.requestsByCode[cmd::kWriteParams]; }); };
    auto controlled = [&] { return card.WithState([](const emu::SEmuState& s) { return s.controlled; }); };
    ASSERT_TRUE(controlled());

    // true means going to sleep: the card is released, the workspace disconnects and the page goes
    // Idle.
    m_app.Host()->SessionWatcher()->NotifySleep(true);
    ASSERT_TRUE(m_app.WaitFor([&] { return !controlled(); }, 5000));
    EXPECT_FALSE(m_app.IsDeviceOpen());
    EXPECT_FALSE(m_app.Client()->GetWorkSpace()->IsConnected());
    EXPECT_EQ(m_page->GetState(), CEventHandlerRecord::State::Idle);

    // Taken after the suspend, so only writes made after resuming count.
    const uint64_t writesBefore = writes();
    m_app.Host()->SessionWatcher()->NotifySleep(false);
    ASSERT_TRUE(m_app.WaitFor([&] { return controlled() && m_app.Client()->GetWorkSpace()->IsConnected(); }, 10000));
    EXPECT_TRUE(m_app.IsDeviceOpen());
    // Connected again and resynchronised: the program's values written again
    // (or the card's read back when its state is adopted).
    EXPECT_TRUE(m_app.WaitFor(
        [&] {
            return writes() > writesBefore
                || card.WithState([](const emu::SEmuState& s) { return s.requestsByCode[0x9C] > 0; });
        },
        5000));
}

// 75 s splits into 0 hours, 75 % 3600 / 60 = 1 minute and 75 % 60 = 15 seconds; the zero hour part
// stays grey and the non-zero parts take the accent colour.
TEST(RecordPageStart, AStoredLengthOf75SecondsShowsMinutesAndSecondsInTheAccent)
{
    CAppHarness app;
    app.StartEmulator();
    std::filesystem::create_directories(app.UserDataFolder() + "/data");
    // Bytes that are not audio, so the page has only the stored length of 75 to show.
    WriteFileBytes(app.UserDataFolder() + "/tmp_record.mp3", "a recording");
    CPrivateProfile::WriteString(app.DeviceCfgPath(), "Time", "LastRecordTime", "75");
    ASSERT_EQ(app.Start(), 0);
    EXPECT_EQ(app.Find("txt_record_time_hours")->GetWindowText(), "00:");
    EXPECT_EQ(app.Find("txt_record_time_hours")->GetAttribute("colorText"), "#757575");
    EXPECT_EQ(app.Find("txt_record_time_min")->GetWindowText(), "01:");
    EXPECT_EQ(app.Find("txt_record_time_min")->GetAttribute("colorText"), "#64E7DD");
    EXPECT_EQ(app.Find("txt_record_time_sec")->GetWindowText(), "15");
    EXPECT_EQ(app.Find("txt_record_time_sec")->GetAttribute("colorText"), "#64E7DD");
    EXPECT_TRUE(app.Find("btn_record_playback")->isEnabled());
    EXPECT_TRUE(app.Find("btn_record_save")->isEnabled());
}

} // namespace
} // namespace vy::test
