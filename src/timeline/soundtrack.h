// soundtrack.h - the script's choice of music: a top-level line
// `soundtrack "music/song.ogg"` names a file under data/, like every other
// path in a script. Without the line the show keeps its fixed soundtrack.
// Depends on: container, problem channel, file streams.
#pragma once

#include "script/container.h"

#include <vorn/func/string.h>

// Reads the root's soundtrack line into path ("data/" + its argument; empty
// when the script names none). A named file that cannot be opened is an
// error at the line (the show then plays silently on the counter clock).
void ReadSoundtrack(CContainer& root, NVorn::String& path);
