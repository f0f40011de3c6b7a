/*
 * Serves the program's state and actions on a session-bus connection of its own. Properties read
 * the workspace, the main dialog and pages found among the main dialog's pages, and slots act
 * through those pages after checking name, range and card. Register must succeed before the object
 * and name exist on the bus, and the destructor withdraws them only in that case. Each failing
 * slot answers through Fail, which sends a named D-Bus error. Watch compares the state with the
 * m_seen fields, emitting signals and PropertiesChanged for each difference; it runs on every
 * timer tick and after each successful action, and its first run only records.
 */
#include "app/bus/BusService.h"

#include "app/bus/BusParams.h"
#include "app/effect/EffectNames.h"
#include "app/effect/EffectUIHandler.h"
#include "app/effect/EventHandlerEffect.h"
#include "app/record/EventHandlerRecord.h"
#include "app/shell/CommonApp.h"
#include "app/shell/MainDlg.h"
#include "app/shell/MainHideWnd.h"
#include "app/sound/EventHandlerSound.h"
#include "app/sound/SoundPadList.h"
#include "base/Log.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/toolkit/Window.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace vy {

namespace {

// The private connection name lets the destructor's disconnectFromBus close exactly this
// connection and no other.
constexpr const char* kConnectionName = "vyaudio-bus-service";
// Error names sent by Fail; by them a script tells an unknown name, a range fault, a missing card,
// a refused change, a general failure, a running recording and a missing one apart.
constexpr const char* kErrorUnknownName = "io.github.vyaudio.VyAudio1.Error.UnknownName";
constexpr const char* kErrorOutOfRange = "io.github.vyaudio.VyAudio1.Error.OutOfRange";
constexpr const char* kErrorNoCard = "io.github.vyaudio.VyAudio1.Error.NoCard";
constexpr const char* kErrorForbidden = "io.github.vyaudio.VyAudio1.Error.Forbidden";
constexpr const char* kErrorFailed = "io.github.vyaudio.VyAudio1.Error.Failed";
constexpr const char* kErrorBusy = "io.github.vyaudio.VyAudio1.Error.Busy";
constexpr const char* kErrorNotRunning = "io.github.vyaudio.VyAudio1.Error.NotRunning";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Global indices of the effects a script can pick: the card's effects and
// the personal ones that hold an effect.
std::vector<int32_t> SelectableEffects(const CVYAudioProtocol& workspace)
{
    std::vector<int32_t> indices;
    // Card effects take global indices 0 .. DeviceEffectCount-1, and personal slot s follows as
    // DeviceEffectCount + s, so with 8 card effects slot 2 is index 10; empty slots are skipped
    // but still count in the numbering.
    for (int32_t g = 0; g < workspace.DeviceEffectCount(); ++g)
        indices.push_back(g);
    const std::vector<EffectRecord>& mine = workspace.MyEffects();
    for (size_t slot = 0; slot < mine.size(); ++slot)
        if (mine[slot].empty == 0)
            indices.push_back(workspace.DeviceEffectCount() + static_cast<int32_t>(slot));
    return indices;
}

// The session bus the environment names now: Qt keeps the address it read
// first for the process, which a later session (or test) does not share.
QDBusConnection ConnectToSessionBus()
{
    // An unset variable falls back to Qt's standard session bus and a set one is connected to
    // directly, both under kConnectionName.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    const QString name = QString::fromLatin1(kConnectionName);
    return address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                             : QDBusConnection::connectToBus(address, name);
}

// Returns the first of the main dialog's pages that is a Handler, or null without a main dialog or
// such a page; the search runs on every call, so a page opened or closed later is seen.
template <class Handler> Handler* FindPage(CMainDlg* main)
{
    if (!main)
        return nullptr;
    for (const auto& page : main->Pages())
        if (auto* handler = dynamic_cast<Handler*>(page.get()))
            return handler;
    return nullptr;
}

} // namespace

// Connecting happens here, but nothing is served until Register; the pad type is registered first
// so ListPads can be marshalled, and the timer is only set up, not started.
CBusService::CBusService(CCommonApp& app)
    : m_app(app)
    , m_bus(ConnectToSessionBus())
{
    RegisterBusPadType();
    m_watch.setInterval(kWatchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &CBusService::Watch);
}

