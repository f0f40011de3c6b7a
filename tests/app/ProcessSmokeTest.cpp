// The real executable under a private X server: a second start shows the
// first's window and exits 0; a start that cannot work says why; a damaged
// UI archive is laid out again.
#include "emu/EmuDefaults.h"
#include "emu/EmuServer.h"
#include "model/ArchiveResourceProvider.h"
#include "store/SoundPadStore.h"
#include "tests/audio/EngineTestSupport.h"
#include "tests/cloud/CloudServiceProcess.h"
#include "tests/platform/XvfbServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace vy::test {
namespace {

std::string Shell(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The visible main window's X id, or "".
std::string VisibleMainWindow()
{
    std::string ids = Shell("xdotool search --onlyvisible --name 'PX40 声卡助手' 2>/dev/null");
    return ids.substr(0, ids.find('\n'));
}

// A visible window of the program as the X server sees it.
struct SXWindow {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

std::vector<SXWindow> VisibleWindows(pid_t pid)
{
    std::vector<SXWindow> windows;
    const std::string ids = Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
    for (size_t at = 0, end; (end = ids.find('\n', at)) != std::string::npos; at = end + 1) {
        SXWindow window { ids.substr(at, end - at) };
        const std::string shell = Shell("xdotool getwindowgeometry --shell " + window.id + " 2>/dev/null");
        if (std::sscanf(shell.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &window.x, &window.y, &window.width,
                &window.height)
            == 4)
            windows.push_back(window);
    }
    return windows;
}

// The first visible window of the program that `match` accepts.
std::optional<SXWindow> FindWindow(pid_t pid, const std::function<bool(const SXWindow&)>& match)
{
    for (const SXWindow& window : VisibleWindows(pid))
        if (match(window))
            return window;
    return std::nullopt;
}

// The program's main window once it shows (the only window that wide).
std::optional<SXWindow> WaitForMainWindow(pid_t pid)
{
    std::optional<SXWindow> main;
    WaitUntil(
        [&] { return (main = FindWindow(pid, [](const SXWindow& w) { return w.width >= 900; })).has_value(); }, 20000);
    return main;
}

void ClickAt(int x, int y, int button)
{
    Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
}

// Saves the X server's whole screen as <VY_SCREENSHOT_DIR>/<name>.png when
// that variable names a folder.
void SaveScreen(const std::string& display, const std::string& name)
{
    const char* folder = std::getenv("VY_SCREENSHOT_DIR");
    if (!folder || !*folder)
        return;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
            screen->height_in_pixels, ~0u),
        nullptr);
    if (reply) {
        const QImage image(
            xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32);
        image.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"), "PNG");
        std::free(reply);
    }
    xcb_disconnect(connection);
}

class ProcessSmokeTest : public ::testing::Test {
protected:
    // Xvfb's screen: WIDTHxHEIGHTxDEPTH.
    virtual std::string Screen() const { return "640x480x24"; }
    void SetUp() override
    {
        xvfb = std::make_unique<CXvfbServer>(Screen());
        if (xvfb->Display().empty())
            GTEST_SKIP() << "Xvfb is not available";
        SetEnv("DISPLAY", xvfb->Display());
        SetEnv("QT_QPA_PLATFORM", "xcb");
        SetEnv("XDG_DATA_HOME", dir.Path() + "/share");
        SetEnv("XDG_CONFIG_HOME", dir.Path() + "/config");
        SetEnv("XDG_RUNTIME_DIR", dir.Path() + "/run");
        SetEnv("PX40_EMU_DIR", dir.Path() + "/emu");
        // The windows are found by their Chinese titles. The language is
        // asked for with LANGUAGE; the locale stays C.UTF-8, which every
        // machine has: without a UTF-8 locale Qt writes the X window name as
        // Latin-1 and xdotool cannot match it.
        SetEnv("LANGUAGE", "zh_CN");
        SetEnv("LANG", "C.UTF-8");
        for (const char* name : { "LC_ALL", "LC_MESSAGES" })
            env.push_back(std::make_unique<CScopedEnv>(name, std::nullopt));
        std::filesystem::create_directories(dir.Path() + "/run");
        std::filesystem::permissions(dir.Path() + "/run", std::filesystem::perms::owner_all);
    }
    std::unique_ptr<CXvfbServer> xvfb;
    CTempDir dir;
    // For the programs a test starts; restored when the test ends.
    void SetEnv(const char* name, const std::string& value)
    {
        env.push_back(std::make_unique<CScopedEnv>(name, value));
    }
    std::vector<std::unique_ptr<CScopedEnv>> env;
};

TEST_F(ProcessSmokeTest, SecondStartShowsTheFirstWindowAndExitsZero)
{
    const std::string program = BuiltProgram("app/vyaudio");
    CChildProcess first({ program }, dir.File("first.log"));
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitUntil([] { return !VisibleMainWindow().empty(); }, 20000)) << ReadFileBytes(dir.File("first.log"));

