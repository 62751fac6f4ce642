// synth.h - the small synthesiser that renders the song's MIDI notes into
// stereo sound: band-limited saw and pulse oscillators, state-variable
// filters, ADSR envelopes, synthesised drums (pitch-swept sine kick, noise
// snare and hats), a ping-pong delay and a plate-like reverb. Deterministic:
// every noise source is seeded from its note.
#pragma once

#include "midi_file.h"

#include <vector>

namespace NShowGen {

constexpr int kSampleRate = 44100;

struct CStereo {
    int rate = kSampleRate;
    std::vector<float> left, right;
    size_t Frames() const { return left.size(); }
};

// Which part of the mix a note feeds and how strongly: dry level per side,
// and sends to the delay and the reverb. "ducked" parts dip under the kick.
struct CBusTargets {
    float panLeft = 0.7071f, panRight = 0.7071f;
    float delaySend = 0, reverbSend = 0;
    bool ducked = false;
};

// Renders one note into mono (right empty) or stereo sample buffers that
// start at the note's start; returns the mix targets. Channels follow
// EChannel (song.h); other channels sound like the arpeggio.
CBusTargets RenderVoice(const CMidiNote& note, int rate, std::vector<float>& left, std::vector<float>& right);

// Send effects, run in place over whole buses.
void PingPongDelay(const std::vector<float>& send, std::vector<float>& left, std::vector<float>& right, int rate,
                   double seconds, float feedback);
void Reverb(const std::vector<float>& send, std::vector<float>& left, std::vector<float>& right, int rate);

// The whole song: every note voiced, mixed with pans, sends and kick ducking,
// followed by `tail` seconds for the last release and echoes, and scaled so
// the loudest sample is `peak` (no clipping).
CStereo RenderSong(const std::vector<CMidiNote>& notes, double length, double tail, float peak);

} // namespace NShowGen
