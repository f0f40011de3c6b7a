// The sound pad page in the whole program, as a user drives it: playing a
// built-in pad on the card's output, the play display, favorites' hotkeys
// and menus, local MP3 files, the volume popup and sending a pad to a slot.
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "app/shell/MainHideWnd.h"
#include "app/shell/VYAudioApp.h"
#include "app/sound/EventHandlerSound.h"
#include "app/sound/SaveSoundToDeviceProgressDlg.h"
#include "app/sound/SendDataEvents.h"
#include "app/sound/SoundVolumeDlgEventHandle.h"
#include "audio/SystemVolume.h"
#include "base/HotkeyRegistrar.h"
#include "device/Packet.h"
#include "platform/SessionWatcher.h"
#include "protocol/CommandSet.h"
#include "protocol/VYAudioProtocol.h"
#include "store/SoundPadStore.h"
#include "tests/audio/EngineTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PulseServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/app/AppHarness.h"
#include "ui/controls/InputDialogs.h"
#include "ui/controls/TipWnd.h"
#include "ui/toolkit/Progress.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/toolkit/SliderBar.h"
#include "ui/toolkit/TabCtrl.h"

#include "tests/support/qt/WhenShown.h"
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/app/Screenshot.h"

namespace vy::test {
namespace {

std::string TipShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* tip = qobject_cast<CTipWnd*>(widget); tip && tip->isVisible())
            return tip->TipText();
    return {};
}

template <class T> T* VisibleTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

void RightClick(SWindow* widget)
{
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, middle, widget->mapToGlobal(middle));
    QCoreApplication::sendEvent(widget, &event);
}

// Counts the times a file is replaced while the object lives: every
// settings write makes a new file "<name>.XXXXXX" beside it and renames it
// into place. (The renames themselves can come as one event when they
// follow each other closely; each new file is an event of its own.)
class CFileReplacements {
public:
    explicit CFileReplacements(const std::string& path)
        : m_name(std::filesystem::path(path).filename().string())
        , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, std::filesystem::path(path).parent_path().c_str(), IN_CREATE);
    }
    ~CFileReplacements()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileReplacements(const CFileReplacements&) = delete;
    CFileReplacements& operator=(const CFileReplacements&) = delete;

    int Count()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while (m_fd >= 0 && (got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0 && std::string_view(event->name).starts_with(m_name + "."))
                    ++m_count;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_count;
    }

private:
    std::string m_name;
    int m_fd;
    int m_count = 0;
};

class SoundPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app.StartEmulator();
        ASSERT_EQ(m_app.Start(), 0);
        m_page = m_app.FindPage<CEventHandlerSound>();
        ASSERT_NE(m_page, nullptr);
        m_store = &m_app.Client()->GetSoundPadStore();
        // The user opens the sound pad page.
        auto* mainTab = dynamic_cast<STabCtrl*>(m_app.Find("tab_main"));
        ASSERT_NE(mainTab, nullptr);
        mainTab->SetCurSel(1);
        AppHarnessPump();
    }
    static void AppHarnessPump() { CAppHarness::Pump(20); }
    SWindow* Pad(int id) { return m_app.FindById(id); }

    CAppHarness m_app;
    CEventHandlerSound* m_page = nullptr;
    CSoundPadStore* m_store = nullptr;
};