    CChildProcess second({ program }, dir.File("second.log"));
    int status = -1;
    ASSERT_TRUE(second.WaitForExit(20000, status));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFileBytes(dir.File("first.log")).find("showing the main window") != std::string::npos; },
        10000));
    EXPECT_FALSE(VisibleMainWindow().empty());

    // The session ends: the program leaves cleanly.
    EXPECT_EQ(first.Stop(SIGTERM), 0);
}

TEST_F(ProcessSmokeTest, TrayIconIsAddedOnceATrayAppears)
{
    const std::string program = BuiltProgram("app/vyaudio");
    CChildProcess first({ program }, dir.File("first.log"));
    ASSERT_TRUE(WaitUntil([] { return !VisibleMainWindow().empty(); }, 20000)) << ReadFileBytes(dir.File("first.log"));
    EXPECT_NE(ReadFileBytes(dir.File("first.log")).find("no system tray yet"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir.File("first.log")).find("tray icon added"), std::string::npos);

    // A tray host comes up later (as a panel does at logon).
    CChildProcess tray({ "/usr/bin/trayer", "--expand", "true" }, dir.File("trayer.log"));
    ASSERT_TRUE(tray.Started());
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFileBytes(dir.File("first.log")).find("tray icon added") != std::string::npos; }, 20000))
        << ReadFileBytes(dir.File("first.log"));
    EXPECT_EQ(first.Stop(SIGTERM), 0);
}

// A start that cannot work says why in a message box and exits 255 once the
// user answered it: a copy of the program far from any install or build tree,
// or a user without a home (the data would land in the current folder).
TEST_F(ProcessSmokeTest, AStartThatCannotWorkSaysWhyAndExits)
{
    std::filesystem::create_directories(dir.Path() + "/prefix/bin");
    const std::string copy = dir.Path() + "/prefix/bin/vyaudio";
    std::filesystem::copy_file(BuiltProgram("app/vyaudio"), copy);
    const struct {
        const char* name;
        std::string program;
        bool home;
        std::vector<std::string> named; // in the log
    } cases[] = {
        { "without product data", copy, true,
            { "/share/novarel/PX40/data/res/layout", dir.Path() + "/prefix/share/vyaudio/PX40" } },
        { "without a home", BuiltProgram("app/vyaudio"), false, { "HOME 和 XDG_DATA_HOME" } },
    };
    for (const auto& start : cases) {
        SCOPED_TRACE(start.name);
        std::vector<std::unique_ptr<CScopedEnv>> homeless;
        if (!start.home) {
            homeless.push_back(std::make_unique<CScopedEnv>("HOME", std::nullopt));
            homeless.push_back(std::make_unique<CScopedEnv>("XDG_DATA_HOME", std::nullopt));
        }
        const std::string log = dir.File(std::string(start.name) + ".log");
        CChildProcess run({ start.program }, log);
        homeless.clear();
        // The message box waits for the user: answer it.
        std::string box;
        ASSERT_TRUE(WaitUntil(
            [&] {
                box = Shell("xdotool search --onlyvisible --name 错误 2>/dev/null");
                return !box.empty();
            },
            20000))
            << ReadFileBytes(log);
        box = box.substr(0, box.find('\n'));
        // A click on its OK button (bottom right).
        Shell("eval $(xdotool getwindowgeometry --shell " + box
            + ") && xdotool mousemove $((X+WIDTH-60)) $((Y+HEIGHT-29)) click 1");
        int status = -1;
        ASSERT_TRUE(run.WaitForExit(20000, status)) << ReadFileBytes(log);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 255);
        const std::string said = ReadFileBytes(log);
        for (const std::string& named : start.named)
            EXPECT_NE(said.find(named), std::string::npos) << said;
    }
    // Nothing was laid out where the program happened to start.
    EXPECT_FALSE(std::filesystem::exists(".local/share/novarel"));
}

