/*
 * Wraps a threaded PulseAudio main loop and one context. Callers hold the loop lock while issuing
 * requests. Wait then sleeps on the loop's condition until a predicate holds, with each server
 * callback and a one-shot timer calling Signal to wake it, so each blocking request here is built
 * as start an operation, then Complete. Waiting is refused on the loop thread itself, which must
 * stay free to deliver the answers. Device queries copy server records into PulseDevice values,
 * then into AudioDeviceInfo for the engine.
 */
#include "audio/PulseConnection.h"

#include "base/Log.h"

#include <sys/time.h>

namespace vy {
namespace {

// Lives on Wait's stack and is handed to the timer callback. It stays valid because the timer is
// freed before Wait returns.
struct TimeoutFlag {
    CPulseConnection* connection;
    bool expired = false;
};

// Runs on the loop thread when the deadline passes. The Signal wakes Wait so it sees the flag.
void OnTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* flag = static_cast<TimeoutFlag*>(userdata);
    flag->expired = true;
    flag->connection->Signal();
}

std::string Property(pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? value : "";
}

// Works for sink and source info alike. A missing or empty description falls back to the device
// name.
template <class Info> PulseDevice DeviceFrom(const Info* info, bool monitor)
{
    PulseDevice device;
    device.name = info->name ? info->name : "";
    device.description = info->description && *info->description ? info->description : device.name;
    device.sampleFormat = info->sample_spec;
    device.monitor = monitor;
    device.bus = Property(info->proplist, PA_PROP_DEVICE_BUS);
    device.vendorId = Property(info->proplist, PA_PROP_DEVICE_VENDOR_ID);
    device.productId = Property(info->proplist, PA_PROP_DEVICE_PRODUCT_ID);
    return device;
}

AudioDeviceInfo EngineDevice(const PulseDevice& device)
{
    AudioDeviceInfo info;
    info.id = device.name;
    info.name = device.description;
    info.sampleRate = device.sampleFormat.rate;
    info.channels = device.sampleFormat.channels;
    info.monitor = device.monitor;
    return info;
}

// Per-request state for the list callbacks; done records that the end-of-list call arrived.
struct ListState {
    CPulseConnection* connection;
    std::vector<PulseDevice>* devices;
    bool done = false;
};

} // namespace

CPulseConnection::CPulseConnection() = default;

// Drops the context under the lock, then stops and frees the loop. Stopping waits for the loop
// thread, which is why this is refused on that thread.
CPulseConnection::~CPulseConnection()
{
    if (!m_loop)
        return;
    if (InLoopThread()) {
        // Cannot stop the loop from inside it; the owner broke the rule.
        VY_LOG("sound server connection destroyed on its own thread");
        return;
    }
    Lock();
    DropContext();
    Unlock();
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

// Does nothing if the loop already runs. On failure m_loop stays null, so Lock, Unlock and Signal
// become no-ops.
bool CPulseConnection::Start(std::string& error)
{
    if (m_loop)
        return true;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        error = "cannot create the sound server loop";
        return false;
    }
    pa_threaded_mainloop_set_name(m_loop, "audio engine");
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        error = "cannot start the sound server thread";
        return false;
    }
    return true;
}

bool CPulseConnection::InLoopThread() const
{
    return m_loop && pa_threaded_mainloop_in_thread(m_loop);
}

void CPulseConnection::Lock()
{
    if (m_loop)
        pa_threaded_mainloop_lock(m_loop);
}

void CPulseConnection::Unlock()
{
    if (m_loop)
        pa_threaded_mainloop_unlock(m_loop);
}

void CPulseConnection::Signal()
{
    if (m_loop)
        pa_threaded_mainloop_signal(m_loop, 0);
}