// A built-in pad plays on "PX40-Test"; the display runs to the total and
// the play/stop button stops a playing pad.
TEST_F(SoundPageTest, BuiltInPadPlaysOnTheCardOutput)
{
    EXPECT_EQ(m_page->OutputDeviceName(), CPulseServer::kSinkName);
    auto* tab = dynamic_cast<STabCtrl*>(m_app.Find("tab_sound"));
    ASSERT_NE(tab, nullptr);
    tab->SetCurSel(1);
    SWindow* applause = Pad(soundpad::kBuiltInBase + 1); // DJ_ZS, 3 s
    ASSERT_NE(applause, nullptr);
    // What reaches the card's output is recorded from its monitor.
    const std::string recording = m_app.Root() + "/heard.raw";
    auto recorder = std::make_unique<CChildProcess>(std::vector<std::string> { "/bin/sh", "-c",
        "exec parec -d px40.monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > '" + recording
            + "'" });
    ASSERT_TRUE(recorder->Started());
    CAppHarness::Pump(300);
    ASSERT_TRUE(m_app.ClickWidget(applause));
    SaveScreenshot(*m_app.MainDlg(), "app-sound-page-local-playing");
    EXPECT_EQ(m_page->LastPlayedId(), soundpad::kBuiltInBase + 1);
    EXPECT_EQ(m_page->CurrentItem().Path(), "DJ_ZS");
    ASSERT_NE(m_page->Engines().Player(), nullptr);
    EXPECT_EQ(m_page->Engines().DeviceName(), CPulseServer::kSinkName);

    SWindow* check = m_app.Find("check_sound_playAndstop");
    auto* progress = dynamic_cast<SProgress*>(m_app.Find("progress_sound_play"));
    ASSERT_TRUE(check && progress);
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(m_app.Find("txt_sound_total_time")->GetWindowText(), "00:03");
    EXPECT_EQ(m_app.Find("sound_name")->GetWindowText(), "掌声");
    EXPECT_EQ(m_store->GetLastPlayed().Path(), "DJ_ZS");

    // The sound is heard on the card's output while it plays.
    int heard = 0;
    ASSERT_TRUE(m_app.WaitFor([&] {
        int left = 0, right = 0;
        if (m_page->Engines().Player() && m_page->Engines().Player()->GetLevels(left, right))
            heard = std::max({ heard, left, right });
        return heard > 5;
    }));
    // The progress reaches its end, then the display goes back to rest.
    int highest = 0;
    EXPECT_TRUE(m_app.WaitFor(
        [&] {
            highest = std::max(highest, progress->GetValue());
            return !check->IsChecked();
        },
        15000));
    EXPECT_EQ(highest, progress->GetMax());
    EXPECT_GE(progress->GetMax(), 3);
    EXPECT_EQ(progress->GetValue(), 0);
    EXPECT_EQ(m_app.Find("txt_sound_play_time")->GetWindowText(), "00:00");
    CAppHarness::Pump(300);
    recorder->Stop(SIGTERM);
    recorder.reset();
    // Sound from its start to its end spans the pad's length (3 s).
    std::ifstream in(recording, std::ios::binary);
    std::vector<char> raw { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    ptrdiff_t first = -1, last = -1;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const int16_t sample
            = static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8);
        if (std::abs(sample) > 30) {
            if (first < 0)
                first = static_cast<ptrdiff_t>(i / 2);
            last = static_cast<ptrdiff_t>(i / 2);
        }
    }
    ASSERT_GE(first, 0) << "silence on the card's output (" << raw.size() << " bytes recorded)";
    const double heardSeconds = static_cast<double>(last - first) / 44100.0;
    // The whole 3 s pad, once: a slow machine (or a sanitizer build) can make
    // the server insert short gaps, which lengthen the span but never double it.
    EXPECT_GE(heardSeconds, 2.75);
    EXPECT_LT(heardSeconds, 5.5);

    for (int i : { 0, 2 }) {
        tab->SetCurSel(i);
        CAppHarness::Pump(20);
        SaveScreenshot(*m_app.MainDlg(), "app-sound-page-tab" + std::to_string(i));
    }
    tab->SetCurSel(1);
    CAppHarness::Pump(20);

    // Play again, then stop with the play/stop button.
    ASSERT_TRUE(m_app.ClickWidget(applause));
    EXPECT_TRUE(check->IsChecked());
    ASSERT_TRUE(m_app.Click("check_sound_playAndstop"));
    EXPECT_FALSE(check->IsChecked());
    AudioStatus status;
    ASSERT_NE(m_page->Engines().Player(), nullptr);
    ASSERT_TRUE(m_page->Engines().Player()->GetStatus(status));
    EXPECT_EQ(status.running, 0u);
    // Checking it again plays the last pad played.
    ASSERT_TRUE(m_app.Click("check_sound_playAndstop"));
    EXPECT_TRUE(check->IsChecked());
    ASSERT_TRUE(m_app.Click("btn_sound_stop"));
    EXPECT_FALSE(check->IsChecked());
}