// A UI archive damaged in the user's folder (an update cut short, a full disk)
// is laid out again from the product data, the damaged one kept beside it:
// the program starts as usual.
TEST_F(ProcessSmokeTest, ADamagedUiArchiveIsLaidOutAgainAndTheProgramStarts)
{
    const std::string product = ReadFileBytes(BuiltProgram("data/res/layout"));
    ASSERT_GT(product.size(), 1000u);
    std::string noise(4096, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    const struct {
        const char* name;
        std::string bytes;
    } damages[] = {
        { "truncated", product.substr(0, product.size() / 2) },
        { "random", noise },
        { "empty", "" },
    };
    const std::string program = BuiltProgram("app/vyaudio");
    const std::string res = dir.Path() + "/share/novarel/PX40/data/res";
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::filesystem::remove_all(dir.Path() + "/share");
        std::filesystem::create_directories(res);
        // Newer than the product's, so that only its damage can replace it.
        WriteFileBytes(res + "/layout", damage.bytes);
        const std::string log = dir.File(std::string(damage.name) + ".log");
        CChildProcess run({ program }, log);
        ASSERT_TRUE(WaitUntil([] { return !VisibleMainWindow().empty(); }, 20000)) << ReadFileBytes(log);
        EXPECT_EQ(run.Stop(SIGTERM), 0);
        EXPECT_EQ(ReadFileBytes(res + "/layout.bak"), damage.bytes);
        EXPECT_EQ(ReadFileBytes(res + "/layout"), product);
        EXPECT_NE(ReadFileBytes(log).find("was damaged: laid out again"), std::string::npos) << ReadFileBytes(log);
        EXPECT_TRUE(WaitUntil([] { return VisibleMainWindow().empty(); }, 10000));
    }
}

// Without a compositor a window's transparent pixels are black: the tip that
// tells of a damaged file at start is opaque there, like every other window.
TEST_F(ProcessSmokeTest, WithoutACompositorNoWindowIsTranslucent)
{
    const std::string data = dir.Path() + "/share/novarel/PX40/data";
    std::filesystem::create_directories(data);
    WriteFileBytes(data + "/mood.db", ""); // damaged: the start tells of it
    CChildProcess run({ BuiltProgram("app/vyaudio") }, dir.File("run.log"));
    std::string tip;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The program's visible windows other than the main one.
            const std::string main = VisibleMainWindow();
            const std::string ids
                = Shell("xdotool search --onlyvisible --pid " + std::to_string(run.Pid()) + " 2>/dev/null");
            for (size_t at = 0, end; (end = ids.find('\n', at)) != std::string::npos; at = end + 1)
                if (std::string id = ids.substr(at, end - at); !main.empty() && id != main)
                    tip = id;
            return !tip.empty();
        },
        20000))
        << ReadFileBytes(dir.File("run.log"));
    const std::string info = Shell("xwininfo -id " + tip);
    EXPECT_NE(info.find("Depth: 24"), std::string::npos) << info;
    EXPECT_EQ(info.find("Depth: 32"), std::string::npos) << info;
}

