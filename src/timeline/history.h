// history.h - what an effect whose look depends on the past keeps to follow
// the demo system's fixed step: the generation it last saw (a new one means
// start over from the effect's initial state) and its own random stream,
// seeded from where the script wrote the effect, so that the state at show
// time t is the same however the show reached t.
//
// The protocol, in the effect's Update:
//     if (m_history.Restarted(*this)) { ...back to the state after Init... }
//     if (owner->IsHistoryStep()) { CRandomScope r(m_history.Stream(*this)); ...advance... }
//     ...what Render needs from the state at this time...
// Depends on: effect, demo system, random.
#pragma once

#include "timeline/demosystem.h"
#include "timeline/effect.h"

#include <vorn/func/string.h>

#include <cstdio>
#include <vorn/math/random.h>

class CEffectHistory {
public:
    // True once for each new generation (and at the first update): the
    // caller resets its state; the random stream is reseeded here.
    bool Restarted(const CEffect& effect) {
        unsigned generation = effect.owner ? effect.owner->GetHistoryGeneration() : 1;
        if (generation == m_generation) return false;
        m_generation = generation;
        random.Seed(SeedOf(effect));
        return true;
    }
    // Keyword, name, file and line of the effect: two effects of a script
    // draw different numbers, and the same effect the same ones on every run.
    static uint32_t SeedOf(const CEffect& effect) {
        uint32_t seed = RandomSeedFromText(effect.GetKeyword());
        seed = RandomSeedFromText(effect.name.CStr(), seed);
        seed = RandomSeedFromText(effect.sourceFile.CStr(), seed);
        char line[16]; // no allocation: called per frame
        snprintf(line, sizeof(line), ":%d", effect.sourceLine);
        return RandomSeedFromText(line, seed);
    }

    // The stream to draw from: the effect's own under the fixed step, null
    // (the shared stream; see CRandomScope) without it.
    CRandomStream* Stream(const CEffect& effect) {
        return effect.owner && effect.owner->HasFixedStep() ? &random : nullptr;
    }

    CRandomStream random;

private:
    unsigned m_generation = 0;
};