// A hotkey an effect or the one-touch soundtrack holds is refused; the
// favorites' menu follows the hotkey. (Pressing a favorite's hotkey is
// HotkeyKeyPressTest's.)
TEST_F(SoundPageTest, FavoriteHotkeysAndTheirMenus)
{
    ASSERT_GE(m_store->GetFavorites().size(), 9u);

    // The first eight come with keypad hotkeys, the ninth without.
    EXPECT_EQ(m_page->MenuFor(soundpad::kFavoriteBase), "SMENU::menu_mood_favorites");
    EXPECT_EQ(m_page->MenuFor(soundpad::kFavoriteBase + 8), "SMENU::menu_mood_favorites1");
    EXPECT_EQ(m_page->MenuFor(soundpad::kBuiltInBase + 3), "SMENU::menu_mood_common");
    EXPECT_EQ(m_page->MenuFor(soundpad::kDownloadedBase), "SMENU::menu_mood_common");
    EXPECT_EQ(m_page->MenuFor(soundpad::kLocalBase), "SMENU::menu_mood_local");
    EXPECT_EQ(m_page->MenuFor(13999), "");

    // Set the ninth favorite's hotkey through its menu and the hotkey dialog.
    auto* tab = dynamic_cast<STabCtrl*>(m_app.Find("tab_sound"));
    tab->SetCurSel(0);
    const uint32_t ctrlF9 = kHotkeyCtrl << 16 | 0x78;
    m_app.ChooseMenuItem(soundpad::kCmdSetHotkey);
    m_app.AnswerHotkeyDialog(ctrlF9);
    RightClick(Pad(soundpad::kFavoriteBase + 8));
    EXPECT_EQ(m_app.MenusOpened(), 1);
    EXPECT_EQ(m_store->GetFavoriteHotkey(8), ctrlF9);
    EXPECT_EQ(m_page->MenuFor(soundpad::kFavoriteBase + 8), "SMENU::menu_mood_favorites");

    // A hotkey another favorite, an effect or the one-touch soundtrack holds.
    m_app.Client()->SetOneTouchHotkey(1, kHotkeyAlt << 16 | 0x79);
    const uint32_t effectHotkey = kHotkeyShift << 16 | 0x77; // Shift+F8 on 电音
    CVYAudioProtocol* workspace = m_app.Client()->GetWorkSpace();
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(workspace->SetEffectHotkey(4, effectHotkey));
    std::vector<uint32_t> taken = { m_store->GetFavoriteHotkey(0), kHotkeyAlt << 16 | 0x79, effectHotkey };
    for (uint32_t hotkey : taken) {
        m_app.ChooseMenuItem(soundpad::kCmdChangeHotkey);
        m_app.AnswerHotkeyDialog(hotkey);
        RightClick(Pad(soundpad::kFavoriteBase + 8));
        EXPECT_EQ(TipShown(), "此热键已经被其他特效占用！") << hotkey;
        EXPECT_EQ(m_store->GetFavoriteHotkey(8), ctrlF9) << hotkey;
    }

    // Clearing it brings back the menu without hotkey commands.
    m_app.ChooseMenuItem(soundpad::kCmdClearHotkey);
    RightClick(Pad(soundpad::kFavoriteBase + 8));
    EXPECT_EQ(m_store->GetFavoriteHotkey(8), 0u);
    EXPECT_EQ(m_page->MenuFor(soundpad::kFavoriteBase + 8), "SMENU::menu_mood_favorites1");
}

// Losing the card stops a playing pad and shows the stopped display.
TEST_F(SoundPageTest, LosingTheCardStopsAPlayingPad)
{
    // A minute-long sound, so that only the card going away can stop it.
    CChildProcess make({ SourceDir() + "/scripts/make-test-audio", "--long", m_app.Root() });
    ASSERT_TRUE(make.Started());
    const int made = make.Stop(0);
    ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0);
    SoundItem longSound;
    ASSERT_TRUE(MakeSoundItem(kSoundKindFile, "长音", m_app.Root() + "/long-stereo-44100-60s.mp3", 0, longSound));
    m_store->SetLastPlayed(longSound);
    ASSERT_TRUE(m_app.Click("check_sound_playAndstop"));
    SWindow* check = m_app.Find("check_sound_playAndstop");
    ASSERT_TRUE(check->IsChecked());
    ASSERT_NE(m_page->Engines().Player(), nullptr);
    EXPECT_EQ(m_page->CurrentItem().Path(), longSound.Path());
    AudioStatus status;
    ASSERT_TRUE(m_page->Engines().Player()->GetStatus(status));
    EXPECT_NE(status.running, 0u);

    m_app.StopEmulator();
    ASSERT_TRUE(m_app.WaitFor([&] { return !check->IsChecked(); }, 20000));
    ASSERT_NE(m_page->Engines().Player(), nullptr);
    ASSERT_TRUE(m_page->Engines().Player()->GetStatus(status));
    EXPECT_EQ(status.running, 0u);
    EXPECT_EQ(m_app.Find("txt_sound_play_time")->GetWindowText(), "00:00");
    EXPECT_EQ(dynamic_cast<SProgress*>(m_app.Find("progress_sound_play"))->GetValue(), 0);
    EXPECT_EQ(m_app.Find("txt_sound_total_time")->GetWindowText(), "01:00");
}