// A slow card (every reply a second late; its connection takes over 20 s)
// does not keep the window away: it shows within seconds saying the card is
// connecting, and the card is connected behind it.
TEST_F(ProcessSmokeTest, ASlowCardDoesNotKeepTheWindowAway)
{
    emu::SEmuConfig config;
    config.faults.latencyMs = 1000;
    emu::CEmuServer card(config);
    std::filesystem::create_directories(dir.Path() + "/emu");
    ASSERT_TRUE(card.Start(dir.Path() + "/emu/card0"));
    const std::string log = dir.File("run.log");
    const auto started = std::chrono::steady_clock::now();
    CChildProcess run({ BuiltProgram("app/vyaudio") }, log);
    ASSERT_TRUE(WaitUntil([] { return !VisibleMainWindow().empty(); }, 10000)) << ReadFileBytes(log);
    const auto shownAfter
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("time to window with a card 1000 ms late: %lld ms\n", static_cast<long long>(shownAfter.count()));
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFileBytes(log).find("main window shown (device connecting)") != std::string::npos; }, 10000))
        << ReadFileBytes(log);
    SaveScreen(xvfb->Display(), "main_window_connecting");
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(log).find("the card is connected") != std::string::npos; }, 90000))
        << ReadFileBytes(log);
    EXPECT_TRUE(card.WithState([](const emu::SEmuState& s) { return s.controlled; }));
    EXPECT_EQ(run.Stop(SIGTERM), 0);
}

// A huge cloud catalogue (7 categories of 5000 sounds) never keeps the
// program from the end of the session: a SIGTERM that comes while the pads
// are being made ends it cleanly at once.
TEST_F(ProcessSmokeTest, TheEndOfTheSessionIsHonouredWhileCloudPadsAreMade)
{
    CTempDir content;
    WriteHugeCatalogue(content.Path(), 7, 5000);
    CCloudServiceProcess service(content.Path());
    ASSERT_TRUE(service.Running());
    SetEnv("VYAUDIO_CLOUD_URL", service.BaseUrl());
    const std::string log = dir.File("run.log");
    CChildProcess run({ BuiltProgram("app/vyaudio") }, log);
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFileBytes(log).find("7 cloud pages; their pads are made") != std::string::npos; }, 60000))
        << ReadFileBytes(log);
    ::kill(run.Pid(), SIGTERM);
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(3000, status)) << "no end within 3 s of SIGTERM\n" << ReadFileBytes(log);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A screen where the window and the tray's panel both fit.
class LargeScreenTest : public ProcessSmokeTest {
protected:
    std::string Screen() const override { return "1280x1024x24"; }
};

// A dialog open over the main window leaves the tray icon working: its menu
// opens, and Exit closes the dialog and ends the program.
TEST_F(LargeScreenTest, TheTrayMenuWorksWhileADialogIsOpenAndExitClosesIt)
{
    // A card is plugged in: the effect page can save.
    emu::CEmuServer card;
    CArchiveResourceProvider product;
    ASSERT_TRUE(product.Open(BuiltProgram("data/res/layout")));
    card.WithState([&](emu::SEmuState& state) { return emu::LoadProductDefaults(state, product); });
    std::filesystem::create_directories(dir.Path() + "/emu");
    ASSERT_TRUE(card.Start(dir.Path() + "/emu/card0"));
    CChildProcess tray({ "/usr/bin/trayer", "--expand", "true" }, dir.File("trayer.log"));
    ASSERT_TRUE(tray.Started());
    const std::string log = dir.File("run.log");
    CChildProcess run({ BuiltProgram("app/vyaudio") }, log);
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFileBytes(log).find("main window shown (device connected)") != std::string::npos; }, 20000))
        << ReadFileBytes(log);
    ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(log).find("tray icon added") != std::string::npos; }, 20000))
        << ReadFileBytes(log);
    const auto isMain = [](const SXWindow& w) { return w.width >= 900; };
    const auto isIcon = [](const SXWindow& w) { return w.width <= 64 && w.height <= 64; };
    std::optional<SXWindow> main, icon;
    ASSERT_TRUE(WaitUntil(
        [&] { return (main = FindWindow(run.Pid(), isMain)) && (icon = FindWindow(run.Pid(), isIcon)); }, 20000));

    // 保存音效 (bottom left of the effect page) opens its modal dialog.
    const size_t before = VisibleWindows(run.Pid()).size();
    ClickAt(main->x + 73, main->y + main->height - 43, 1);
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindows(run.Pid()).size() > before; }, 10000)) << ReadFileBytes(log);

    // A right click on the tray icon opens its menu; Exit is its last item.
    const size_t withDialog = VisibleWindows(run.Pid()).size();
    ClickAt(icon->x + icon->width / 2, icon->y + icon->height / 2, 3);
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindows(run.Pid()).size() > withDialog; }, 10000))
        << "the tray menu did not open while the dialog was open";
    SaveScreen(xvfb->Display(), "tray_menu_over_dialog");
    Shell("xdotool key Down Down Down Return");
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(20000, status)) << ReadFileBytes(log);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