// Unregisters only what a successful Register took, then closes the private connection in every
// case.
CBusService::~CBusService()
{
    if (m_registered) {
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
        m_bus.unregisterService(QString::fromLatin1(kServiceName));
    }
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
}

bool CBusService::Register()
{
    QDBusConnection& bus = m_bus;
    if (!bus.isConnected()) {
        VY_LOG(
            "no session bus: the D-Bus interface is not offered (%s)", bus.lastError().message().toUtf8().constData());
        return false;
    }
    // The object is exported before the name is claimed; if the name is taken the object is
    // withdrawn again, so a failed Register leaves nothing served.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                | QDBusConnection::ExportAllProperties)) {
        VY_LOG("the D-Bus object %s cannot be served", kObjectPath);
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(kServiceName))) {
        VY_LOG("the bus name %s is taken: the D-Bus interface is not offered", kServiceName);
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    m_registered = true;
    Watch(); // what was there before anyone asked is no change
    // The timer starts only after that priming run (m_primed was still false), so its ticks report
    // real changes only.
    m_watch.start();
    VY_LOG("serving %s on the session bus", kServiceName);
    return true;
}

// --- properties ---

bool CBusService::Connected() const
{
    // The card counts as connected only while a workspace exists and says its device is ready;
    // RequireCard and Watch both go by this.
    const CVYAudioProtocol* workspace = m_app.GetWorkSpace();
    return workspace && workspace->IsDeviceReady();
}

QString CBusService::Model() const
{
    return Q(m_app.GetDeviceDesc().name);
}

QString CBusService::CurrentEffect() const
{
    const CVYAudioProtocol* workspace = m_app.GetWorkSpace();
    // Empty without a workspace, which Watch then treats as a change of effect like any other
    // name.
    return workspace ? Q(workspace->Current().Name()) : QString();
}

bool CBusService::HotkeysEnabled() const
{
    return m_app.IsHotkeySwitchOn();
}

bool CBusService::OneTouch() const
{
    CMainDlg* main = m_app.GetMainDlg();
    // False when there is no main dialog or no child with the switch's id.
    SWindow* toggle = main ? main->FindChildByID(kOneTouchSoundtrackId) : nullptr;
    return toggle && toggle->IsChecked();
}

QString CBusService::RecordingState() const
{
    const CEventHandlerRecord* page = RecordPage();
    // A missing record page reads as idle, and any state other than recording or playing maps to
    // idle too.
    switch (page ? page->GetState() : CEventHandlerRecord::State::Idle) {
    case CEventHandlerRecord::State::Recording:
        return QStringLiteral("recording");
    case CEventHandlerRecord::State::Playing:
        return QStringLiteral("playing");
    default:
        return QStringLiteral("idle");
    }
}

QString CBusService::PlayingPad() const
{
    const CEventHandlerSound* page = SoundPage();
    return page ? Q(page->PlayingName()) : QString();
}

// --- methods ---

QStringList CBusService::ListEffects()
{
    QStringList names;
    const CVYAudioProtocol* workspace = m_app.GetWorkSpace();
    if (!workspace)
        return names;
    // Names come in SelectableEffects order, card effects first, the same order SelectEffect
    // searches.
    for (const int32_t g : SelectableEffects(*workspace))
        names << Q(EffectName(*workspace, g));
    return names;
}

void CBusService::SelectEffect(const QString& name)
{
    CVYAudioProtocol* workspace = m_app.GetWorkSpace();
    CEffectUIHandler* page = EffectPage();
    if (!workspace || !page) {
        Fail(kErrorFailed, "the effect page is not open");
        return;
    }
    // The first selectable effect whose name matches exactly wins, so of two effects sharing a
    // name only the earlier one can be picked.
    const std::string wanted = name.toStdString();
    for (const int32_t g : SelectableEffects(*workspace)) {
        if (EffectName(*workspace, g) != wanted)
            continue;
        // The card is checked only after a name matched, so an unknown name is reported as such
        // even without a card.
        if (!RequireCard())
            return;
        // As the effect's hotkey does: the page follows, nothing is asked.
        if (!page->SelectByHotkey(g)) {
            Fail(kErrorFailed, "the card did not take the effect \"" + wanted + "\"");
            return;
        }
        // Running Watch here emits EffectChanged before the call returns rather than at the next
        // tick.
        Watch();
        return;
    }
    Fail(kErrorUnknownName, "no effect is named \"" + wanted + "\" (px40ctl app effects lists them)");
}

