// The program's D-Bus interface, called with busctl and heard with dbus-monitor.
#include "app/bus/BusParams.h"
#include "app/record/EventHandlerRecord.h"
#include "app/sound/EventHandlerSound.h"
#include "base/PrivateProfile.h"
#include "emu/EmuConsole.h"
#include "tests/app/BusFixture.h"
#include "tests/audio/EngineTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PulseServer.h"
#include "tests/support/ScopedEnv.h"
#include "ui/toolkit/MessageBox.h"

#include <QProcess>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace vy::test {
namespace {

class BusServiceTest : public CBusFixture { };

TEST_F(BusServiceTest, ListsItsInterface)
{
    const SCall call = Run(QStringLiteral("busctl"), { "--user", "introspect", kService, kPath, kInterface });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    // The installed interface file names every member the program serves,
    // and nothing else.
    std::ifstream xml(std::string(VY_SOURCE_DIR) + "/data/dbus/io.github.vyaudio.VyAudio1.xml");
    const std::string text { std::istreambuf_iterator<char>(xml), std::istreambuf_iterator<char>() };
    const std::regex declared("<(method|property|signal) name=\"(\\w+)\"");
    size_t members = 0;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), declared); m != std::sregex_iterator(); ++m, ++members)
        EXPECT_NE(call.out.find("\n." + (*m)[2].str() + " "), std::string::npos) << (*m)[2] << "\n" << call.out;
    EXPECT_GE(members, 22u);
    size_t served = 0;
    for (size_t at = call.out.find("\n."); at != std::string::npos; at = call.out.find("\n.", at + 1))
        ++served;
    EXPECT_EQ(served, members) << call.out;
    const SCall model
        = Run(QStringLiteral("busctl"), { "--user", "get-property", kService, kPath, kInterface, "Model" });
    EXPECT_EQ(model.out, "s \"PX40\"\n");
}

// The number busctl's JSON gives for one name of an a{sv} of doubles (it
// writes them in exponent form), or NaN.
double NumberIn(const std::string& json, const std::string& name)
{
    const std::string key = "\"" + name + "\":{\"type\":\"d\",\"data\":";
    const size_t at = json.find(key);
    return at == std::string::npos ? std::nan("") : std::strtod(json.c_str() + at + key.size(), nullptr);
}

