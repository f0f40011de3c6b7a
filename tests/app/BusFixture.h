#pragma once

// The program on a private session bus with an emulated card, driven as a
// script drives it: busctl or px40ctl call the interface, dbus-monitor
// listens to its signals, the emulator's console turns the card's knobs.
#include "tests/app/EffectFixture.h"
#include "tests/platform/PrivateBus.h"
#include "tests/support/ScopedEnv.h"

#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace vy::test {

struct SCall {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CBusFixture : public CEffectFixture {
protected:
    static constexpr const char* kService = "io.github.vyaudio.VyAudio";
    static constexpr const char* kPath = "/io/github/vyaudio/VyAudio";
    static constexpr const char* kInterface = "io.github.vyaudio.VyAudio1";
    // Parameter names of the shipped definitions, and the page's controls.
    static constexpr const char* kReverbLevel = "混响音量"; // parameter 5, knob 8003
    static constexpr const char* kReverbDecay = "混响衰减时间"; // parameter 7, 0.1 s steps, label 8105
    static constexpr const char* kEchoLevel = "回声音量"; // parameter 10
    static constexpr int kReverbLevelParam = 5;
    static constexpr int kReverbDecayParam = 7;
    static constexpr int kEchoLevelParam = 10;

    void SetUp() override
    {
        ASSERT_FALSE(m_bus.Address().empty()) << "dbus-daemon did not start";
        m_env.emplace("DBUS_SESSION_BUS_ADDRESS", m_bus.Address());
        BeforeStart();
        StartProgram();
    }
    void TearDown() override { m_monitor.reset(); }
    // What a test lays out in the user's folders before the program starts.
    virtual void BeforeStart() { }

    // A program run to its end while the program under test keeps running;
    // `environment` entries ("NAME=value") replace the test's own.
    static SCall Run(const QString& program, const QStringList& arguments, const QStringList& environment = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment)
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        process.setProcessEnvironment(env);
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

    static std::string Property(const char* name)
    {
        return Run(
            QStringLiteral("busctl"), { "--user", "--json=short", "get-property", kService, kPath, kInterface, name })
            .out;
    }
    bool Signalled(const std::string& text)
    {
        return m_app.WaitFor([&] { return MonitorText().find(text) != std::string::npos; });
    }

    // The loudest sample of a raw 16-bit recording so far.
    static int Loudest(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::string raw { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        int loudest = 0;
        for (size_t i = 0; i + 1 < raw.size(); i += 2)
            loudest = std::max(loudest,
                std::abs(static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8)));
        return loudest;
    }

    CPrivateBus m_bus;
    std::optional<CScopedEnv> m_env;
    std::unique_ptr<QProcess> m_monitor;
    std::string m_monitored;
};

} // namespace vy::test