#ifdef VY_USER_MANUAL
// 使用手册 in the main menu hands the build tree's manual, in the program's
// language, to the desktop's opener (here a stand-in that notes what it got).
TEST_F(LargeScreenTest, TheUserManualOpensFromTheMainMenu)
{
    const std::string bin = dir.Path() + "/bin";
    std::filesystem::create_directories(bin);
    const std::string opened = dir.File("opened.txt");
    WriteFileBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened + "'\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    SetEnv("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
    SetEnv("BROWSER", bin + "/xdg-open");

    const std::string log = dir.File("run.log");
    CChildProcess run({ BuiltProgram("app/vyaudio") }, log);
    const std::optional<SXWindow> main = WaitForMainWindow(run.Pid());
    ASSERT_TRUE(main) << ReadFileBytes(log);
    // ≡ in the caption (104 to 72 pixels from the right edge), then its
    // second item.
    const size_t before = VisibleWindows(run.Pid()).size();
    ClickAt(main->x + main->width - 88, main->y + 24, 1);
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindows(run.Pid()).size() > before; }, 10000))
        << "the main menu did not open";
    SaveScreen(xvfb->Display(), "main_menu_user_manual");
    Shell("xdotool key Down Down Return");
    ASSERT_TRUE(WaitUntil([&] { return !ReadFileBytes(opened).empty(); }, 10000)) << ReadFileBytes(log);

    std::string url = ReadFileBytes(opened);
    url = url.substr(0, url.find('\n'));
    const QUrl handed = QUrl::fromEncoded(QByteArray::fromStdString(url));
    ASSERT_TRUE(handed.isLocalFile()) << url;
    const std::string file = handed.toLocalFile().toStdString();
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(std::filesystem::weakly_canonical(file), std::filesystem::weakly_canonical(VY_USER_MANUAL)) << url;
    EXPECT_EQ(run.Stop(SIGTERM), 0);
}
#endif

// The frameless window is moved by its caption: by the desktop where it can
// (there is no window manager here), else by the program itself.
TEST_F(LargeScreenTest, DraggingTheCaptionMovesTheWindow)
{
    CChildProcess run({ BuiltProgram("app/vyaudio") }, dir.File("run.log"));
    const auto isMain = [](const SXWindow& w) { return w.width >= 900; };
    std::optional<SXWindow> main;
    ASSERT_TRUE(WaitUntil([&] { return (main = FindWindow(run.Pid(), isMain)).has_value(); }, 20000))
        << ReadFileBytes(dir.File("run.log"));
    const int x = main->x + 300;
    const int y = main->y + 20;
    Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 mousemove "
        + std::to_string(x + 50) + " " + std::to_string(y + 50) + " mousemove " + std::to_string(x + 100) + " "
        + std::to_string(y + 100) + " mouseup 1");
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::optional<SXWindow> now = FindWindow(run.Pid(), isMain);
            return now && now->x == main->x + 100 && now->y == main->y + 100;
        },
        10000));
    EXPECT_EQ(run.Stop(SIGTERM), 0);
}