QVariantMap CBusService::GetParameters()
{
    QVariantMap values;
    const CVYAudioProtocol* workspace = m_app.GetWorkSpace();
    CEffectUIHandler* page = EffectPage();
    if (!workspace)
        return values;
    // Without the effect page the binder is null, so values come back raw (scale 1, delta 0),
    // except equaliser bands, which are still shifted by -12.
    for (const SBusParam& p : BusParams(*workspace, page ? &page->Binder() : nullptr))
        values.insert(Q(p.name), p.Shown(workspace->GetValue(p.paramNo)));
    return values;
}

void CBusService::SetParameter(const QString& name, double value)
{
    CVYAudioProtocol* workspace = m_app.GetWorkSpace();
    CEffectUIHandler* page = EffectPage();
    if (!workspace || !page) {
        Fail(kErrorFailed, "the effect page is not open");
        return;
    }
    // The name is looked up with the page's binder, so the shown units match the ones the value is
    // converted with.
    const std::optional<SBusParam> p = FindBusParam(*workspace, &page->Binder(), name.toStdString());
    if (!p) {
        Fail(kErrorUnknownName, "no parameter is named \"" + name.toStdString() + "\" (px40ctl app get lists them)");
        return;
    }
    // With scale 0.1 and delta 0, 2.5 becomes 25, while 2.55 rounds to 26, shows as 2.6 and is
    // refused as lying between steps; anything outside minVal..maxVal is refused.
    const std::optional<int32_t> v = p->FromShown(value);
    if (!v) {
        Fail(kErrorOutOfRange, ShownText(value) + " is not a value of \"" + p->name + "\": it takes " + p->RangeText());
        return;
    }
    // Checks run in the order name, range, card, so a bad value is reported before a missing card.
    if (!RequireCard())
        return;
    // The one-touch parameter goes through the switch instead, so its visibility check and toggle
    // report apply; any nonzero raw value means on.
    if (p->controlId == kOneTouchSoundtrackId) {
        SetOneTouch(*v != 0);
        return;
    }
    // A parameter the current effect covers on the page is refused even though its range check
    // passed.
    if (page->IsParamCovered(p->paramNo)) {
        Fail(kErrorForbidden,
            "the effect \"" + CurrentEffect().toStdString() + "\" does not let \"" + p->name
                + "\" change (the page shows it covered)");
        return;
    }
    // The page's own path: its control shows the value, the workspace takes
    // it as from that control (the send throttle, the equaliser graph).
    if (p->controlId >= 0)
        page->Binder().UpdateBoundControl(p->controlId, *v);
    // controlId is -1 here when the page binds no control to the parameter; the workspace still
    // receives the value.
    workspace->OnUiParamChanged(p->controlId, p->paramNo, *v);
    // Emits ParameterChanged for the new value at once, along with any other change since the last
    // tick.
    Watch();
}

void CBusService::SetOneTouch(bool on)
{
    CEffectUIHandler* page = EffectPage();
    CMainDlg* main = m_app.GetMainDlg();
    SWindow* toggle = main ? main->FindChildByID(kOneTouchSoundtrackId) : nullptr;
    if (!page || !toggle) {
        Fail(kErrorFailed, "the one-touch soundtrack switch is not on the page");
        return;
    }
    if (!RequireCard())
        return;
    // A hidden switch means the current effect lacks the feature, and the call is refused rather
    // than toggling it.
    if (!toggle->IsVisibleSelf()) {
        Fail(kErrorForbidden, "the effect \"" + CurrentEffect().toStdString() + "\" has no one-touch soundtrack");
        return;
    }
    // Asking for the state it already has is no error and sends nothing.
    if (toggle->IsChecked() == on)
        return;
    // As a click on the switch: the page reports the toggle.
    toggle->SetCheck(on);
    page->Binder().ReportToggle(kOneTouchSoundtrackId, toggle);
    Watch();
}