// Runs on the loop thread. m_wasReady makes the loss message appear once, and only for a
// connection that had been ready, not for a failed first attempt. Every state change signals,
// which is what Connect's Wait watches.
void CPulseConnection::OnContextState(pa_context* context, void* self)
{
    auto* connection = static_cast<CPulseConnection*>(self);
    pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        connection->m_wasReady = true;
    } else if (!PA_CONTEXT_IS_GOOD(state) && connection->m_wasReady) {
        connection->m_wasReady = false;
        // Its streams fail too and report it themselves.
        VY_LOG("sound server connection lost: %s", pa_strerror(pa_context_errno(context)));
    }
    connection->Signal();
}

void CPulseConnection::DropContext()
{
    if (!m_context)
        return;
    // The state callback is removed first, so disconnecting cannot call back into this object.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_wasReady = false;
}

bool CPulseConnection::IsConnected() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

// Reuses a ready context; otherwise it discards any old or failed one and makes a new one.
// NOAUTOSPAWN means no server is launched if none is running. The wait ends on ready or on any
// failed state, and both a timeout and a failure leave no context behind.
bool CPulseConnection::Connect(int timeoutMs, std::string& error)
{
    if (!m_loop && !Start(error))
        return false;
    if (IsConnected())
        return true;
    DropContext();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "PX40");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "vyaudio");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "PX40", properties);
    pa_proplist_free(properties);
    if (!m_context) {
        error = "cannot create a sound server connection";
        return false;
    }
    pa_context_set_state_callback(m_context, &CPulseConnection::OnContextState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = ErrorText("cannot connect to the sound server");
        DropContext();
        return false;
    }
    bool settled = Wait(
        [this] {
            pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        timeoutMs);
    if (!settled) {
        // Wait returns false at once on the loop thread, so that case gets its own message.
        error = InLoopThread()
            ? "cannot connect to the sound server from the engine's own thread"
            : "cannot connect to the sound server: no answer within " + std::to_string(timeoutMs) + " ms";
        DropContext();
        return false;
    }
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        error = ErrorText("cannot connect to the sound server");
        DropContext();
        return false;
    }
    return true;
}

// Checks the predicate before waiting and after each wake, since Signal also arrives for unrelated
// events. A negative timeout is treated as 0. The loop lock must be held. Without a loop, or on
// the loop thread, only the first check is made.
bool CPulseConnection::Wait(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    if (!m_loop || InLoopThread())
        return false;
    TimeoutFlag flag { this, false };
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(timeoutMs < 0 ? 0 : timeoutMs) * PA_USEC_PER_MSEC);
    pa_time_event* timer = api->time_new(api, &when, &OnTimeout, &flag);
    bool result = false;
    for (;;) {
        if (done()) {
            result = true;
            break;
        }
        if (flag.expired)
            break;
        pa_threaded_mainloop_wait(m_loop);
    }
    if (timer)
        api->time_free(timer);
    return result;
}

// Consumes the operation's reference in every case. A null operation, a request that could not be
// sent, counts as failure. A timed-out operation is cancelled so its callback can no longer touch
// the caller's stack state.
bool CPulseConnection::Complete(pa_operation* operation, int timeoutMs)
{
    if (!operation)
        return false;
    bool done = Wait([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeoutMs);
    if (!done)
        pa_operation_cancel(operation);
    bool ok = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return ok;
}

// Never reports success: with no context it reports a refused connection, and an errno of PA_OK
// becomes unknown.
std::string CPulseConnection::ErrorText(const std::string& what) const
{
    int code = m_context ? pa_context_errno(m_context) : PA_ERR_CONNECTIONREFUSED;
    if (code == PA_OK)
        code = PA_ERR_UNKNOWN;
    return what + ": " + pa_strerror(code);
}

// The list callback runs once per device and once more with eol set, which is what done records.
// On any failure the list is left empty.
bool CPulseConnection::ListDevices(bool outputs, std::vector<PulseDevice>& devices, int timeoutMs, std::string& error)
{
    devices.clear();
    if (!IsConnected()) {
        error = "not connected to the sound server";
        return false;
    }
    ListState state { this, &devices, false };
    pa_operation* operation = nullptr;
    if (outputs) {
        auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* list = static_cast<ListState*>(userdata);
            if (eol != 0 || !info) {
                list->done = true;
                list->connection->Signal();
                return;
            }
            list->devices->push_back(DeviceFrom(info, false));
        };
        operation = pa_context_get_sink_info_list(m_context, onSink, &state);
    } else {
        auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto* list = static_cast<ListState*>(userdata);
            if (eol != 0 || !info) {
                list->done = true;
                list->connection->Signal();
                return;
            }
            // A source that monitors a sink is flagged as a monitor.
            list->devices->push_back(DeviceFrom(info, info->monitor_of_sink != PA_INVALID_INDEX));
        };
        operation = pa_context_get_source_info_list(m_context, onSource, &state);
    }
    if (!Complete(operation, timeoutMs) || !state.done) {
        error = ErrorText(outputs ? "cannot list the output devices" : "cannot list the input devices");
        devices.clear();
        return false;
    }
    return true;
}