// "+" adds a local MP3 named through the rename dialog (at most 7
// characters); it is saved; deleting it removes its favorites; a built-in
// row is never removed.
TEST_F(SoundPageTest, LocalMp3AddedRenamedAndDeleted)
{
    const std::string mp3 = m_app.Root() + "/我的开场音乐很长的名字.mp3";
    std::filesystem::copy_file(SourceDir() + "/data/archive/MP3/DJ_GX.mp3", mp3);
    WhenShown<QFileDialog>([mp3](QFileDialog* dialog) {
        dialog->selectFile(QString::fromStdString(mp3));
        static_cast<QDialog*>(dialog)->accept();
    });
    std::string offered;
    WhenShown<SDlgInput>([&offered](SDlgInput* dialog) {
        offered = dialog->m_text;
        if (SWindow* input = dialog->FindChildByName("txt_input"))
            offered = input->GetWindowText();
        if (SWindow* ok = dialog->FindChildByID(IDOK))
            ok->FireCommand();
    });
    auto* tab = dynamic_cast<STabCtrl*>(m_app.Find("tab_sound"));
    tab->SetCurSel(1);
    ASSERT_TRUE(m_app.ClickWidget(Pad(soundpad::kAddLocalId)));
    EXPECT_EQ(offered, "我的开场音乐很");
    ASSERT_EQ(m_store->GetLocalItems().size(), 1u);
    EXPECT_EQ(m_store->GetLocalItems()[0].Name(), "我的开场音乐很");
    EXPECT_EQ(m_store->GetLocalItems()[0].Path(), mp3);
    ASSERT_NE(Pad(soundpad::kLocalBase), nullptr);
    {
        CSoundPadStore saved;
        ASSERT_TRUE(saved.LoadFile(m_store->GetPath()));
        ASSERT_EQ(saved.GetLocalItems().size(), 1u);
        EXPECT_EQ(saved.GetLocalItems()[0].Path(), mp3);
    }

    // Add it to the favorites, then delete it: the favorite goes too.
    const size_t favorites = m_store->GetFavorites().size();
    m_app.ChooseMenuItem(soundpad::kCmdAddFavorite);
    RightClick(Pad(soundpad::kLocalBase));
    EXPECT_EQ(m_store->GetFavorites().size(), favorites + 1);
    EXPECT_EQ(TipShown(), "成功添加到收藏夹！");
    m_app.ChooseMenuItem(soundpad::kCmdDeleteLocal);
    RightClick(Pad(soundpad::kLocalBase));
    EXPECT_TRUE(m_store->GetLocalItems().empty());
    EXPECT_EQ(m_store->GetFavorites().size(), favorites);

    // Deleting a built-in row removes nothing from the grid, but favorites
    // equal to it go.
    m_page->SetMenuId(soundpad::kBuiltInBase + 3);
    m_page->OnMenuCommand(soundpad::kCmdDeleteLocal);
    EXPECT_NE(Pad(soundpad::kBuiltInBase + 3), nullptr);
    EXPECT_EQ(m_store->GetFavorites().size(), favorites - 1);
}

// Plugs in a card, starts the program and opens the sound pad page on the
// tab of the built-in and local pads.
bool StartOnTheLocalPads(CAppHarness& app)
{
    app.StartEmulator();
    if (app.Start() != 0)
        return false;
    auto* mainTab = dynamic_cast<STabCtrl*>(app.Find("tab_main"));
    auto* tab = dynamic_cast<STabCtrl*>(app.Find("tab_sound"));
    if (!mainTab || !tab)
        return false;
    mainTab->SetCurSel(1);
    tab->SetCurSel(1);
    return true;
}

