// newshow.h - `tidewater -new DIR`: a minimal show to start from. It writes
// DIR/data/script.txt (a commented script with a palette, a clear, a
// picture fading in and a glow), the picture it shows
// (DIR/data/textures/sun.tga) and a ten-second soundtrack
// (DIR/data/music/pad.wav) so that the show plays, and ends, as written.
// Depends on: log; POSIX files.
#pragma once

// Writes the show; false (one log line saying why) when DIR exists and is
// not empty, or a file cannot be written. Nothing existing is overwritten.
bool WriteNewShow(const char* folder);

// The script WriteNewShow writes, for tests.
const char* GetNewShowScript();
