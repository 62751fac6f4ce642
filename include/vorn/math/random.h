// random.h - the one random generator of the program.
//
// A multiplicative congruential generator (multiplier 1389796, modulus
// 2^31 - 1) kept in doubles, with a fixed initial state and never reseeded:
// every random pattern of the show follows from the order of the calls, so a
// show looks the same on every run and every machine.
#pragma once

// Next value in [0, 1).
float RandomFloat();
// Restores the initial state (tests and tools that replay a show from start).
void ResetRandom();
