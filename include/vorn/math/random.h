// random.h - the program's random generators.
//
// A multiplicative congruential generator (multiplier 1389796, modulus
// 2^31 - 1) kept in doubles. RandomFloat draws from the current stream: the
// program's one shared stream, with a fixed initial state and never
// reseeded, unless a CRandomScope made another stream current. Effects whose
// look depends on the past draw from a stream of their own, seeded from
// where the script wrote them, so that replaying an effect from its start
// draws the same numbers whatever else the show did before.
#pragma once

#include <cstdint>

// One generator's state.
class CRandomStream {
public:
    CRandomStream();
    explicit CRandomStream(uint32_t seed) { Seed(seed); }
    // Any seed gives a valid state (0 and the modulus are mapped away).
    void Seed(uint32_t seed);
    // Next value in [0, 1).
    float Next();

private:
    double m_state;
};

// Makes a stream current for RandomFloat while it lives; scopes nest. A
// null stream leaves the current one.
class CRandomScope {
public:
    explicit CRandomScope(CRandomStream& stream);
    explicit CRandomScope(CRandomStream* stream);
    ~CRandomScope();
    CRandomScope(const CRandomScope&) = delete;
    CRandomScope& operator=(const CRandomScope&) = delete;

private:
    CRandomStream* m_previous;
};

// A seed from text (FNV-1a), for seeding a stream from a script's words.
uint32_t RandomSeedFromText(const char* text, uint32_t seed = 2166136261u);

// Next value in [0, 1) of the current stream.
float RandomFloat();
// Restores the shared stream's initial state (tests and tools that replay a
// show from start).
void ResetRandom();
