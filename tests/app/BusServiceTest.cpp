// The program on a private session bus, driven as a script drives it: busctl
// calls the interface, dbus-monitor listens to its signals, the emulator's
// console turns the card's knobs.
#include "app/bus/BusParams.h"
#include "emu/EmuConsole.h"
#include "tests/app/EffectFixture.h"
#include "tests/platform/PrivateBus.h"
#include "tests/support/ScopedEnv.h"
#include "ui/toolkit/MessageBox.h"

#include <QProcess>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vy::test {
namespace {

constexpr const char* kService = "io.github.vyaudio.VyAudio";
constexpr const char* kPath = "/io/github/vyaudio/VyAudio";
constexpr const char* kInterface = "io.github.vyaudio.VyAudio1";
// Parameter names of the shipped definitions, and the page's controls.
constexpr const char* kReverbLevel = "混响音量"; // parameter 5, knob 8003
constexpr const char* kReverbDecay = "混响衰减时间"; // parameter 7, 0.1 s steps, label 8105
constexpr const char* kEchoLevel = "回声音量"; // parameter 10
constexpr int kReverbLevelParam = 5;
constexpr int kReverbDecayParam = 7;
constexpr int kEchoLevelParam = 10;

struct SCall {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class BusServiceTest : public CEffectFixture {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.Address().empty()) << "dbus-daemon did not start";
        m_env.emplace("DBUS_SESSION_BUS_ADDRESS", m_bus.Address());
        StartProgram();
    }
    void TearDown() override { m_monitor.reset(); }

    // A program run to its end while the program under test keeps running.
    static SCall Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        SCall call;
        if (!process.waitForStarted(10000))
            return call;
        CAppHarness::WaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
        call.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        call.out = process.readAllStandardOutput().toStdString();
        call.err = process.readAllStandardError().toStdString();
        return call;
    }
    // busctl --user call on the program's object.
    static SCall Call(const QString& method, const QStringList& signatureAndArgs = {})
    {
        return Run(QStringLiteral("busctl"),
            QStringList { "--user", "call", "--", kService, kPath, kInterface, method } + signatureAndArgs);
    }
    static SCall SetParameter(const QString& name, const QString& value)
    {
        return Call(QStringLiteral("SetParameter"), { "sd", name, value });
    }
    // Starts listening to the program's signals.
    void Monitor()
    {
        m_monitor = std::make_unique<QProcess>();
        m_monitor->start(QStringLiteral("dbus-monitor"),
            { "--session", QStringLiteral("type='signal',interface='%1'").arg(kInterface) });
        ASSERT_TRUE(m_monitor->waitForStarted(10000));
        // dbus-monitor announces itself with the NameAcquired signal it receives.
        ASSERT_TRUE(m_app.WaitFor([&] { return MonitorText().find("NameAcquired") != std::string::npos; }));
    }
    std::string MonitorText()
    {
        m_monitored += m_monitor->readAllStandardOutput().toStdString();
        return m_monitored;
    }
    int CardValue(int n)
    {
        return m_card->WithState([n](const emu::SEmuState& s) { return s.params[static_cast<size_t>(n)].Value(); });
    }
    int Slider(int id)
    {
        auto* slider = dynamic_cast<SSliderBar*>(m_app.FindById(id));
        return slider ? slider->GetValue() : -1;
    }
    void Select(const char* effect)
    {
        const SCall call = Call(QStringLiteral("SelectEffect"), { "s", effect });
        ASSERT_EQ(call.exitCode, 0) << call.err;
        ASSERT_EQ(Workspace().Current().Name(), effect);
        CAppHarness::Pump(300);
        ClearPackets();
    }

    CPrivateBus m_bus;
    std::optional<CScopedEnv> m_env;
    std::unique_ptr<QProcess> m_monitor;
    std::string m_monitored;
};

TEST_F(BusServiceTest, ListsItsInterface)
{
    const SCall call = Run(QStringLiteral("busctl"), { "--user", "introspect", kService, kPath, kInterface });
    ASSERT_EQ(call.exitCode, 0) << call.err;
    for (const char* member : { ".SetParameter", ".GetParameters", ".SelectEffect", ".ListEffects", ".SetOneTouch",
             ".ShowWindow", ".ParameterChanged", ".EffectChanged", ".DeviceChanged", ".CurrentEffect", ".Connected" })
        EXPECT_NE(call.out.find(member), std::string::npos) << member << "\n" << call.out;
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
             QStringList { "SelectEffect", "s", "唱歌" }, QStringList { "SetOneTouch", "b", "true" } }) {
        call = Call(args.front(), args.mid(1));
        EXPECT_NE(call.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_NE(call.err.find("no PX40 is connected"), std::string::npos) << call.err;
    }
    EXPECT_EQ(Workspace().Current().Name(), "原声");
    const SCall connected
        = Run(QStringLiteral("busctl"), { "--user", "get-property", kService, kPath, kInterface, "Connected" });
    EXPECT_EQ(connected.out, "b false\n");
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