// A local pad whose file is out of reach at start (a stick not mounted yet)
// stays in mood.db through unrelated saves, is shown dimmed with a tooltip
// naming the file, says so when clicked, and can be deleted.
TEST(SoundPageStart, ALocalPadWhoseFileIsMissingIsKeptShownUnavailableAndDeletable)
{
    CAppHarness app;
    const std::string here = app.Root() + "/here.mp3";
    std::filesystem::copy_file(SourceDir() + "/data/archive/MP3/DJ_GX.mp3", here);
    const std::string away = app.Root() + "/stick/intro.mp3";
    const std::string moodDb = app.UserDataFolder() + "/data/mood.db";
    {
        std::filesystem::create_directories(app.Root() + "/stick");
        std::filesystem::copy_file(here, away);
        CSoundPadStore store;
        ASSERT_TRUE(store.OpenStore(moodDb));
        SoundItem item;
        ASSERT_TRUE(MakeSoundItem(kSoundKindFile, "开场", away, 0, item));
        ASSERT_TRUE(store.AddLocal(item));
        ASSERT_TRUE(MakeSoundItem(kSoundKindFile, "本地", here, 0, item));
        ASSERT_TRUE(store.AddLocal(item));
        // The stick is pulled before the next start.
        std::filesystem::remove_all(app.Root() + "/stick");
    }
    ASSERT_TRUE(StartOnTheLocalPads(app));
    CSoundPadStore& store = app.Client()->GetSoundPadStore();
    ASSERT_EQ(store.GetLocalItems().size(), 2u);

    SWindow* missing = app.FindById(soundpad::kLocalBase);
    SWindow* present = app.FindById(soundpad::kLocalBase + 1);
    ASSERT_TRUE(missing && present);
    EXPECT_EQ(missing->GetWindowText(), "开场");
    EXPECT_EQ(missing->TextColor(), QColor("#757575"));
    EXPECT_NE(present->TextColor(), QColor("#757575"));
    EXPECT_NE(missing->toolTip().toStdString().find(away), std::string::npos) << missing->toolTip().toStdString();
    EXPECT_EQ(present->toolTip().toStdString(), "本地");
    CAppHarness::Pump(50);
    SaveScreenshot(*app.MainDlg(), "sound_pad_unavailable");

    // A click says what is missing and plays nothing.
    ASSERT_TRUE(app.ClickWidget(missing));
    EXPECT_EQ(TipShown(), "文件不存在：" + away);
    EXPECT_EQ(app.FindPage<CEventHandlerSound>()->Engines().Player(), nullptr);

    // An unrelated save (the other pad added to the favorites) keeps the
    // entry in mood.db.
    const size_t favorites = store.GetFavorites().size();
    app.ChooseMenuItem(soundpad::kCmdAddFavorite);
    RightClick(app.FindById(soundpad::kLocalBase + 1));
    ASSERT_EQ(store.GetFavorites().size(), favorites + 1);
    {
        CSoundPadStore saved;
        ASSERT_TRUE(saved.LoadFile(moodDb));
        ASSERT_EQ(saved.GetLocalItems().size(), 2u);
        EXPECT_EQ(saved.GetLocalItems()[0].Path(), away);
    }

    // The user deletes it from its menu.
    app.ChooseMenuItem(soundpad::kCmdDeleteLocal);
    RightClick(app.FindById(soundpad::kLocalBase));
    ASSERT_EQ(store.GetLocalItems().size(), 1u);
    EXPECT_EQ(store.GetLocalItems()[0].Path(), here);
    CSoundPadStore saved;
    ASSERT_TRUE(saved.LoadFile(moodDb));
    ASSERT_EQ(saved.GetLocalItems().size(), 1u);
}

std::string ShellOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

// The server's index of the sink named `name` ("" when it has none).
std::string SinkIndex(const std::string& name)
{
    return ShellOutput("pactl list short sinks | awk '$2 == \"" + name + "\" { printf \"%s\", $1 }'");
}

// The page on a private sound server the test shapes first, so that no
// other test program meets its outputs.
class SoundPageDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_server.Start(error)) << error;
        m_pulse.emplace("PULSE_SERVER", m_server.ServerString());
    }
    void StartOnTheBuiltInPads() { ASSERT_TRUE(StartOnTheLocalPads(m_app)); }
    // The server's index of the output the playing pad's stream is on (the
    // server's own loopback streams aside): "index sink client driver ...".
    std::string SinkOfThePad()
    {
        std::string sink;
        m_app.WaitFor([&] {
            sink = ShellOutput(
                "pactl list short sink-inputs | awk '$4 == \"protocol-native.c\" { printf \"%s\", $2; exit }'");
            return !sink.empty();
        });
        return sink;
    }
    static bool LoadNullSink(const std::string& name, const std::string& properties)
    {
        return RunCommand("pactl load-module module-null-sink sink_name=" + name + " \"sink_properties='" + properties
                   + "'\" >/dev/null 2>&1")
            == 0;
    }

    CPulseServer m_server;
    std::optional<CScopedEnv> m_pulse;
    CAppHarness m_app;
};

// Two outputs share the description a USB card's driver gives (as two
// identical USB sound cards do); only the second carries the card's USB
// ids. The pad plays on the one the card was chosen as, not on the first
// with that description.
TEST_F(SoundPageDevices, APadPlaysOnTheChosenOutputAmongTwoOfTheSameDescription)
{
    ASSERT_TRUE(LoadNullSink("other_usb", "device.description=USB_Audio_Device"));
    ASSERT_TRUE(LoadNullSink(
        "the_card", "device.description=USB_Audio_Device device.bus=usb device.vendor.id=35f7 device.product.id=0040"));
    const std::string cardIndex = SinkIndex("the_card");
    ASSERT_FALSE(cardIndex.empty());
    StartOnTheBuiltInPads();
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(soundpad::kBuiltInBase + 1)));
    ASSERT_TRUE(m_app.Find("check_sound_playAndstop")->IsChecked());
    EXPECT_EQ(SinkOfThePad(), cardIndex) << "the other output is " << SinkIndex("other_usb");
    ASSERT_TRUE(m_app.Click("btn_sound_stop"));
}

