/*
 * Wraps a LAME encoder handle and an output FILE. Open sets LAME to constant bitrate at the input
 * sample rate and creates the file. Encode passes interleaved 16-bit frames through LAME and
 * appends whatever bytes come back. Close flushes LAME's last bytes, then seeks to the start to
 * overwrite the first frame with LAME's tag frame before closing. Open first closes any earlier
 * output, so one object can be reused, and the destructor closes too. Failures come back as false,
 * with the reason in `error`.
 */
#include "audio/Mp3Encoder.h"

#include "base/Log.h"

#include <lame/lame.h>

#include <cerrno>
#include <cstring>

namespace vy {

CMp3Encoder::~CMp3Encoder()
{
    // The destructor cannot report a failure; Close still logs it before returning.
    std::string ignored;
    Close(ignored);
}

bool CMp3Encoder::Open(
    const std::string& path, uint32_t sampleRate, uint32_t channels, uint32_t kbps, std::string& error)
{
    // Closing any earlier output first lets the same object be opened again for another file.
    Close(error);
    if (channels < 1 || channels > 2) {
        error = "MP3 output takes 1 or 2 channels";
        return false;
    }
    m_lame = lame_init();
    if (!m_lame) {
        error = "cannot start the MP3 encoder";
        return false;
    }
    lame_set_in_samplerate(m_lame, static_cast<int>(sampleRate));
    lame_set_out_samplerate(m_lame, static_cast<int>(sampleRate));
    lame_set_num_channels(m_lame, static_cast<int>(channels));
    // Channels are already limited to 1 or 2 here, so this is mono for one channel and joint
    // stereo for two.
    lame_set_mode(m_lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(m_lame, static_cast<int>(kbps));
    lame_set_VBR(m_lame, vbr_off);
    lame_set_quality(m_lame, 5);
    // This asks LAME for a placeholder tag frame at the start, which Close later fills with the
    // real length.
    lame_set_bWriteVbrTag(m_lame, 1);
    // With no ID3 tag written automatically, the placeholder tag frame sits at byte 0, which is
    // where Close seeks to rewrite it.
    lame_set_write_id3tag_automatic(m_lame, 0);
    if (lame_init_params(m_lame) < 0) {
        lame_close(m_lame);
        m_lame = nullptr;
        error = "the MP3 encoder refuses " + std::to_string(sampleRate) + " Hz at " + std::to_string(kbps) + " kbps";
        return false;
    }
    // "w+b" creates or truncates the file and opens it for update, so Close can write back over
    // its start.
    m_file = std::fopen(path.c_str(), "w+b");
    if (!m_file) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        lame_close(m_lame);
        m_lame = nullptr;
        return false;
    }
    m_path = path;
    m_channels = channels;
    // The EncodedFrames count restarts for each file.
    m_frames = 0;
    return true;
}

bool CMp3Encoder::WriteOut(const unsigned char* bytes, size_t length, std::string& error)
{
    // LAME may hold samples back and return no bytes, so a zero length is not treated as a write.
    if (length > 0 && std::fwrite(bytes, 1, length, m_file) != length) {
        error = "cannot write " + m_path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CMp3Encoder::Encode(const int16_t* samples, size_t frames, std::string& error)
{
    if (!m_lame || !m_file) {
        error = "no MP3 output is open";
        return false;
    }
    if (frames == 0)
        return true;
    // LAME's worst case: 1.25 x samples + 7200 bytes.
    m_out.resize(frames * 5 / 4 + 7200);
    // Two channels go in interleaved; for one channel the same buffer is given as both left and
    // right.
    int written = m_channels == 2 ? lame_encode_buffer_interleaved(m_lame, const_cast<short*>(samples),
                      static_cast<int>(frames), m_out.data(), static_cast<int>(m_out.size()))
                                  : lame_encode_buffer(m_lame, samples, samples, static_cast<int>(frames), m_out.data(),
                                      static_cast<int>(m_out.size()));
    if (written < 0) {
        error = "the MP3 encoder failed (" + std::to_string(written) + ")";
        return false;
    }
    // Frames are counted once LAME has taken them, before the write is checked.
    m_frames += frames;
    return WriteOut(m_out.data(), static_cast<size_t>(written), error);
}

bool CMp3Encoder::Close(std::string& error)
{
    if (!m_lame && !m_file)
        return true;
    bool ok = true;
    if (m_lame && m_file) {
        unsigned char tail[7200];
        int written = lame_encode_flush(m_lame, tail, sizeof tail);
        if (written < 0) {
            error = "the MP3 encoder failed to finish (" + std::to_string(written) + ")";
            ok = false;
        } else {
            ok = WriteOut(tail, static_cast<size_t>(written), error);
        }
        // The tag frame at the start now gets the real length.
        unsigned char tag[2880];
        // A returned size larger than the buffer means the frame was not copied, so it is written
        // only when it fits.
        size_t tagSize = lame_get_lametag_frame(m_lame, tag, sizeof tag);
        if (ok && tagSize > 0 && tagSize <= sizeof tag) {
            if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fwrite(tag, 1, tagSize, m_file) != tagSize) {
                error = "cannot write " + m_path + ": " + std::strerror(errno);
                ok = false;
            }
        }
    }
    // A failed fclose, which can come from flushing buffered data, is reported only when nothing
    // failed before, so the first error's text is kept.
    if (m_file && std::fclose(m_file) != 0 && ok) {
        error = "cannot write " + m_path + ": " + std::strerror(errno);
        ok = false;
    }
    // Both handles are cleared even after a failure, so a later Close returns at once and Open
    // starts fresh.
    m_file = nullptr;
    if (m_lame)
        lame_close(m_lame);
    m_lame = nullptr;
    if (!ok)
        VY_LOG("%s", error.c_str());
    return ok;
}

} // namespace vy
