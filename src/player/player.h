// player.h - the player's run: device, extension check, show load, and the
// frame loop in one of three modes (play, capture, check).
// Depends on: options, the device, demo system, screen hooks, sound, clocks.
#pragma once

#include "player/options.h"

// Exit status: 0 after a normal run, a complete capture or a clean check;
// 1 when the show cannot start (no script here, a capture folder that cannot
// be written) or a capture was stopped early; 2 when a check found problems;
// -1 when the device cannot open or GLSL is missing.
int RunPlayer(const CPlayerOptions& options);
