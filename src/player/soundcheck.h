// soundcheck.h - the check's pass over the soundtrack.
//
// A show loads its soundtrack only when it starts to play, so a check that
// only loads the show never learns that the music is damaged. This decodes
// the whole file once, without sound output, and reports what stops it.
// Depends on: the sound decoders, the problem channel.
#pragma once

// Decodes the soundtrack at path from start to end. A missing file is only
// noted (the show plays silent on the performance counter); a file that
// cannot be opened, is not WAV or OGG Vorbis, or fails to decode is reported
// as an error naming the file. True when there was nothing to report.
bool CheckSoundtrack(const char* path);