// The sound server restarts between two pads (it crashed, or the user
// restarted it): the page's player connects again and the next pad plays on
// the card's output.
TEST_F(SoundPageDevices, APadPlaysAgainAfterTheSoundServerRestarts)
{
    StartOnTheBuiltInPads();
    SWindow* applause = m_app.FindById(soundpad::kBuiltInBase + 1);
    SWindow* playing = m_app.Find("check_sound_playAndstop");
    ASSERT_TRUE(applause && playing);
    ASSERT_TRUE(m_app.ClickWidget(applause));
    ASSERT_TRUE(playing->IsChecked());
    EXPECT_EQ(SinkOfThePad(), SinkIndex("px40"));
    ASSERT_TRUE(m_app.Click("btn_sound_stop"));

    std::string error;
    ASSERT_TRUE(m_server.Restart(error)) << error;
    ASSERT_TRUE(m_app.ClickWidget(applause));
    EXPECT_TRUE(playing->IsChecked()) << TipShown();
    EXPECT_EQ(SinkOfThePad(), SinkIndex("px40"));
    ASSERT_TRUE(m_app.Click("btn_sound_stop"));
}

// Without the card's output on the sound server the pad plays on the
// default output, and the page says so once.
TEST_F(SoundPageDevices, WithoutTheCardOutputThePageSaysSoOnceAndPlaysOnTheDefault)
{
    ASSERT_TRUE(LoadNullSink("speakers", "device.description=Speakers"));
    ASSERT_EQ(RunCommand("pactl set-default-sink speakers"), 0);
    const std::string cardModule
        = ShellOutput("pactl list short modules | awk '/sink_name=px40/ { printf \"%s\", $1 }'");
    ASSERT_FALSE(cardModule.empty());
    ASSERT_EQ(RunCommand("pactl unload-module " + cardModule), 0);
    StartOnTheBuiltInPads();
    SWindow* pad = m_app.FindById(soundpad::kBuiltInBase + 1);
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(m_app.ClickWidget(pad));
    EXPECT_EQ(TipShown(), "未找到声卡的音频输出，改用系统默认设备播放");
    SaveScreenshot(*m_app.MainDlg(), "sound_pad_default_output");
    EXPECT_TRUE(m_app.Find("check_sound_playAndstop")->IsChecked());
    EXPECT_EQ(SinkOfThePad(), SinkIndex("speakers"));

    // Once: the next press plays without the message.
    ASSERT_TRUE(m_app.WaitFor([] { return TipShown().empty(); }, 5000));
    ASSERT_TRUE(m_app.ClickWidget(pad));
    EXPECT_TRUE(m_app.Find("check_sound_playAndstop")->IsChecked());
    EXPECT_EQ(TipShown(), "");
    ASSERT_TRUE(m_app.Click("btn_sound_stop"));
}

// The "+" dialog opens in the user's Music folder and takes WAV files too;
// such a pad plays.
TEST_F(SoundPageTest, TheAddDialogStartsInMusicAndTakesAWav)
{
    const std::string music = m_app.Root() + "/音乐";
    std::filesystem::create_directories(music);
    WriteFileBytes(m_app.Root() + "/config/user-dirs.dirs", "XDG_MUSIC_DIR=\"" + music + "\"\n");
    const std::string wav = music + "/掌声.wav";
    WriteFileBytes(wav, WavBytes(Tone(440.0, 1.0, 44100, 2, 0.4), 44100, 2));
    std::string openedIn;
    WhenShown<QFileDialog>([&openedIn, wav](QFileDialog* dialog) {
        openedIn = dialog->directory().absolutePath().toStdString();
        dialog->selectFile(QString::fromStdString(wav));
        static_cast<QDialog*>(dialog)->accept();
    });
    WhenShown<SDlgInput>([](SDlgInput* dialog) {
        if (SWindow* ok = dialog->FindChildByID(IDOK))
            ok->FireCommand();
    });
    auto* tab = dynamic_cast<STabCtrl*>(m_app.Find("tab_sound"));
    tab->SetCurSel(1);
    ASSERT_TRUE(m_app.ClickWidget(Pad(soundpad::kAddLocalId)));
    EXPECT_EQ(openedIn, music);
    ASSERT_EQ(m_store->GetLocalItems().size(), 1u);
    EXPECT_EQ(m_store->GetLocalItems()[0].Name(), "掌声");
    EXPECT_EQ(m_store->GetLocalItems()[0].Path(), wav);
    ASSERT_TRUE(m_app.ClickWidget(Pad(soundpad::kLocalBase)));
    EXPECT_TRUE(m_app.Find("check_sound_playAndstop")->IsChecked());
    EXPECT_EQ(m_app.Find("txt_sound_total_time")->GetWindowText(), "00:01");
    ASSERT_TRUE(m_app.Click("btn_sound_stop"));
}

