// soundsample.cpp - loading a looping sample whole: the stream decoder and
// resampler run to the end once, at load time.
// Depends on: soundstream (decoding, resampling), Vorn tracked memory.
#include "sound/soundsample.h"

#include "sound/soundstream.h"

#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

using namespace NVorn;

namespace {
// Samples are short loops; longer files are refused rather than filling memory.
const int kMaxSeconds = 300;
const int kChunkFrames = 4096;
} // namespace

CSoundSample::~CSoundSample() { VORN_FREE(m_frames); }

// Decodes the file to the end through a CSoundStream at mixRate, so the frames come out stereo at
// the mix rate.
CSoundSample* CSoundSample::Load(const char* path, int mixRate, String* error) {
    CSoundDecoder* decoder = OpenSoundFile(path, error);
    if (!decoder) return nullptr;
    CSoundStream stream(path, decoder, mixRate);
    // At 44,100 Hz the cap is 300 * 44100 = 13,230,000 frames.
    int64_t maxFrames = int64_t(kMaxSeconds) * mixRate;
    int capacity = kChunkFrames;
    // A known length presizes the buffer with two frames of slack; an unknown one starts at 4096
    // frames and doubles.
    if (stream.GetLengthMs() > 0.0) {
        double expected = stream.GetLengthMs() * mixRate / 1000.0 + 2.0;
        if (expected > double(maxFrames)) {
            if (error) *error = String::Formatted("longer than %d s", kMaxSeconds);
            return nullptr;
        }
        capacity = int(expected);
    }
    float* frames = VORN_ALLOC_ARRAY(float, 2 * capacity);
    int count = 0;
    for (;;) {
        if (count == capacity) {
            // Refuses to grow once doubling would pass the cap plus one chunk.
            if (int64_t(capacity) * 2 > maxFrames + kChunkFrames) {
                VORN_FREE(frames);
                if (error) *error = String::Formatted("longer than %d s", kMaxSeconds);
                return nullptr;
            }
            // 4 * capacity floats hold twice as many stereo frames.
            float* grown = VORN_ALLOC_ARRAY(float, 4 * capacity);
            MemCopy(grown, frames, sizeof(float) * 2 * size_t(count));
            VORN_FREE(frames);
            frames = grown;
            capacity *= 2;
        }
        // A render shorter than asked for means the end or a failure, which ends the loop.
        int want = capacity - count < kChunkFrames ? capacity - count : kChunkFrames;
        int got = stream.Render(frames + 2 * count, want);
        count += got;
        if (got < want) break;
    }
    // A failure or an empty result frees the buffer; partial audio from a failed decode is not
    // kept.
    if (stream.HasFailed() || count == 0) {
        VORN_FREE(frames);
        if (error) *error = count == 0 && !stream.HasFailed() ? "no audio in the file" : "decoding failed";
        return nullptr;
    }
    CSoundSample* sample = VORN_NEW(CSoundSample);
    sample->m_frames = frames;
    sample->m_count = count;
    return sample;
}