void CBusService::ShowWindow()
{
    // Works only once the hidden main window exists; before that the call fails.
    if (CMainHideWnd* hidden = m_app.GetHideWnd())
        hidden->ShowMainWindow();
    else
        Fail(kErrorFailed, "the program has no window yet");
}

QList<SBusPad> CBusService::ListPads()
{
    QList<SBusPad> pads;
    // Read from the pad store on each call, so listing needs no open sound page.
    for (const SSoundPad& pad : ListSoundPads(m_app.GetSoundPadStore()))
        pads.append({ pad.favorite, Q(pad.group), Q(pad.name) });
    return pads;
}

void CBusService::PlayPad(const QString& name)
{
    CEventHandlerSound* page = SoundPage();
    if (!page) {
        Fail(kErrorFailed, "the sound pad page is not open");
        return;
    }
    const std::string wanted = name.toStdString();
    const std::optional<SSoundPad> pad = FindSoundPad(ListSoundPads(m_app.GetSoundPadStore()), wanted);
    if (!pad) {
        // Only shapes the message: an all-digit text such as "2" is reported as a missing favorite
        // number, anything else, "" included, as a missing name.
        const bool number = !wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos;
        Fail(kErrorUnknownName,
            (number ? "there is no favorite pad number " + wanted : "no pad is named \"" + wanted + "\"")
                + " (px40ctl app pads lists them)");
        return;
    }
    if (!RequireCard())
        return;
    // Failure comes back as text, and an empty string means the pad started.
    const std::string failure = page->PlayPadQuietly(pad->id);
    if (!failure.empty()) {
        Fail(kErrorFailed, "the pad \"" + pad->name + "\" did not play (" + failure + ")");
        return;
    }
    Watch();
}

void CBusService::StopPad()
{
    CEventHandlerSound* page = SoundPage();
    if (!page) {
        Fail(kErrorFailed, "the sound pad page is not open");
        return;
    }
    // Nothing playing is no fault: a stop key may be pressed twice.
    if (!page->PlayingName().empty())
        page->StopPlaying();
    // Watch still runs, so a stop that ended playback emits PadStopped before the reply.
    Watch();
}

void CBusService::StartRecording()
{
    CEventHandlerRecord* page = RecordPage();
    if (!page) {
        Fail(kErrorFailed, "the record page is not open");
        return;
    }
    // A running recording is refused as busy before the card is checked.
    if (page->GetState() == CEventHandlerRecord::State::Recording) {
        Fail(kErrorBusy, "a recording is already running (px40ctl app record stop ends it)");
        return;
    }
    if (!RequireCard())
        return;
    // The window asks before a recovered recording is replaced; a script
    // cannot answer, and the recording stays.
    if (page->HoldsRecoveredRecording()) {
        Fail(kErrorForbidden,
            "the last recording did not end normally and was kept; save it or start the next recording in the "
            "window, which asks before replacing it");
        return;
    }
    const std::string failure = page->StartRecordingQuietly();
    // Success is judged by the page's state afterwards; the returned text only explains a failure.
    if (page->GetState() != CEventHandlerRecord::State::Recording) {
        Fail(kErrorFailed, "the recording did not start" + (failure.empty() ? std::string() : " (" + failure + ")"));
        return;
    }
    Watch();
}

void CBusService::StopRecording()
{
    CEventHandlerRecord* page = RecordPage();
    // Unlike StopPad, stopping when nothing records or no record page is open is answered with an
    // error.
    if (!page || page->GetState() != CEventHandlerRecord::State::Recording) {
        Fail(kErrorNotRunning, "no recording is running");
        return;
    }
    page->StopRecording();
    Watch();
}

// --- helpers ---

CEffectUIHandler* CBusService::EffectPage() const
{
    // The effect page is reached through its event handler on the main dialog; null if either is
    // missing.
    CEventHandlerEffect* effect = FindPage<CEventHandlerEffect>(m_app.GetMainDlg());
    return effect ? effect->Page() : nullptr;
}