// A script picks an effect and sets a reverb value: the card gets it through
// the send throttle and the page shows it, as if the user had turned the knob.
TEST_F(BusServiceTest, SelectAndSetReachTheCardAndThePage)
{
    Select("唱歌");
    ASSERT_NE(m_app.Find("txt_eff_title"), nullptr);
    EXPECT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：唱歌");
    EXPECT_TRUE(m_app.FindById(6001)->IsChecked());
    const SCall effect = Run(QStringLiteral("busctl"),
        { "--user", "--json=short", "get-property", kService, kPath, kInterface, "CurrentEffect" });
    // Plain busctl output escapes text that is not ASCII; its JSON does not.
    EXPECT_EQ(effect.out, "{\"type\":\"s\",\"data\":\"唱歌\"}\n");

    SCall call = SetParameter(kReverbLevel, "55");
    ASSERT_EQ(call.exitCode, 0) << call.err;
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(kReverbLevelParam) != 0; }));
    EXPECT_EQ(Items()[kReverbLevelParam], 55);
    EXPECT_EQ(CardValue(kReverbLevelParam), 55);
    EXPECT_EQ(Slider(8003), 55);

    // The decay is shown in seconds: 2.5 s is the value 25.
    call = SetParameter(kReverbDecay, "2.5");
    ASSERT_EQ(call.exitCode, 0) << call.err;
    ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(kReverbDecayParam) == 25; }));
    EXPECT_EQ(Slider(8005), 25);
    EXPECT_EQ(Text(8105), "2.5 s");

    // And reads back in the same units.
    call = Run(
        QStringLiteral("busctl"), { "--user", "--json=short", "call", kService, kPath, kInterface, "GetParameters" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    EXPECT_EQ(NumberIn(call.out, kReverbDecay), 2.5) << call.out;
    EXPECT_EQ(NumberIn(call.out, kReverbLevel), 55.0) << call.out;
    Shot("bus_after_set");
}

// A knob turned on the card, and an effect picked on the page, are signalled.
TEST_F(BusServiceTest, CardKnobAndPageChangesAreSignalled)
{
    Select("唱歌");
    Monitor();
    EXPECT_EQ(emu::RunConsoleCommand(*m_card, "knob 10 40"), "parameter 10 = 40 reported\n");
    const std::string expected = std::string("member=ParameterChanged\n   string \"") + kEchoLevel + "\"\n   double 40";
    EXPECT_TRUE(m_app.WaitFor([&] { return MonitorText().find(expected) != std::string::npos; })) << MonitorText();

    // The user clicks the effect button "聊天" on the page and keeps the
    // knob's change unsaved.
    m_app.AnswerMessageBoxes(IDNO);
    ASSERT_TRUE(m_app.ClickWidget(m_app.FindById(6002)));
    EXPECT_TRUE(m_app.WaitFor([&] {
        return MonitorText().find("member=EffectChanged\n   string \"聊天\"") != std::string::npos;
    })) << MonitorText();
}

// Bad calls fail with a message that says what is wrong, and change nothing:
// a good call made after them is the only thing that reaches the card.
TEST_F(BusServiceTest, BadCallsChangeNothing)
{
    Select("唱歌");
    struct SCase {
        QString method;
        QStringList args;
        std::string error;
        std::string message;
    };
    const std::vector<SCase> cases = {
        { "SetParameter", { "sd", "no such thing", "1" }, "UnknownName", "no parameter is named \"no such thing\"" },
        { "SetParameter", { "sd", kReverbLevel, "101" }, "OutOfRange", "it takes 0 .. 100" },
        { "SetParameter", { "sd", kReverbLevel, "-1" }, "OutOfRange", "it takes 0 .. 100" },
        { "SetParameter", { "sd", kReverbDecay, "0.15" }, "OutOfRange", "it takes 0.1 .. 5" },
        { "SetParameter", { "sd", kReverbDecay, "nan" }, "OutOfRange", "is not a value of" },
        { "SelectEffect", { "s", "no such effect" }, "UnknownName", "no effect is named \"no such effect\"" },
        { "PlayPad", { "s", "no such pad" }, "UnknownName", "no pad is named \"no such pad\"" },
        { "PlayPad", { "s", "99" }, "UnknownName", "there is no favorite pad number 99" },
        { "PlayPad", { "s", "" }, "UnknownName", "no pad is named \"\"" },
        { "StopRecording", {}, "NotRunning", "no recording is running" },
    };
    const int level = CardValue(kReverbLevelParam);
    const int decay = CardValue(kReverbDecayParam);
    for (const SCase& c : cases) {
        const SCall call = Call(c.method, c.args);
        EXPECT_NE(call.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_NE(call.err.find(c.message), std::string::npos) << call.err;
    }
    ASSERT_EQ(SetParameter(kEchoLevel, "33").exitCode, 0);
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(kEchoLevelParam) != 0; }));
    EXPECT_EQ(Items().size(), 1u);
    EXPECT_EQ(CardValue(kReverbLevelParam), level);
    EXPECT_EQ(CardValue(kReverbDecayParam), decay);
    EXPECT_EQ(Workspace().Current().Name(), "唱歌");
    EXPECT_EQ(Property("PlayingPad"), "{\"type\":\"s\",\"data\":\"\"}\n");
}

// What the current effect forbids on the page, a script cannot set either;
// without a card nothing can be set at all.
TEST_F(BusServiceTest, ForbiddenAndNoCard)
{
    Select("原声"); // its rule covers the reverb
    const int level = CardValue(kReverbLevelParam);
    SCall call = SetParameter(kReverbLevel, "50");
    EXPECT_NE(call.exitCode, 0);
    EXPECT_NE(call.err.find("does not let \"混响音量\" change"), std::string::npos) << call.err;
    ASSERT_EQ(SetParameter(kEchoLevel, "20").exitCode, 0);
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(kEchoLevelParam) != 0; }));
    EXPECT_EQ(Items().count(kReverbLevelParam), 0u);
    EXPECT_EQ(CardValue(kReverbLevelParam), level);

    m_app.StopEmulator();
    ASSERT_TRUE(m_app.WaitFor([&] { return !Workspace().IsDeviceReady(); }));
    for (const QStringList& args : { QStringList { "SetParameter", "sd", kEchoLevel, "30" },
             QStringList { "SelectEffect", "s", "唱歌" }, QStringList { "SetOneTouch", "b", "true" },
             QStringList { "PlayPad", "s", "掌声" }, QStringList { "StartRecording" } }) {
        call = Call(args.front(), args.mid(1));
        EXPECT_NE(call.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_NE(call.err.find("no PX40 is connected"), std::string::npos) << call.err;
    }
    EXPECT_EQ(Workspace().Current().Name(), "原声");
    EXPECT_EQ(Property("PlayingPad"), "{\"type\":\"s\",\"data\":\"\"}\n");
    EXPECT_EQ(Property("RecordingState"), "{\"type\":\"s\",\"data\":\"idle\"}\n");
    const SCall connected
        = Run(QStringLiteral("busctl"), { "--user", "get-property", kService, kPath, kInterface, "Connected" });
    EXPECT_EQ(connected.out, "b false\n");
}