// Sound files dragged from another program (the way a file manager offers
// them, through XDND) and dropped onto the local pads are added one after
// the other through the naming dialog; a file that is no sound is refused
// with a tip.
TEST_F(LargeScreenTest, SoundFilesDroppedOnTheLocalPadsAreNamedAndAdded)
{
    const std::string music = dir.Path() + "/music";
    std::filesystem::create_directories(music);
    const std::string applause = music + "/掌声.wav";
    const std::string drum = music + "/drum_loop.wav";
    const std::string notes = music + "/notes.mp3"; // a text file with a sound's name
    WriteFileBytes(applause, WavBytes(Tone(440.0, 0.5, 44100, 2), 44100, 2));
    WriteFileBytes(drum, WavBytes(Tone(220.0, 0.5, 22050, 1), 22050, 1));
    WriteFileBytes(notes, "shopping list\n");

    const std::string log = dir.File("run.log");
    CChildProcess run({ BuiltProgram("app/vyaudio") }, log);
    const auto isMain = [](const SXWindow& w) { return w.width >= 900; };
    std::optional<SXWindow> main;
    ASSERT_TRUE(WaitUntil([&] { return (main = FindWindow(run.Pid(), isMain)).has_value(); }, 20000))
        << ReadFileBytes(log);
    // The sound pad page (second main tab), then its local pads (second tab).
    ClickAt(main->x + 184, main->y + 68, 1);
    ClickAt(main->x + 180, main->y + 120, 1);

    SaveScreen(xvfb->Display(), "sound_drop_local_pads");
    const std::string sourceLog = dir.File("drag.log");
    CChildProcess source({ BuiltProgram("tests/app/dragsource/drag_source"), applause, notes, drum }, sourceLog);
    ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(sourceLog).find("shown") != std::string::npos; }, 10000))
        << ReadFileBytes(sourceLog);
    const size_t before = VisibleWindows(run.Pid()).size();
    // Pressed on the files, moved in steps onto the pad grid, let go there.
    const int x = main->x + 500;
    const int y = main->y + 400;
    std::string gesture = "xdotool mousemove 60 40 mousedown 1";
    for (int step = 1; step <= 8; ++step)
        gesture += " sleep 0.05 mousemove " + std::to_string(60 + (x - 60) * step / 8) + " "
            + std::to_string(40 + (y - 40) * step / 8);
    Shell(gesture + " sleep 0.2 mouseup 1");

    // The naming dialog opens with the file's name; Return takes it.
    std::optional<SXWindow> dialog;
    const auto isNew = [&](const SXWindow& w) { return !isMain(w) && w.width >= 200; };
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindows(run.Pid()).size() > before; }, 10000))
        << ReadFileBytes(log) << ReadFileBytes(sourceLog);
    ASSERT_TRUE(WaitUntil([&] { return (dialog = FindWindow(run.Pid(), isNew)).has_value(); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(sourceLog).find("dropped copy") != std::string::npos; }, 10000))
        << "the drag did not end as a copy: " << ReadFileBytes(sourceLog);
    SaveScreen(xvfb->Display(), "sound_drop_naming_dialog");
    // 确定 at the bottom right of the dialog.
    const auto confirm = [&] { ClickAt(dialog->x + dialog->width - 60, dialog->y + dialog->height - 30, 1); };
    confirm();

    // Then the next sound file (the text file between them is skipped):
    // renamed by the user in the name box.
    const std::string firstId = dialog->id;
    ASSERT_TRUE(
        WaitUntil([&] { return (dialog = FindWindow(run.Pid(), isNew)).has_value() && dialog->id != firstId; }, 10000))
        << ReadFileBytes(log);
    ClickAt(dialog->x + dialog->width / 2, dialog->y + 70, 1);
    Shell("xdotool key ctrl+a type Drums");
    confirm();

    // Both pads are in mood.db; the text file was refused, and said so.
    const std::string moodDb = dir.Path() + "/share/novarel/PX40/data/mood.db";
    std::vector<SoundItem> local;
    ASSERT_TRUE(WaitUntil(
        [&] {
            CSoundPadStore saved;
            if (!saved.LoadFile(moodDb))
                return false;
            local = saved.GetLocalItems();
            return local.size() == 2;
        },
        10000))
        << ReadFileBytes(log);
    EXPECT_EQ(local[0].Name(), "掌声");
    EXPECT_EQ(local[0].Path(), applause);
    EXPECT_EQ(local[1].Name(), "Drums");
    EXPECT_EQ(local[1].Path(), drum);
    EXPECT_TRUE(
        WaitUntil([&] { return ReadFileBytes(log).find("notes.mp3 dropped, not added") != std::string::npos; }, 10000))
        << ReadFileBytes(log);
    SaveScreen(xvfb->Display(), "sound_drop_refused_tip");
    EXPECT_EQ(run.Stop(SIGTERM), 0);
}

