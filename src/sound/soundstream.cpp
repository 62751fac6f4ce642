// soundstream.cpp - decoding, resampling and position of one stream.
// Depends on: the decoders, the playback clock, Vorn tracked memory.
#include "sound/soundstream.h"

#include <vorn/base/memorymanager.h>

#include <cmath>

using namespace NVorn;

namespace {
// Source frames decoded per refill.
const int kBufferFrames = 1024;
} // namespace

CSoundStream::CSoundStream(const char* name, CSoundDecoder* decoder, int mixRate)
    : m_name(name), m_decoder(decoder) {
    if (!m_decoder) {
        m_atEnd = true;
        return;
    }
    // The step is source frames per output frame: a 22050 Hz file mixed at 44100 gives 0.5, so
    // each source frame spans two output frames.
    m_step = double(m_decoder->GetRate()) / double(mixRate);
    // An unknown length (0 or less) leaves m_lengthMs at 0, which the clock treats as no upper
    // limit.
    if (m_decoder->GetLength() > 0) m_lengthMs = double(m_decoder->GetLength()) * 1000.0 / m_decoder->GetRate();
    m_clock.SetLimit(m_lengthMs);
    m_buffer = VORN_ALLOC_ARRAY(float, 2 * kBufferFrames);
    // Prime the interpolator on the first two frames.
    m_atEnd = !Advance();
    if (!m_atEnd) {
        m_cur[0] = m_next[0];
        m_cur[1] = m_next[1];
        m_haveNext = Advance();
    }
}

CSoundStream::~CSoundStream() {
    VORN_FREE(m_buffer);
    VORN_DELETE(m_decoder);
}

double CSoundStream::GetDecodeMs() const {
    if (!m_decoder) return 0.0;
    // The position is the current source frame plus the interpolation fraction, converted from
    // source frames to milliseconds.
    return (double(m_curIndex) + m_frac) * 1000.0 / m_decoder->GetRate();
}

bool CSoundStream::Refill() {
    m_bufferPos = 0;
    m_bufferCount = 0;
    if (m_failed) return false;
    int got = m_decoder->Read(m_buffer, kBufferFrames);
    // A negative read marks the stream failed for good, so later refills return false without
    // touching the decoder.
    if (got < 0) {
        m_failed = true;
        return false;
    }
    m_bufferCount = got;
    return got > 0;
}

bool CSoundStream::Advance() {
    // The decoder is read only once the buffer is used up; a failed or empty refill ends the
    // source.
    if (m_bufferPos >= m_bufferCount && !Refill()) return false;
    m_next[0] = m_buffer[2 * m_bufferPos];
    m_next[1] = m_buffer[2 * m_bufferPos + 1];
    ++m_bufferPos;
    return true;
}

int CSoundStream::Render(float* out, int frames) {
    int produced = 0;
    bool exact = m_step == 1.0;
    for (int i = 0; i < frames; ++i) {
        // Silence past the end or after a failure is written but not counted in the return value.
        if (m_atEnd || m_failed) {
            out[2 * i] = 0.0f;
            out[2 * i + 1] = 0.0f;
            continue;
        }
        if (exact || !m_haveNext) {
            out[2 * i] = m_cur[0];
            out[2 * i + 1] = m_cur[1];
        } else {
            float f = float(m_frac);
            out[2 * i] = m_cur[0] + (m_next[0] - m_cur[0]) * f;
            out[2 * i + 1] = m_cur[1] + (m_next[1] - m_cur[1]) * f;
        }
        ++produced;
        m_frac += m_step;
        // When downsampling the step exceeds 1, so one output frame can consume several source
        // frames: a step of 2 advances twice.
        while (m_frac >= 1.0) {
            m_frac -= 1.0;
            ++m_curIndex;
            if (!m_haveNext) {
                // Stepped past the last frame: the end, exactly at the length.
                m_atEnd = true;
                m_frac = 0.0;
                break;
            }
            m_cur[0] = m_next[0];
            m_cur[1] = m_next[1];
            m_haveNext = Advance();
        }
    }
    return produced;
}

void CSoundStream::Seek(double ms) {
    if (!m_decoder || m_failed) return;
    if (!(ms > 0.0)) ms = 0.0;
    // For example, 1500 ms at 44100 Hz gives frame 66150, clamped to the length when the decoder
    // knows it.
    int64_t frame = int64_t(std::floor(ms * m_decoder->GetRate() / 1000.0));
    int64_t length = m_decoder->GetLength();
    if (length >= 0 && frame > length) frame = length;
    // Buffered frames belong to the old position and are dropped before the decoder moves.
    m_bufferPos = m_bufferCount = 0;
    m_curIndex = frame;
    m_frac = 0.0;
    m_haveNext = false;
    if (!m_decoder->Seek(frame)) {
        m_failed = true;
        m_atEnd = true;
        return;
    }
    // The interpolator is primed again, the same way as in the constructor.
    m_atEnd = !Advance();
    if (!m_atEnd) {
        m_cur[0] = m_next[0];
        m_cur[1] = m_next[1];
        m_haveNext = Advance();
    }
}
