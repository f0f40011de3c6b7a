#pragma once

#include "app/bus/BusPad.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <string>

namespace vy {

class CCommonApp;
class CEffectUIHandler;
class CEventHandlerRecord;
class CEventHandlerSound;

// The program's session-bus interface: scripts, stream panels and key
// bindings pick effects, set parameters and read the state. Every call takes
// the effect page's own path (its covers, the send throttle, the hotkey's
// way of switching effects that asks nothing; the sound page's play and
// stop; the record button), so the window shows what a script did; a call
// never opens a dialog. A bad call is answered with an
// error and changes nothing. The state is compared every 100 ms and each
// change is signalled, whoever made it (the page, a hotkey, the card's knob).
class CBusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.vyaudio.VyAudio1")
    Q_PROPERTY(bool Connected READ Connected)
    Q_PROPERTY(QString Model READ Model)
    Q_PROPERTY(QString CurrentEffect READ CurrentEffect)
    Q_PROPERTY(bool HotkeysEnabled READ HotkeysEnabled)
    Q_PROPERTY(bool OneTouch READ OneTouch)
    Q_PROPERTY(QString RecordingState READ RecordingState)
    Q_PROPERTY(QString PlayingPad READ PlayingPad)

public:
    static constexpr const char* kServiceName = "io.github.vyaudio.VyAudio";
    static constexpr const char* kObjectPath = "/io/github/vyaudio/VyAudio";
    static constexpr const char* kInterface = "io.github.vyaudio.VyAudio1";
    static constexpr int kWatchIntervalMs = 100;

    explicit CBusService(CCommonApp& app);
    ~CBusService() override;
    CBusService(const CBusService&) = delete;
    CBusService& operator=(const CBusService&) = delete;

    // Serves the object and takes the name on the session bus; false (and
    // the program carries on without it) when there is no session bus or
    // another program holds the name.
    bool Register();

    bool Connected() const;
    QString Model() const;
    QString CurrentEffect() const;
    bool HotkeysEnabled() const;
    bool OneTouch() const;
    // "idle", "recording" or "playing" (the recording is played back).
    QString RecordingState() const;
    // The name of the pad playing now; empty when none.
    QString PlayingPad() const;

public Q_SLOTS:
    QStringList ListEffects();
    void SelectEffect(const QString& name);
    // Parameter name -> value in the units the page shows.
    QVariantMap GetParameters();
    void SetParameter(const QString& name, double value);
    void SetOneTouch(bool on);
    void ShowWindow();
    QList<SBusPad> ListPads();
    // A favorite number ("2") or a pad's name.
    void PlayPad(const QString& pad);
    void StopPad();
    void StartRecording();
    void StopRecording();

Q_SIGNALS:
    void ParameterChanged(const QString& name, double value);
    void EffectChanged(const QString& name);
    void DeviceChanged(bool connected);
    void RecordingStateChanged(const QString& state);
    void PadStarted(const QString& name);
    void PadStopped(const QString& name);

private:
    CEffectUIHandler* EffectPage() const;
    CEventHandlerSound* SoundPage() const;
    CEventHandlerRecord* RecordPage() const;
    // Signals what the record page and the sound page changed.
    void WatchPages(bool first);
    // Answers the call with an error; false, for `return Fail(...)`.
    bool Fail(const char* error, const std::string& message);
    bool RequireCard();
    // Compares the state with what was signalled last and signals the differences.
    void Watch();
    void PropertyChanged(const char* name, const QVariant& value);

    CCommonApp& m_app;
    // A connection of its own, made from the environment of this start.
    QDBusConnection m_bus;
    QTimer m_watch;
    bool m_registered = false;
    bool m_primed = false;
    bool m_seenConnected = false;
    std::string m_seenEffect;
    bool m_seenOneTouch = false;
    std::map<int32_t, int32_t> m_seenValues;
    QString m_seenRecording;
    QString m_seenPad;
    uint64_t m_seenPlays = 0;
};

} // namespace vy