CEventHandlerSound* CBusService::SoundPage() const
{
    return FindPage<CEventHandlerSound>(m_app.GetMainDlg());
}

CEventHandlerRecord* CBusService::RecordPage() const
{
    return FindPage<CEventHandlerRecord>(m_app.GetMainDlg());
}

bool CBusService::Fail(const char* error, const std::string& message)
{
    // Outside a D-Bus call nothing is sent; callers get false either way, and each caller returns
    // right after a failure, so an error is the only reply.
    if (calledFromDBus())
        sendErrorReply(QString::fromLatin1(error), Q(message));
    return false;
}

bool CBusService::RequireCard()
{
    if (Connected())
        return true;
    return Fail(kErrorNoCard, "no " + m_app.GetDeviceDesc().name + " is connected");
}

void CBusService::PropertyChanged(const char* name, const QVariant& value)
{
    // Sent by hand as the standard PropertiesChanged signal, with one changed property and no
    // invalidated ones, because the properties declare no notify signal.
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kInterface) << QVariantMap { { QString::fromLatin1(name), value } } << QStringList();
    m_bus.send(signal);
}

void CBusService::Watch()
{
    // Only the first Watch is silent, storing the current state without signalling, whichever
    // caller runs it.
    const bool first = !m_primed;
    m_primed = true;
    const bool connected = Connected();
    if (connected != m_seenConnected) {
        m_seenConnected = connected;
        if (!first) {
            emit DeviceChanged(connected);
            PropertyChanged("Connected", connected);
        }
    }
    const std::string effect = CurrentEffect().toStdString();
    if (effect != m_seenEffect) {
        m_seenEffect = effect;
        if (!first) {
            emit EffectChanged(Q(effect));
            PropertyChanged("CurrentEffect", Q(effect));
        }
    }
    const bool oneTouch = OneTouch();
    if (oneTouch != m_seenOneTouch) {
        m_seenOneTouch = oneTouch;
        if (!first)
            PropertyChanged("OneTouch", oneTouch);
    }
    WatchPages(first);
    const CVYAudioProtocol* workspace = m_app.GetWorkSpace();
    CEffectUIHandler* page = EffectPage();
    // Without a workspace the parameters are not compared, and m_seenValues keeps its old entries.
    if (!workspace)
        return;
    // Values are compared raw per parameter number; a parameter seen for the first time is stored
    // without a signal, and only later changes emit ParameterChanged in shown units.
    for (const SBusParam& p : BusParams(*workspace, page ? &page->Binder() : nullptr)) {
        const int32_t v = workspace->GetValue(p.paramNo);
        const auto seen = m_seenValues.find(p.paramNo);
        if (seen != m_seenValues.end() && seen->second == v)
            continue;
        const bool known = seen != m_seenValues.end();
        m_seenValues[p.paramNo] = v;
        if (known)
            emit ParameterChanged(Q(p.name), p.Shown(v));
    }
}

} // namespace vy

namespace vy {

// Called by Watch with its first flag, so the pages' state is also stored silently on the first
// run.
void CBusService::WatchPages(bool first)
{
    const QString recording = RecordingState();
    if (recording != m_seenRecording) {
        m_seenRecording = recording;
        if (!first) {
            emit RecordingStateChanged(recording);
            PropertyChanged("RecordingState", recording);
        }
    }
    // A pad started again while it plays is a stop and a start.
    const QString pad = PlayingPad();
    const CEventHandlerSound* sound = SoundPage();
    // With no sound page the count reads 0, the same as a page that has started nothing.
    const uint64_t plays = sound ? sound->PlaysStarted() : 0;
    if (pad == m_seenPad && plays == m_seenPlays)
        return;
    const QString was = m_seenPad;
    m_seenPad = pad;
    m_seenPlays = plays;
    if (first)
        return;
    // Stop comes before start, so restarting pad A emits PadStopped(A) then PadStarted(A);
    // PlayingPad is sent only when the name differs.
    if (!was.isEmpty())
        emit PadStopped(was);
    if (!pad.isEmpty())
        emit PadStarted(pad);
    if (pad != was)
        PropertyChanged("PlayingPad", pad);
}

} // namespace vy
