// sounddecoder.cpp - picks the decoder by the data's signature ("RIFF" WAV,
// "OggS" Vorbis), not by the file name, so a misnamed file still plays.
// Depends on: the WAV and Vorbis decoders, Vorn file streams.
#include "sound/sounddecoder.h"

#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/func/filestream.h>

using namespace NVorn;

CSoundDecoder* OpenSoundDecoder(CStream* stream, String* error) {
    if (!stream || !stream->IsOpen()) {
        if (error) *error = "cannot open the file";
        VORN_DELETE(stream);
        return nullptr;
    }
    char magic[4] = {0, 0, 0, 0};
    int got = stream->Read(magic, 4);
    stream->Seek(0, 0);
    if (got == 4 && MemCompare(magic, "RIFF", 4) == 0) return OpenWavDecoder(stream, error);
    if (got == 4 && MemCompare(magic, "OggS", 4) == 0) return OpenVorbisDecoder(stream, error);
    if (error) *error = got < 4 ? "file too short" : "neither WAV nor OGG Vorbis data";
    VORN_DELETE(stream);
    return nullptr;
}

CSoundDecoder* OpenSoundFile(const char* path, String* error) {
    CFileReader* file = VORN_NEW(CFileReader);
    if (!path || !file->Open(path)) {
        if (error) *error = "cannot open the file";
        VORN_DELETE(file);
        return nullptr;
    }
    return OpenSoundDecoder(file, error);
}
