// Fuzzes the sound decoders (WAV header walk and sample conversion, the
// vorbisfile glue): open from memory, decode to the end, seek into the middle
// and past the end, decode again. Any crash, overrun or leak fails.
#include "sound/sounddecoder.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/stream.h>

#include <cstddef>
#include <cstdint>

namespace {
// Enough output for a few seconds, so a long fake length cannot hang a run.
const int kMaxFrames = 1 << 18;

void DrainSome(CSoundDecoder* d, float* buffer) {
    for (int total = 0; total < kMaxFrames;) {
        int got = d->Read(buffer, 512);
        if (got <= 0) break;
        total += got;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static float buffer[2 * 512];
    NVorn::String error;
    CSoundDecoder* d = OpenSoundDecoder(VORN_NEW(NVorn::CMemoryReader, data, int(size)), &error);
    if (!d) return 0;
    DrainSome(d, buffer);
    int64_t length = d->GetLength();
    if (d->Seek(length > 0 ? length / 2 : 1)) DrainSome(d, buffer);
    d->Seek(length + 1000);
    d->Read(buffer, 512);
    d->Seek(0);
    d->Read(buffer, 512);
    VORN_DELETE(d);
    return 0;
}
