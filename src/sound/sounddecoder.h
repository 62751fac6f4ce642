// sounddecoder.h - incremental decoders for the sound module: WAV (RIFF PCM
// and float) and OGG Vorbis (vorbisfile), chosen by the file's signature.
//
// A decoder hands out stereo frames as interleaved floats in -1..1 at the
// file's own rate: mono is doubled, more than two channels keep the first two
// (front left and right). It reads its source a block at a time, so a long
// soundtrack is never held in memory. Not thread-safe: one owner at a time.
#pragma once

#include <vorn/func/stream.h>
#include <vorn/func/string.h>

#include <cstdint>

class CSoundDecoder {
public:
    virtual ~CSoundDecoder() {}

    // Frames per second of the source.
    int GetRate() const { return m_rate; }
    // Length in frames, -1 when the source does not say.
    int64_t GetLength() const { return m_length; }
    // "WAV" or "OGG Vorbis".
    virtual const char* GetFormatName() const = 0;

    // Decodes up to frames stereo frames into out (2 * frames floats).
    // Returns the frames delivered, 0 at the end, -1 on a decoding error.
    virtual int Read(float* out, int frames) = 0;
    // Moves to frame (clamped to 0..length). False when the source cannot go
    // there; the position is then undefined until the next good seek.
    virtual bool Seek(int64_t frame) = 0;

protected:
    int m_rate = 0;
    int64_t m_length = -1;
};

// Opens WAV or OGG Vorbis data on stream, which the decoder takes over (it is
// destroyed with the decoder, or at once on failure). Null when the data is
// neither or is damaged; error then receives the reason.
CSoundDecoder* OpenSoundDecoder(NVorn::CStream* stream, NVorn::String* error);

// Opens a file with OpenSoundDecoder; error receives the reason on failure
// (a missing file included).
CSoundDecoder* OpenSoundFile(const char* path, NVorn::String* error);

// The format-specific openers behind OpenSoundDecoder (same ownership rules).
CSoundDecoder* OpenWavDecoder(NVorn::CStream* stream, NVorn::String* error);
CSoundDecoder* OpenVorbisDecoder(NVorn::CStream* stream, NVorn::String* error);
