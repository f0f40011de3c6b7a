// px40ctl app as a script runs it, against the running program on a private
// session bus: what it prints, what reaches the card and what the window
// shows, its messages and exit codes.
#include "app/record/EventHandlerRecord.h"
#include "emu/EmuConsole.h"
#include "tests/app/BusFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PulseServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace vy::test {
namespace {

// Fixture that drives the built px40ctl tool against the program that CBusFixture runs; m_app,
// m_card, Run, Items, CardValue and the other helpers used here come from that base.
class Px40ctlAppTest : public CBusFixture {
protected:
    // Runs px40ctl with "app" put before `arguments`, adding `environment` entries to the child's
    // environment; tests read the exit code and the collected stdout and stderr from the returned
    // SCall.
    static SCall App(const QStringList& arguments, const QStringList& environment = {})
    {
        return Run(QString::fromStdString(BuiltProgram("tools/px40ctl/px40ctl")), QStringList { "app" } + arguments,
            environment);
    }
    // On text that is not JSON, QJsonDocument::fromJson gives a null document whose array() and
    // object() are empty, so the checks below fail instead of crashing.
    static QJsonDocument Json(const std::string& text)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(text));
    }
    // Starts `px40ctl app watch` with `arguments` and waits until it listens.
    void StartWatch(const QStringList& arguments)
    {
        // m_watch is a single member, so a test can run at most one watch, and it is read through
        // ReadWatch.
        m_watch.start(
            QString::fromStdString(BuiltProgram("tools/px40ctl/px40ctl")), QStringList { "app", "watch" } + arguments);
        ASSERT_TRUE(m_watch.waitForStarted(10000));
        // The comma operator drains both pipes first, then tests stderr. The watch reports that it
        // is listening on stderr, so stdout holds nothing but signal lines.
        ASSERT_TRUE(m_app.WaitFor([&] { return ReadWatch(), m_watchErr.find("watching") != std::string::npos; }))
            << m_watchErr;
    }
    // What the watch printed so far.
    const std::string& ReadWatch()
    {
        // readAll empties the pipe, so the output is appended here and m_watchOut keeps everything
        // printed so far. Callers must call ReadWatch before they look at m_watchOut or
        // m_watchErr.
        m_watchOut += m_watch.readAllStandardOutput().toStdString();
        m_watchErr += m_watch.readAllStandardError().toStdString();
        return m_watchOut;
    }

    // The watch process, started by StartWatch and ended inside the test, either by SIGINT or by
    // stopping the program.
    QProcess m_watch;
    std::string m_watchOut;
    std::string m_watchErr;
};

