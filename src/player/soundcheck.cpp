// soundcheck.cpp - decodes the soundtrack once for the check.
#include "player/soundcheck.h"

#include "sound/sounddecoder.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/problem.h>

#include <sys/stat.h>

bool CheckSoundtrack(const char* path) {
    struct stat info;
    // A path that stat cannot reach counts as no soundtrack: the check only logs it and passes.
    if (stat(path, &info) != 0) {
        NVorn::LogF("[CHECK] no soundtrack '%s': the show plays silent\n", path);
        return true;
    }
    NVorn::String error;
    CSoundDecoder* decoder = OpenSoundFile(path, &error);
    if (!decoder) {
        NVorn::ReportProblem(NVorn::ESeverity::Error, path, 0, 0, "the soundtrack cannot be played: %s", error.CStr());
        return false;
    }
    const int kFrames = 4096;
    // The block holds kFrames frames of two floats each. Read returns the frames decoded, with 0
    // ending the loop normally and a negative value marking a failure.
    float* block = static_cast<float*>(VORN_ALLOC(kFrames * 2 * sizeof(float)));
    int64_t decoded = 0;
    int got = 0;
    while ((got = decoder->Read(block, kFrames)) > 0) decoded += got;
    VORN_FREE(block);
    // Passes only when reading ended on 0 after at least one frame. The failure time is decoded
    // frames over the rate, taken as 0 when the rate is not positive.
    bool ok = got == 0 && decoded > 0;
    if (got < 0)
        NVorn::ReportProblem(NVorn::ESeverity::Error, path, 0, 0,
                             "the soundtrack is damaged: decoding failed after %.3f s", decoder->GetRate() > 0 ?
                             static_cast<double>(decoded) / decoder->GetRate() : 0.0);
    else if (decoded == 0)
        NVorn::ReportProblem(NVorn::ESeverity::Error, path, 0, 0, "the soundtrack holds no sound");
    VORN_DELETE(decoder);
    return ok;
}