// The volume popup changes the pad volume and mood.db.
TEST_F(SoundPageTest, VolumePopupChangesThePadVolume)
{
    ASSERT_TRUE(m_app.Click("btn_volume"));
    CSoundVolumeDlgEventHandle* popup = nullptr;
    ASSERT_TRUE(m_app.WaitFor([&] { return (popup = VisibleTopLevel<CSoundVolumeDlgEventHandle>()) != nullptr; }));
    EXPECT_EQ(popup->FindChildByName("txt_sound_volume")->GetWindowText(), std::to_string(m_store->GetVolume()));
    auto* slider = dynamic_cast<SSliderBar*>(popup->FindChildByName("slider_sound_volume"));
    ASSERT_NE(slider, nullptr);
    // Held down on the rail the slider moves; mood.db is written once, when
    // the slider is let go.
    CFileReplacements writes(m_store->GetPath());
    const int before = m_store->GetVolume();
    // The slider stands upright: a point near one end of its rail.
    QRect rail = slider->GetPartRect(SSliderBar::kPartRail);
    QWidget* widget = slider;
    const QPoint nearEnd(rail.center().x(), rail.top() + rail.height() / 10);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, nearEnd);
    const int chosen = popup->Volume();
    ASSERT_NE(chosen, before);
    EXPECT_TRUE(m_app.WaitFor([&] { return m_store->GetVolume() == chosen; }));
    EXPECT_EQ(writes.Count(), 0);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, nearEnd);
    EXPECT_TRUE(m_app.WaitFor([&] { return writes.Count() >= 1; }));
    CAppHarness::Pump(50);
    EXPECT_EQ(writes.Count(), 1);
    CSoundPadStore saved;
    ASSERT_TRUE(saved.LoadFile(m_store->GetPath()));
    EXPECT_EQ(saved.GetVolume(), chosen);
}

// A pad press writes mood.db once (the last played pad and its length).
TEST_F(SoundPageTest, APadPressWritesMoodDbOnce)
{
    auto* tab = dynamic_cast<STabCtrl*>(m_app.Find("tab_sound"));
    tab->SetCurSel(1);
    CAppHarness::Pump(20);
    CFileReplacements writes(m_store->GetPath());
    SWindow* pad = Pad(soundpad::kBuiltInBase + 1);
    const QColor idle = pad->grab().toImage().pixelColor(10, 6);
    ASSERT_TRUE(m_app.ClickWidget(pad));
    ASSERT_TRUE(m_app.Find("check_sound_playAndstop")->IsChecked());
    // The pad that plays is lit, its neighbour not (the pointer is not on it:
    // the colour compared is not the hover's).
    ASSERT_FALSE(pad->IsHover());
    SaveScreenshot(*m_app.MainDlg(), "sound_page_playing_pad");
    EXPECT_NE(pad->grab().toImage().pixelColor(10, 6).rgb(), idle.rgb());
    EXPECT_EQ(Pad(soundpad::kBuiltInBase + 2)->grab().toImage().pixelColor(10, 6).rgb(), idle.rgb());
    CAppHarness::Pump(50);
    EXPECT_EQ(writes.Count(), 1);
    CSoundPadStore saved;
    ASSERT_TRUE(saved.LoadFile(m_store->GetPath()));
    EXPECT_EQ(saved.GetLastPlayed().Path(), "DJ_ZS");
    EXPECT_EQ(saved.GetLastTotal(), 3);
    ASSERT_TRUE(m_app.Click("btn_sound_stop"));
    EXPECT_EQ(pad->grab().toImage().pixelColor(10, 6).rgb(), idle.rgb()); // stopped: no longer lit
}