// A favorite's number from a script plays the pad on the card's output as a
// click would: the sound page's display shows it, the start and the stop are
// signalled and the property follows.
TEST_F(BusServiceTest, PadsPlayOnTheCardAndThePageShowsThem)
{
    // A fresh profile's second favorite is the applause (3 s).
    SCall call
        = Run(QStringLiteral("busctl"), { "--user", "--json=short", "call", kService, kPath, kInterface, "ListPads" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    EXPECT_NE(call.out.find("[2,\"favorite\",\"掌声\"]"), std::string::npos) << call.out;
    EXPECT_NE(call.out.find("[0,\"built-in\",\"掌声\"]"), std::string::npos) << call.out;
    auto* tabs = dynamic_cast<STabCtrl*>(m_app.Find("tab_main"));
    ASSERT_NE(tabs, nullptr);
    tabs->SetCurSel(1);
    Monitor();

    // What reaches the card's output is recorded from its monitor.
    const std::string heard = m_app.Root() + "/heard.raw";
    CChildProcess recorder({ "/bin/sh", "-c",
        std::string("exec parec -d ") + CPulseServer::kSinkName
            + ".monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > '" + heard + "'" });
    ASSERT_TRUE(recorder.Started());
    call = Call(QStringLiteral("PlayPad"), { "s", "2" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    EXPECT_TRUE(m_app.Find("check_sound_playAndstop")->IsChecked());
    EXPECT_EQ(m_app.Find("sound_name")->GetWindowText(), "掌声");
    EXPECT_EQ(Property("PlayingPad"), "{\"type\":\"s\",\"data\":\"掌声\"}\n");
    EXPECT_TRUE(Signalled("member=PadStarted\n   string \"掌声\"")) << MonitorText();
    EXPECT_TRUE(m_app.WaitFor([&] { return Loudest(heard) > 1000; })) << "silence on the card's output";
    Shot("bus_pad_playing");

    ASSERT_EQ(Call(QStringLiteral("StopPad")).exitCode, 0);
    EXPECT_FALSE(m_app.Find("check_sound_playAndstop")->IsChecked());
    EXPECT_TRUE(Signalled("member=PadStopped\n   string \"掌声\"")) << MonitorText();
    EXPECT_EQ(Property("PlayingPad"), "{\"type\":\"s\",\"data\":\"\"}\n");
    // A stop with nothing playing is no fault.
    EXPECT_EQ(Call(QStringLiteral("StopPad")).exitCode, 0);

    // By name; a pad that plays to its end is signalled as stopped too.
    ASSERT_EQ(Call(QStringLiteral("PlayPad"), { "s", "掌声" }).exitCode, 0);
    EXPECT_TRUE(m_app.WaitFor([&] { return !m_app.Find("check_sound_playAndstop")->IsChecked(); }, 15000));
    EXPECT_TRUE(m_app.WaitFor([&] {
        const std::string text = MonitorText();
        return text.rfind("member=PadStopped") > text.rfind("member=PadStarted");
    })) << MonitorText();
    recorder.Stop(SIGTERM);
}

// StartRecording and StopRecording are the record button: the page records,
// shows it, and each change of state is signalled.
TEST_F(BusServiceTest, RecordingStartsAndStopsThroughTheRecordPage)
{
    auto* page = m_app.FindPage<CEventHandlerRecord>();
    ASSERT_NE(page, nullptr);
    auto* tabs = dynamic_cast<STabCtrl*>(m_app.Find("tab_main"));
    ASSERT_NE(tabs, nullptr);
    tabs->SetCurSel(2);
    Monitor();
    SCall call = Call(QStringLiteral("StartRecording"));
    ASSERT_EQ(call.exitCode, 0) << call.err;
    EXPECT_EQ(page->GetState(), CEventHandlerRecord::State::Recording);
    EXPECT_TRUE(m_app.Find("btn_record")->IsChecked());
    EXPECT_TRUE(Signalled("member=RecordingStateChanged\n   string \"recording\"")) << MonitorText();
    EXPECT_EQ(Property("RecordingState"), "{\"type\":\"s\",\"data\":\"recording\"}\n");
    ASSERT_TRUE(m_app.WaitFor([&] { return page->RecordSeconds() >= 1; }, 10000));
    Shot("bus_recording");

    // A second start is refused and the recording goes on.
    call = Call(QStringLiteral("StartRecording"));
    EXPECT_NE(call.exitCode, 0);
    EXPECT_NE(call.err.find("a recording is already running"), std::string::npos) << call.err;
    EXPECT_EQ(page->GetState(), CEventHandlerRecord::State::Recording);

    call = Call(QStringLiteral("StopRecording"));
    ASSERT_EQ(call.exitCode, 0) << call.err;
    EXPECT_EQ(page->GetState(), CEventHandlerRecord::State::Idle);
    EXPECT_FALSE(m_app.Find("btn_record")->IsChecked());
    EXPECT_GT(std::filesystem::file_size(page->RecordFile()), 0u);
    EXPECT_TRUE(Signalled("member=RecordingStateChanged\n   string \"idle\"")) << MonitorText();
    call = Call(QStringLiteral("StopRecording"));
    EXPECT_NE(call.exitCode, 0);
    EXPECT_NE(call.err.find("no recording is running"), std::string::npos) << call.err;
}

// The program starts with a recording that did not end with a stop: an MP3
// of 5 s where 75 s were stored.
class BusRecoveredRecordingTest : public CBusFixture {
protected:
    void BeforeStart() override
    {
        std::filesystem::create_directories(m_app.UserDataFolder() + "/data");
        WriteMp3(RecordFile(), Tone(1000.0, 5.2, 44100, 2, 0.3), 44100, 2);
        CPrivateProfile::WriteString(m_app.DeviceCfgPath(), "Time", "LastRecordTime", "75");
    }
    std::string RecordFile() { return m_app.UserDataFolder() + "/tmp_record.mp3"; }
};

// The window asks before a recording recovered after a crash is replaced; a
// script cannot answer, so its start is refused, nothing is asked and the
// recording stays as it is.
TEST_F(BusRecoveredRecordingTest, AScriptDoesNotReplaceARecoveredRecording)
{
    auto* page = m_app.FindPage<CEventHandlerRecord>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->HoldsRecoveredRecording());
    const std::string before = ReadFileBytes(RecordFile());
    const SCall call = Call(QStringLiteral("StartRecording"));
    EXPECT_NE(call.exitCode, 0);
    EXPECT_NE(call.err.find("the last recording did not end normally and was kept"), std::string::npos) << call.err;
    EXPECT_EQ(m_app.MessageBoxCount(), 0);
    EXPECT_EQ(page->GetState(), CEventHandlerRecord::State::Idle);
    CAppHarness::Pump(300);
    EXPECT_EQ(ReadFileBytes(RecordFile()), before);
}

// Shown numbers back to values: the nearest step (a double 2.5 / 0.1 is
// 24.999...), nothing between steps or outside the range.
TEST(BusParamTest, ShownNumbersBackToValues)
{
    SBusParam decay;
    decay.scale = 0.1;
    decay.minVal = 1;
    decay.maxVal = 50;
    SBusParam band; // an equaliser band in dB
    band.delta = -12;
    band.minVal = 0;
    band.maxVal = 24;
    struct SCase {
        const SBusParam& param;
        double shown;
        std::optional<int32_t> value;
    };
    const SCase cases[] = {
        { decay, 2.5, 25 },
        { decay, 0.3, 3 },
        { decay, 5.0, 50 },
        { decay, 0.1, 1 },
        { decay, 0.0, std::nullopt },
        { decay, 5.1, std::nullopt },
        { decay, 0.15, std::nullopt },
        { band, -12, 0 },
        { band, 0, 12 },
        { band, 12, 24 },
        { band, 12.5, std::nullopt },
        { band, -13, std::nullopt },
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.param.FromShown(c.shown), c.value) << c.shown;
    EXPECT_EQ(decay.RangeText(), "0.1 .. 5");
    EXPECT_EQ(band.RangeText(), "-12 .. 12");
}

} // namespace
} // namespace vy::test
