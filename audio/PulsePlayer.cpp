/*
 * Plays an IPcmSource through one PulseAudio playback stream, filling it each time the server asks
 * for data. Start builds an S16LE stream at the source's rate and channel count, connects it and
 * waits on the connection until it is ready or fails. OnWrite then pulls frames through Write;
 * when the source runs short, Write asks the server to drain, and the drain's completion calls
 * Finish. The position is the stream's clock, capped by the frames written, plus m_startFrame.
 * Each callback compares its stream with m_stream, so late calls from a closed stream do nothing.
 */
#include "audio/PulsePlayer.h"

#include "base/Log.h"

#include <algorithm>

namespace vy {

CPulsePlayer::CPulsePlayer(CPulseConnection& connection)
    : m_connection(connection)
{
}

CPulsePlayer::~CPulsePlayer()
{
    // Only releases the stream; Finish is not called, so the end handler does not run.
    CloseStream();
}

void CPulsePlayer::SetSource(std::unique_ptr<IPcmSource> source)
{
    // Stop closes any stream still reading the old source and resets m_startFrame to 0, so the new
    // source plays from its beginning.
    Stop();
    m_ended = false;
    m_source = std::move(source);
}

uint64_t CPulsePlayer::MsOf(uint64_t frame) const
{
    const uint32_t rate = m_source ? m_source->SampleRate() : 0;
    // No source or a zero rate gives 0 instead of a division by zero; e.g. frame 66150 at 44100 Hz
    // gives 1500 ms.
    return rate ? frame * 1000 / rate : 0;
}

pa_cvolume CPulsePlayer::Volume() const
{
    auto toVolume = [](int percent) {
        // Maps 0..100 percent linearly onto 0..PA_VOLUME_NORM, widened to 64 bits before
        // multiplying; 50 gives half of PA_VOLUME_NORM.
        return static_cast<pa_volume_t>(uint64_t(std::clamp(percent, 0, 100)) * PA_VOLUME_NORM / 100);
    };
    pa_cvolume volume;
    // Without a source, stereo is assumed.
    const uint32_t channels = m_source ? m_source->Channels() : 2;
    if (channels == 2) {
        pa_cvolume_init(&volume);
        volume.channels = 2;
        volume.values[0] = toVolume(m_volumeLeft);
        volume.values[1] = toVolume(m_volumeRight);
    } else {
        // Any other channel count gets one level on every channel: the mean of left and right,
        // e.g. 80 and 40 give 60.
        pa_cvolume_set(&volume, channels, toVolume((m_volumeLeft + m_volumeRight) / 2));
    }
    return volume;
}

void CPulsePlayer::CloseStream()
{
    if (m_drain) {
        // Cancelled so the drain's callback does not run for a stream that is going away.
        pa_operation_cancel(m_drain);
        pa_operation_unref(m_drain);
        m_drain = nullptr;
    }
    if (m_stream) {
        // The callbacks are detached first, so the state change caused by disconnecting cannot
        // reach OnState and Finish.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
}

bool CPulsePlayer::Start(const std::string& sinkId, uint32_t latencyMs, int timeoutMs, std::string& error)
{
    // An already running playback is left as it is; sinkId is then ignored.
    if (m_running)
        return true;
    if (!m_source) {
        error = "no sound is open";
        return false;
    }
    if (!m_connection.IsConnected()) {
        error = "not connected to the sound server";
        return false;
    }
    // A playback that ended, at its end or by a failure, starts again from frame 0.
    if (m_ended) {
        m_ended = false;
        m_startFrame = 0;
    }
    // Both the source and the per-stream counters restart at m_startFrame.
    m_source->Seek(m_startFrame);
    m_writtenFrames = 0;
    m_sourceDone = false;
    m_failure.clear();
    m_meter.Reset();

    pa_sample_spec sampleFormat;
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = m_source->SampleRate();
    sampleFormat.channels = static_cast<uint8_t>(m_source->Channels());
    if (!pa_sample_spec_valid(&sampleFormat)) {
        error = "the sound's format cannot be played (" + std::to_string(sampleFormat.rate) + " Hz, "
            + std::to_string(sampleFormat.channels) + " channels)";
        return false;
    }
    m_stream = pa_stream_new(m_connection.Context(), "Playback", &sampleFormat, nullptr);
    if (!m_stream) {
        error = m_connection.ErrorText("cannot create a playback stream");
        return false;
    }
    pa_stream_set_state_callback(m_stream, &CPulsePlayer::OnState, this);
    pa_stream_set_write_callback(m_stream, &CPulsePlayer::OnWrite, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    // Only the target length is set, from latencyMs; the -1 fields leave their choice to the
    // server. E.g. 100 ms at 44100 Hz stereo is 4410 frames of 4 bytes, 17640 bytes.
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(pa_usec_t(latencyMs) * PA_USEC_PER_MSEC, &sampleFormat));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    // Passing the volume at connect time makes the stream begin at the level already set.
    pa_cvolume volume = Volume();
    // Running before the stream is ready: the first write requests may come
    // while waiting.
    m_running = true;
    m_sinkOfStream = sinkId;
    if (pa_stream_connect_playback(m_stream, sinkId.empty() ? nullptr : sinkId.c_str(), &attr, flags, &volume, nullptr)
        < 0) {
        error = m_connection.ErrorText("cannot start playback");
        m_running = false;
        CloseStream();
        return false;
    }
    // Kept locally because callbacks run while Wait lets go of the lock, and Finish may close and
    // null m_stream in that time.
    pa_stream* stream = m_stream;
    // Makes Finish skip the end handler for a failure here; Start reports it through error
    // instead.
    m_starting = true;
    bool settled = m_connection.Wait(
        [this, stream] {
            if (m_stream != stream)
                return true; // ended (or failed) while starting
            pa_stream_state_t state = pa_stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        timeoutMs);
    m_starting = false;
    if (m_stream == stream && settled && pa_stream_get_state(stream) == PA_STREAM_READY)
        return true;
    // Finish ran with no failure during the wait: the whole sound was written and drained, so this
    // counts as success and m_ended stays true.
    if (m_stream != stream && m_ended && m_failure.empty())
        return true; // so short that it already played
    // Wait gave up: either the time ran out or it was called on the loop thread, where it cannot
    // wait.
    if (!settled)
        error = m_connection.InLoopThread() ? "cannot start playback from the engine's own thread"
                                            : "cannot start playback: no answer from the sound server";
    else
        error = m_failure.empty() ? m_connection.ErrorText("cannot start playback") : m_failure;
    m_running = false;
    // m_ended is cleared so a failed start does not look like an ended playback; CloseStream does
    // nothing if Finish already closed the stream.
    m_ended = false;
    CloseStream();
    return false;
}

void CPulsePlayer::Stop()
{
    CloseStream();
    m_running = false;
    m_ended = false;
    m_startFrame = 0;
    m_meter.Reset();
}

bool CPulsePlayer::Seek(uint64_t frame, uint32_t latencyMs, int timeoutMs, std::string& error)
{
    if (!m_source) {
        error = "no sound is open";
        return false;
    }
    // Clamped to the sound's length, so a seek past the end lands on the last position.
    frame = std::min(frame, m_source->TotalFrames());
    const bool wasRunning = m_running;
    CloseStream();
    m_running = false;
    m_ended = false;
    m_startFrame = frame;
    // A stopped player only records where the next Start will begin.
    if (!wasRunning)
        return true;
    const std::string sinkId = m_sinkOfStream;
    // Restarts on the sink the closed stream used; since m_ended is now false, Start continues
    // from the new m_startFrame.
    return Start(sinkId, latencyMs, timeoutMs, error);
}

uint64_t CPulsePlayer::PositionFrames() const
{
    // Once ended, the position stays fixed at where the playback stopped.
    if (m_ended)
        return m_endFrame;
    if (!m_running || !m_stream || !m_source)
        return m_startFrame;
    pa_usec_t played = 0;
    if (pa_stream_get_time(m_stream, &played) < 0)
        played = 0;
    // The stream's time is turned into frames, e.g. 1500000 µs at 48000 Hz gives 72000; the cap at
    // m_writtenFrames keeps the position from passing what was handed over.
    uint64_t frames = played * m_source->SampleRate() / PA_USEC_PER_SEC;
    return m_startFrame + std::min(frames, m_writtenFrames);
}

void CPulsePlayer::SetVolume(int left, int right)
{
    m_volumeLeft = std::clamp(left, 0, 100);
    m_volumeRight = std::clamp(right, 0, 100);
    // Only a ready stream has a sink-input index to address; otherwise the new values take effect
    // through Volume() at the next Start. The operation's result is not awaited.
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
        pa_cvolume volume = Volume();
        pa_operation* operation = pa_context_set_sink_input_volume(
            m_connection.Context(), pa_stream_get_index(m_stream), &volume, nullptr, nullptr);
        if (operation)
            pa_operation_unref(operation);
    }
}

void CPulsePlayer::GetLevels(int& left, int& right)
{
    left = right = 0;
    if (!m_running || !m_levelsEnabled)
        return;
    const uint64_t nowMs = MsOf(PositionFrames());
    // Keeps one second of meter data behind the play position; at 3500 ms, what is stamped before
    // 2500 ms is dropped.
    m_meter.DropBefore(nowMs > 1000 ? nowMs - 1000 : 0);
    pa_cvolume volume = Volume();
    // The meter sees samples before the stream's volume, so the linear gains of that volume are
    // applied here; a mono stream uses channel 0 for both sides.
    const double gainLeft = pa_sw_volume_to_linear(volume.values[0]);
    const double gainRight = pa_sw_volume_to_linear(volume.values[volume.channels > 1 ? 1 : 0]);
    m_meter.Get(nowMs, left, right, gainLeft, gainRight);
}

void CPulsePlayer::OnState(pa_stream* stream, void* self)
{
    auto* player = static_cast<CPulsePlayer*>(self);
    // Every state change wakes the waiter in Start, including changes of a stale stream.
    player->m_connection.Signal();
    // Only a failure of the current stream matters; creating and ready states pass through.
    if (stream != player->m_stream || PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        return;
    player->m_failure = player->m_connection.ErrorText("playback stopped");
    VY_LOG("%s", player->m_failure.c_str());
    player->Finish(false);
}

void CPulsePlayer::OnWrite(pa_stream* stream, size_t bytes, void* self)
{
    auto* player = static_cast<CPulsePlayer*>(self);
    // Write requests from a stream already replaced or closed are ignored.
    if (stream == player->m_stream)
        player->Write(bytes);
}

void CPulsePlayer::Write(size_t bytes)
{
    // Once the drain has been requested, further write requests add nothing.
    if (m_sourceDone || !m_source)
        return;
    const uint32_t channels = m_source->Channels();
    const size_t frameBytes = channels * sizeof(int16_t);
    // The byte request is cut to whole frames, e.g. 4096 bytes of stereo are 1024 frames; a
    // request smaller than one frame reads nothing and does not trigger a drain.
    const size_t wanted = bytes / frameBytes;
    m_buffer.resize(std::max<size_t>(wanted, 1) * channels);
    const size_t got = wanted ? m_source->Read(m_buffer.data(), wanted) : 0;
    if (got > 0) {
        if (m_levelsEnabled)
            m_meter.Add(m_buffer.data(), got, channels, m_source->SampleRate(), MsOf(m_startFrame + m_writtenFrames));
        if (pa_stream_write(m_stream, m_buffer.data(), got * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            m_failure = m_connection.ErrorText("cannot write to the playback stream");
            Finish(false);
            return;
        }
        m_writtenFrames += got;
    }
    // A short read means the source is exhausted; e.g. 300 frames when 1024 were asked for writes
    // those 300, then drains.
    if (got < wanted) {
        // The source is exhausted: play out what the server holds.
        m_sourceDone = true;
        m_drain = pa_stream_drain(m_stream, &CPulsePlayer::OnDrained, this);
        if (!m_drain) {
            m_failure = m_connection.ErrorText("cannot finish the playback");
            Finish(false);
        }
    }
}

void CPulsePlayer::OnDrained(pa_stream* stream, int success, void* self)
{
    auto* player = static_cast<CPulsePlayer*>(self);
    if (stream != player->m_stream)
        return;
    // The operation has finished: the reference is dropped here so CloseStream in Finish does not
    // cancel it.
    if (player->m_drain) {
        pa_operation_unref(player->m_drain);
        player->m_drain = nullptr;
    }
    if (!success)
        player->m_failure = player->m_connection.ErrorText("playback stopped before its end");
    player->Finish(success != 0);
}

void CPulsePlayer::Finish(bool reachedEnd)
{
    // Runs once per playback; a later call, such as a state change after a failed write, finds
    // m_running false and does nothing.
    if (!m_running)
        return;
    // At a true end every written frame has played; otherwise the estimate is taken while
    // m_running is still true and the stream still open, which PositionFrames needs.
    m_endFrame = reachedEnd ? m_startFrame + m_writtenFrames : PositionFrames();
    m_running = false;
    m_ended = true;
    m_meter.Reset();
    CloseStream();
    // A failure during Start is left to Start to report; reaching the end during Start still calls
    // the handler.
    if (m_endHandler && (reachedEnd || !m_starting))
        m_endHandler(reachedEnd);
    // Wakes the waiter in Start so its predicate sees that m_stream has changed.
    m_connection.Signal();
}

} // namespace vy