// Picking an effect and setting a reverb value from the command line reach
// the card (its trace) and the page, and read back in the page's units.
TEST_F(Px40ctlAppTest, EffectSetAndGetReachTheCardAndThePage)
{
    // `effects` prints one name a line; the newlines on both sides make the search match only a
    // whole line, and never the first line.
    SCall call = App({ "effects" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    EXPECT_NE(call.out.find("\n唱歌\n"), std::string::npos) << call.out;
    call = App({ "effects", "--json" });
    EXPECT_TRUE(Json(call.out).array().contains(QStringLiteral("聊天"))) << call.out;

    // A successful `effect` prints nothing, and the page title has already changed when the call
    // returns.
    call = App({ "effect", "唱歌" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    EXPECT_EQ(call.out, "");
    EXPECT_EQ(m_app.Find("txt_eff_title")->GetWindowText(), "当前音效：唱歌");
    // Lets the packets from the effect switch arrive before they are cleared, so the checks below
    // see only those from `set`.
    CAppHarness::Pump(300);
    ClearPackets();

    // The level goes in as 55 and arrives as 55 at every layer: the packet items, the card's own
    // value and slider 8003.
    call = App({ "set", kReverbLevel, "55" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    ASSERT_TRUE(m_app.WaitFor([&] { return Items().count(kReverbLevelParam) != 0; }));
    EXPECT_EQ(Items()[kReverbLevelParam], 55);
    EXPECT_EQ(CardValue(kReverbLevelParam), 55);
    EXPECT_EQ(Slider(8003), 55);
    // Decay is given in seconds, but the card holds tenths: 2.5 reaches the card as 25, while text
    // 8105 shows it as "2.5 s".
    call = App({ "set", kReverbDecay, "2.5" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    ASSERT_TRUE(m_app.WaitFor([&] { return CardValue(kReverbDecayParam) == 25; }));
    EXPECT_EQ(Text(8105), "2.5 s");
    Shot("px40ctl_app_set");

    // `get` turns the card's 25 back into page units, so it prints 2.5.
    call = App({ "get", kReverbDecay });
    EXPECT_EQ(call.exitCode, 0) << call.err;
    EXPECT_EQ(call.out, "2.5\n");
    // With no name, `get` lists every parameter as "name = value" lines.
    call = App({ "get" });
    EXPECT_NE(call.out.find(std::string(kReverbLevel) + " = 55\n"), std::string::npos) << call.out;
    call = App({ "get", "--json" });
    EXPECT_EQ(Json(call.out).object().value(QString::fromUtf8(kReverbDecay)).toDouble(), 2.5) << call.out;

    // `status --json` reports effect, connection, model and recording state as one object.
    call = App({ "status", "--json" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    const QJsonObject status = Json(call.out).object();
    EXPECT_EQ(status.value("CurrentEffect").toString(), QStringLiteral("唱歌")) << call.out;
    EXPECT_EQ(status.value("Connected").toBool(), true) << call.out;
    EXPECT_EQ(status.value("Model").toString(), QStringLiteral("PX40")) << call.out;
    EXPECT_EQ(status.value("RecordingState").toString(), QStringLiteral("idle")) << call.out;
    call = App({ "status" });
    EXPECT_NE(call.out.find("effect: 唱歌\n"), std::string::npos) << call.out;
    EXPECT_NE(call.out.find("connected: yes\n"), std::string::npos) << call.out;
}

// A knob turned on the card appears on `watch --json`, one document a line;
// Ctrl+C ends the watch cleanly.
TEST_F(Px40ctlAppTest, WatchPrintsWhatTheCardAndThePageChange)
{
    // Picks a known effect before the watch starts, so the watch never sees this change.
    ASSERT_EQ(App({ "effect", "唱歌" }).exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(StartWatch({ "--json" }));
    // The emulator's console turns knob 10 to 40, and the card reports the change to the program
    // as if a user had done it.
    EXPECT_EQ(emu::RunConsoleCommand(*m_card, "knob 10 40"), "parameter 10 = 40 reported\n");
    // Scans every stdout line collected so far and returns the first object whose "signal"
    // matches. It returns an empty object when none does, which the WaitFor conditions test for.
    auto lineWith = [&](const char* signal) -> QJsonObject {
        for (const QString& line : QString::fromStdString(m_watchOut).split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject object = Json(line.toStdString()).object();
            if (object.value("signal").toString() == QLatin1String(signal))
                return object;
        }
        return {};
    };
    // ReadWatch runs before each scan, so lines that arrive late are still found.
    ASSERT_TRUE(m_app.WaitFor([&] { return ReadWatch(), !lineWith("ParameterChanged").isEmpty(); }))
        << m_watchOut << m_watchErr;
    QJsonObject changed = lineWith("ParameterChanged");
    EXPECT_EQ(changed.value("name").toString(), QString::fromUtf8(kEchoLevel)) << m_watchOut;
    EXPECT_EQ(changed.value("value").toDouble(), 40.0) << m_watchOut;

    // An effect switch made by a second px40ctl call must show up on the running watch.
    ASSERT_EQ(App({ "effect", "聊天" }).exitCode, 0);
    ASSERT_TRUE(m_app.WaitFor([&] { return ReadWatch(), !lineWith("EffectChanged").isEmpty(); }))
        << m_watchOut << m_watchErr;
    EXPECT_EQ(lineWith("EffectChanged").value("name").toString(), QStringLiteral("聊天"));
    // Every line is a JSON document of its own.
    for (const QString& line : QString::fromStdString(m_watchOut).split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(Json(line.toStdString()).isObject()) << line.toStdString();

    ::kill(static_cast<pid_t>(m_watch.processId()), SIGINT);
    // A normal exit with code 0 shows that the watch handles SIGINT itself rather than being
    // killed by it.
    ASSERT_TRUE(m_app.WaitFor([&] { return m_watch.state() == QProcess::NotRunning; }));
    EXPECT_EQ(m_watch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_watch.exitCode(), 0) << m_watchErr;
}

// The text lines, and a watch that ends when the program does.
TEST_F(Px40ctlAppTest, WatchInTextEndsWithTheProgram)
{
    // Without --json, each signal prints as a space-separated text line.
    ASSERT_NO_FATAL_FAILURE(StartWatch({}));
    EXPECT_EQ(emu::RunConsoleCommand(*m_card, "knob 10 41"), "parameter 10 = 41 reported\n");
    // For example, knob 10 at 41 prints "ParameterChanged " followed by the echo level's name and
    // " 41".
    const std::string line = std::string("ParameterChanged ") + kEchoLevel + " 41\n";
    EXPECT_TRUE(m_app.WaitFor([&] { return ReadWatch(), m_watchOut.find(line) != std::string::npos; })) << m_watchOut;

    // Stopping the program must end the watch as well; it exits with 3, the same code px40ctl uses
    // when it finds no program on the bus.
    m_app.Stop();
    ASSERT_TRUE(CAppHarness::WaitFor([&] { return m_watch.state() == QProcess::NotRunning; }));
    // Picks up the last stderr text, written after the program left, before the message is
    // checked.
    ReadWatch();
    EXPECT_EQ(m_watch.exitCode(), 3) << m_watchErr;
    EXPECT_NE(m_watchErr.find("px40ctl: vyaudio left the session bus"), std::string::npos) << m_watchErr;
}

// `pad 2` plays the second favorite on the card's output; `record` drives the
// record page.
TEST_F(Px40ctlAppTest, PadsAndRecording)
{
    // A fresh profile's second favorite is the applause (3 s).
    SCall call = App({ "pads" });
    // In the text listing, favorites carry their number and built-ins a "-", so the applause
    // appears twice.
    ASSERT_EQ(call.exitCode, 0) << call.err;
    EXPECT_NE(call.out.find("\n2   favorite    掌声\n"), std::string::npos) << call.out;
    EXPECT_NE(call.out.find("-   built-in    掌声\n"), std::string::npos) << call.out;
    call = App({ "pads", "--json" });
    // The JSON array lists favorites in order, so index 1 is favorite number 2.
    const QJsonObject second = Json(call.out).array().at(1).toObject();
    EXPECT_EQ(second.value("favorite").toInt(), 2) << call.out;
    EXPECT_EQ(second.value("group").toString(), QStringLiteral("favorite")) << call.out;
    EXPECT_EQ(second.value("name").toString(), QStringLiteral("掌声")) << call.out;

    // parec records the test sink's monitor as raw mono 16-bit samples into this file. Loudest
    // above 1000 is taken as sound actually being played.
    const std::string heard = m_app.Root() + "/heard.raw";
    // exec makes parec replace the shell, so the SIGTERM sent below reaches parec itself.
    CChildProcess recorder({ "/bin/sh", "-c",
        std::string("exec parec -d ") + CPulseServer::kSinkName
            + ".monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > '" + heard + "'" });
    ASSERT_TRUE(recorder.Started());
    call = App({ "pad", "2" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    // `pad` returns only after the page's play button is checked.
    EXPECT_TRUE(m_app.Find("check_sound_playAndstop")->IsChecked());
    EXPECT_TRUE(m_app.WaitFor([&] { return Loudest(heard) > 1000; })) << "silence on the card's output";
    EXPECT_NE(App({ "status" }).out.find("playing pad: 掌声\n"), std::string::npos);
    ASSERT_EQ(App({ "stop" }).exitCode, 0);
    EXPECT_FALSE(m_app.Find("check_sound_playAndstop")->IsChecked());
    recorder.Stop(SIGTERM);

    // Recording is checked on the record page object itself, not only through status.
    auto* page = m_app.FindPage<CEventHandlerRecord>();
    ASSERT_NE(page, nullptr);
    call = App({ "record", "start" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    EXPECT_EQ(page->GetState(), CEventHandlerRecord::State::Recording);
    EXPECT_TRUE(m_app.Find("btn_record")->IsChecked());
    // Waits up to 10 s for at least one recorded second, so the file has content before `stop`.
    ASSERT_TRUE(m_app.WaitFor([&] { return page->RecordSeconds() >= 1; }, 10000));
    call = App({ "record", "stop" });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    EXPECT_EQ(page->GetState(), CEventHandlerRecord::State::Idle);
    EXPECT_GT(std::filesystem::file_size(page->RecordFile()), 0u);
}

// Every bad call says what is wrong, with an exit code a script can test,
// and changes nothing on the card.
TEST_F(Px40ctlAppTest, BadCallsSayWhyAndChangeNothing)
{
    // Sets a known effect and clears its packets, so any later packet would come from a bad call.
    ASSERT_EQ(App({ "effect", "唱歌" }).exitCode, 0);
    CAppHarness::Pump(300);
    ClearPackets();
    struct SCase {
        QStringList arguments;
        int exitCode;
        std::string message;
    };
    // Exit code 1 means the call parsed but names something unknown, gives a value out of range or
    // has nothing to act on. Exit code 2 means the arguments themselves did not parse, and those
    // messages name the placeholder (VALUE, ACTION, STATE). 0.15 lies inside the printed bounds
    // yet is still refused, so the check covers more than the bounds.
    const std::vector<SCase> cases = {
        { { "effect", "no such effect" }, 1, "px40ctl: no effect is named \"no such effect\"" },
        { { "set", "no such thing", "1" }, 1, "px40ctl: no parameter is named \"no such thing\"" },
        { { "set", kReverbLevel, "101" }, 1, "is not a value of \"混响音量\": it takes 0 .. 100" },
        { { "set", kReverbDecay, "0.15" }, 1, "it takes 0.1 .. 5" },
        { { "set", kReverbLevel, "loud" }, 2, "VALUE" },
        { { "get", "no such thing" }, 1, "px40ctl: no parameter is named \"no such thing\"" },
        { { "pad", "no such pad" }, 1, "px40ctl: no pad is named \"no such pad\"" },
        { { "pad", "99" }, 1, "there is no favorite pad number 99" },
        { { "record", "stop" }, 1, "px40ctl: no recording is running" },
        { { "record", "pause" }, 2, "ACTION" },
        { { "onetouch", "maybe" }, 2, "STATE" },
    };
    // Every case must write only to stderr; stdout stays empty, so a script reading it gets
    // nothing.
    for (const SCase& c : cases) {
        const SCall call = App(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(call.exitCode, c.exitCode) << what << "\n" << call.err;
        EXPECT_NE(call.err.find(c.message), std::string::npos) << what << "\n" << call.err;
        EXPECT_EQ(call.out, "") << what;
    }
    // After the packets have had time to arrive, none were sent and the effect is unchanged.
    CAppHarness::Pump(300);
    EXPECT_EQ(PacketCount(), 0u);
    EXPECT_EQ(Workspace().Current().Name(), "唱歌");

    // Without a card.
    m_app.StopEmulator();
    // Commands that need the card must wait until the program has seen it go.
    ASSERT_TRUE(m_app.WaitFor([&] { return !Workspace().IsDeviceReady(); }));
    for (const QStringList& arguments :
        { QStringList { "set", kEchoLevel, "30" }, QStringList { "pad", "掌声" }, QStringList { "record", "start" } }) {
        // Each card command fails with the same exact message and exit code 1.
        const SCall call = App(arguments);
        EXPECT_EQ(call.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_EQ(call.err, "px40ctl: no PX40 is connected\n");
    }
    // `status` still works without a card and reports it as not connected.
    EXPECT_NE(App({ "status" }).out.find("connected: no\n"), std::string::npos);

    // Without the program: a bus it is not on, and no bus at all.
    CPrivateBus empty;
    // A bus that runs but has no program on it.
    ASSERT_FALSE(empty.Address().empty());
    for (const QString& address :
        { QString::fromStdString(empty.Address()), QStringLiteral("unix:path=/nonexistent/bus") }) {
        // Pointing px40ctl at another bus through its environment; both failures exit with 3.
        const SCall call = App({ "status" }, { "DBUS_SESSION_BUS_ADDRESS=" + address });
        EXPECT_EQ(call.exitCode, 3) << address.toStdString() << "\n" << call.err;
        EXPECT_EQ(call.out, "");
        // An unreachable address gets a different message from a bus the program is not on.
        if (address.startsWith("unix:path=/nonexistent"))
            EXPECT_NE(call.err.find("px40ctl: no session bus"), std::string::npos) << call.err;
        else
            EXPECT_NE(call.err.find("px40ctl: vyaudio is not running on this session bus; start it with `vyaudio`"),
                std::string::npos)
                << call.err;
    }
}

// While the program holds the card, the device commands that change it
// refuse, name px40ctl app and --direct, and leave the card alone; --direct
// changes it. Once the program has no card, nothing is refused.
TEST_F(Px40ctlAppTest, DeviceCommandsLeaveTheProgramsCardAlone)
{
    // Addresses the emulator card directly through its socket, bypassing the program.
    const std::string device = "emu:" + m_card->SocketPath();
    const std::string archive = m_app.UserDataFolder() + "/data/res/layout";
    ASSERT_TRUE(std::filesystem::exists(archive));
    const int level = CardValue(kReverbLevelParam);
    // Picks a value unlike the current one so a change can be seen: 33 becomes 34, anything else
    // becomes 33.
    const int value = level == 33 ? 34 : 33;
    const std::string assignment = std::to_string(kReverbLevelParam) + "=" + std::to_string(value);
    auto runDevice = [&](const QStringList& arguments) {
        return Run(QString::fromStdString(BuiltProgram("tools/px40ctl/px40ctl")),
            QStringList { "device" } + arguments + QStringList { "--device", QString::fromStdString(device) });
    };
    // Each command would write to the card, using the laid-out archive as its input file.
    const std::vector<QStringList> changing = {
        { "set", "--archive", QString::fromStdString(archive), QString::fromStdString(assignment) },
        { "send-sound", "--slot", "1", QString::fromStdString(archive) },
        { "send-effect-file", "--number", "0", QString::fromStdString(archive) },
    };
    // Each is refused with exit 1, and the message points to `app set` and to --direct.
    for (const QStringList& arguments : changing) {
        const SCall call = runDevice(arguments);
        const std::string what = arguments.front().toStdString();
        EXPECT_EQ(call.exitCode, 1) << what << "\n" << call.err;
        EXPECT_NE(call.err.find("px40ctl: vyaudio is running and holds the PX40"), std::string::npos) << call.err;
        EXPECT_NE(call.err.find("px40ctl app set NAME VALUE"), std::string::npos) << call.err;
        EXPECT_NE(call.err.find("--direct"), std::string::npos) << call.err;
    }
    // Waits so that any write a refused command had made would have landed before the value is
    // compared.
    CAppHarness::Pump(300);
    EXPECT_EQ(CardValue(kReverbLevelParam), level);

    // --direct skips the check and writes the new value to the card while the program holds it.
    SCall call = runDevice(
        { "set", "--direct", "--archive", QString::fromStdString(archive), QString::fromStdString(assignment) });
    EXPECT_EQ(call.exitCode, 0) << call.err;
    EXPECT_EQ(CardValue(kReverbLevelParam), value);

    // The program without a card refuses nothing: the command goes on to
    // the card (gone here) itself.
    m_app.StopEmulator();
    ASSERT_TRUE(m_app.WaitFor([&] { return !Workspace().IsDeviceReady(); }));
    // With the card gone, the first command is no longer refused; it fails on opening the device
    // instead, still with exit code 1.
    call = runDevice(changing.front());
    EXPECT_EQ(call.exitCode, 1) << call.err;
    EXPECT_EQ(call.err.find("holds the PX40"), std::string::npos) << call.err;
    EXPECT_NE(call.err.find("cannot open " + device), std::string::npos) << call.err;
}

} // namespace
} // namespace vy::test