// Reads the server info once. A server with no default yields an empty name and still succeeds.
bool CPulseConnection::DefaultDeviceName(bool outputs, std::string& name, int timeoutMs, std::string& error)
{
    name.clear();
    if (!IsConnected()) {
        error = "not connected to the sound server";
        return false;
    }
    struct ServerState {
        CPulseConnection* connection;
        bool outputs;
        std::string name;
        bool done = false;
    } server { this, outputs, {}, false };
    auto onServer = [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* state = static_cast<ServerState*>(userdata);
        const char* found = !info ? nullptr : state->outputs ? info->default_sink_name : info->default_source_name;
        state->name = found ? found : "";
        state->done = true;
        state->connection->Signal();
    };
    if (!Complete(pa_context_get_server_info(m_context, onServer, &server), timeoutMs) || !server.done) {
        error = ErrorText("cannot read the sound server's information");
        return false;
    }
    name = server.name;
    return true;
}

bool CPulseConnection::ListOutputs(std::vector<AudioDeviceInfo>& devices, int timeoutMs, std::string& error)
{
    devices.clear();
    std::vector<PulseDevice> all;
    if (!ListDevices(true, all, timeoutMs, error))
        return false;
    for (const PulseDevice& device : all)
        devices.push_back(EngineDevice(device));
    return true;
}

bool CPulseConnection::ListInputs(std::vector<AudioDeviceInfo>& devices, int timeoutMs, std::string& error)
{
    devices.clear();
    std::vector<PulseDevice> all;
    if (!ListDevices(false, all, timeoutMs, error))
        return false;
    // A name match should find a card's real input before the monitor of
    // its output, whose description usually contains the card's name too.
    for (bool monitors : { false, true }) {
        for (const PulseDevice& device : all) {
            if (device.monitor == monitors)
                devices.push_back(EngineDevice(device));
        }
    }
    return true;
}

// Two round trips: the default sink's name from the server info, then that sink's volume by name.
// Fails when the server names no default or that sink is not found.
bool CPulseConnection::DefaultSinkVolume(std::string& sinkName, pa_cvolume& volume, int timeoutMs, std::string& error)
{
    std::string defaultSink;
    if (!DefaultDeviceName(true, defaultSink, timeoutMs, error))
        return false;
    if (defaultSink.empty()) {
        error = "the sound server has no default output";
        return false;
    }
    struct SinkState {
        CPulseConnection* connection;
        pa_cvolume volume {};
        bool found = false;
        bool done = false;
    } sink { this, {}, false, false };
    auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* state = static_cast<SinkState*>(userdata);
        if (eol != 0 || !info) {
            state->done = true;
            state->connection->Signal();
            return;
        }
        state->volume = info->volume;
        state->found = true;
    };
    pa_operation* operation = pa_context_get_sink_info_by_name(m_context, defaultSink.c_str(), onSink, &sink);
    if (!Complete(operation, timeoutMs) || !sink.found) {
        error = "cannot read the volume of the default output " + defaultSink;
        return false;
    }
    sinkName = defaultSink;
    volume = sink.volume;
    return true;
}

} // namespace vy