// Started by its autostart entry (-hide): with a tray the window waits there
// and a click on the icon shows it; without a tray the window shows at once.
TEST_F(ProcessSmokeTest, AnAutostartStartWaitsInTheTrayWhenThereIsOne)
{
    const std::string program = BuiltProgram("app/vyaudio");
    {
        CChildProcess run({ program, "-hide" }, dir.File("no-tray.log"));
        ASSERT_TRUE(WaitUntil([] { return !VisibleMainWindow().empty(); }, 20000))
            << ReadFileBytes(dir.File("no-tray.log"));
        EXPECT_EQ(run.Stop(SIGTERM), 0);
        ASSERT_TRUE(WaitUntil([] { return VisibleMainWindow().empty(); }, 10000));
    }
    CChildProcess tray({ "/usr/bin/trayer", "--expand", "true" }, dir.File("trayer.log"));
    ASSERT_TRUE(tray.Started());
    const std::string log = dir.File("tray.log");
    CChildProcess run({ program, "-hide" }, log);
    ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(log).find("tray icon added") != std::string::npos; }, 20000))
        << ReadFileBytes(log);
    std::optional<SXWindow> icon;
    ASSERT_TRUE(WaitUntil(
        [&] { return (icon = FindWindow(run.Pid(), [](const SXWindow& w) { return w.width <= 64; })).has_value(); },
        10000));
    EXPECT_TRUE(VisibleMainWindow().empty());
    ClickAt(icon->x + icon->width / 2, icon->y + icon->height / 2, 1);
    EXPECT_TRUE(WaitUntil([] { return !VisibleMainWindow().empty(); }, 10000)) << ReadFileBytes(log);
    EXPECT_EQ(run.Stop(SIGTERM), 0);
}

// A laptop's 1366x768 screen at 125 %: the window (1000x680 at 100 %) is
// taller than the screen. It opens inside the screen, its caption visible,
// scaled down no further than its layouts can show.
class SmallScreenTest : public ProcessSmokeTest {
protected:
    std::string Screen() const override { return "1366x768x24"; }
};

TEST_F(SmallScreenTest, TheMainWindowOpensInsideTheScreenAt125Percent)
{
    SetEnv("QT_SCALE_FACTOR", "1.25");
    const std::string log = dir.File("run.log");
    CChildProcess run({ BuiltProgram("app/vyaudio") }, log);
    const std::optional<SXWindow> main = WaitForMainWindow(run.Pid());
    ASSERT_TRUE(main) << ReadFileBytes(log);
    EXPECT_GE(main->x, 0);
    EXPECT_GE(main->y, 0);
    EXPECT_LE(main->x + main->width, 1366);
    EXPECT_LE(main->y + main->height, 768);
    EXPECT_GE(main->width, 1250); // 1000 x 560 at 125 %
    EXPECT_GE(main->height, 700);
    SaveScreen(xvfb->Display(), "main_1366x768_125");
    EXPECT_EQ(run.Stop(SIGTERM), 0);
}

} // namespace
} // namespace vy::test