// The session ends (as at logout) while a pad is being stored in a
// slot: the transfer stops between two packets before the card is released.
// The emulator's trace shows no data packet after the release.
TEST_F(SoundPageTest, SessionEndDuringASendStopsTheTransferBeforeTheRelease)
{
    m_app.AnswerMessageBoxes(IDOK);
    std::mutex lock;
    std::vector<std::pair<uint8_t, uint8_t>> received; // command code, first payload byte
    m_app.Emulator()->SetTraceHook([&](char direction, const uint8_t* packet, int length) {
        if (direction == '>' && length > kPacketPayload) {
            std::lock_guard<std::mutex> guard(lock);
            received.emplace_back(packet[kPacketCode], packet[kPacketPayload]);
        }
    });
    bool sessionEnded = false;
    WhenShown<CSaveSoundToDeviceProgressDlg>([&](CSaveSoundToDeviceProgressDlg* shown) {
        QPointer<CSaveSoundToDeviceProgressDlg> dialog(shown);
        RepeatUntil(2, [&sessionEnded, dialog] {
            if (!dialog)
                return true;
            auto* bar = dialog->FindChildByName2<SProgress>("mood_effect");
            if (!bar || bar->GetValue() == 0)
                return false;
            sessionEnded = true;
            // What SIGTERM delivers (the signal itself would also end this
            // test process's event loops for good).
            CVYAudioApp::Instance()->SessionWatcher()->NotifySessionEnding();
            return true;
        });
    });
    m_page->SetMenuId(soundpad::kBuiltInBase + 1); // DJ_ZS
    m_page->OnMenuCommand(soundpad::kCmdSendFirst + 2);
    ASSERT_TRUE(m_app.WaitFor([&] { return sessionEnded && m_app.QuitRequested(); }, 60000));
    ASSERT_TRUE(m_app.WaitFor([&] { return !m_app.IsDeviceOpen(); }));
    m_app.Emulator()->SetTraceHook(nullptr);

    std::lock_guard<std::mutex> guard(lock);
    const auto release = std::find(received.begin(), received.end(), std::make_pair(cmd::kControl, cmd::kRelease));
    ASSERT_NE(release, received.end()) << "the card was not released";
    const auto isData = [](const std::pair<uint8_t, uint8_t>& p) { return p.first == cmd::kSoundData; };
    EXPECT_GT(std::count_if(received.begin(), release, isData), 0);
    EXPECT_EQ(std::count_if(release, received.end(), isData), 0) << "data packets after the release";
    EXPECT_EQ(m_app.MessageBoxCount(), 0) << m_app.LastMessageText();
}

// Sending a pad to slot 3 puts exactly what px40ctl convert makes into the
// card's slot; exit is refused meanwhile; a second request is dropped.
TEST_F(SoundPageTest, SendsAPadToSlotThree)
{
    m_store->SetVolume(50);
    m_app.AnswerMessageBoxes(IDOK);
    CLogCapture log;
    int sendDialogs = 0;
    bool exitRefused = false;
    WhenShown<CSaveSoundToDeviceProgressDlg>([&](CSaveSoundToDeviceProgressDlg*) {
        ++sendDialogs;
        EXPECT_EQ(m_app.Client()->IsBusy(), 1);
        // A second request while the dialog is open is dropped.
        SNotifyCenter::Current()->Fire(EventDoSendData("DJ_QZ", 1));
        m_app.HideWnd()->SendMessage(WM_COMMAND, traycmd::kExit, 0);
        exitRefused = !m_app.QuitRequested();
    });
    m_page->SetMenuId(soundpad::kBuiltInBase + 1); // DJ_ZS
    m_page->OnMenuCommand(soundpad::kCmdSendFirst + 2);
    ASSERT_TRUE(m_app.WaitFor([&] { return sendDialogs == 1 && m_app.Client()->IsBusy() == 0; }, 60000));
    EXPECT_TRUE(exitRefused);
    EXPECT_EQ(sendDialogs, 1);
    EXPECT_EQ(log.Count("the request for DJ_QZ is dropped"), 1u);
    EXPECT_EQ(log.Count("send dialog: DJ_QZ"), 0u);
    // The page confirms where the sound went.
    EXPECT_TRUE(m_app.WaitFor([] { return TipShown() == "已发送到设备！"; })) << TipShown();

    const std::string expectedPath = m_app.Root() + "/expected.bin";
    const int master = GetSystemMasterVolume();
    CChildProcess convert({ BuiltProgram("tools/px40ctl/px40ctl"), "convert", "DJ_ZS", "--from-resource", "--slot", "3",
        "--volume", std::to_string(50.0f / 100.0f * static_cast<float>(master)), "--archive",
        BuildProductData() + "/data/res/layout", "-o", expectedPath });
    ASSERT_TRUE(convert.Started());
    const int status = convert.Stop(0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(expectedPath, std::ios::binary);
    const std::vector<uint8_t> expected { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    std::vector<uint8_t> stored;
    size_t slotCount = m_app.Emulator()->WithState([&](emu::SEmuState& state) {
        if (state.sounds.count(3))
            stored = state.sounds.at(3).data;
        return state.sounds.size();
    });
    EXPECT_EQ(slotCount, 1u);
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_TRUE(stored == expected);
}

static auto* const kPulse = ::testing::AddGlobalTestEnvironment(new CPulseTestEnvironment);

} // namespace
} // namespace vy::test
