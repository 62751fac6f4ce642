// synth.cpp - mixes every voiced note into the stereo song: dry buses with
// constant-power pans, kick side-chain ducking, delay and reverb sends, and
// a final scale to the target peak.
#include "song.h"
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace NShowGen {

namespace {

// Gain of the ducked bus: dips by half at every kick and recovers within
// about a beat, the pumping of dance mixes.
std::vector<float> DuckEnvelope(const std::vector<CMidiNote>& notes, size_t frames, int rate) {
    std::vector<float> gain(frames, 1.0f);
    for (const CMidiNote& n : notes) {
        if (n.channel != kDrumChannel || n.key != kKick) continue;
        size_t start = size_t(std::lround(n.start * rate));
        for (size_t i = start; i < frames && i < start + size_t(rate / 2); ++i) {
            double t = double(i - start) / rate;
            float g = float(1.0 - 0.5 * std::exp(-t / 0.11));
            gain[i] = std::min(gain[i], g);
        }
    }
    return gain;
}

} // namespace

CStereo RenderSong(const std::vector<CMidiNote>& notes, double length, double tail, float peak) {
    const int rate = kSampleRate;
    CStereo out;
    size_t frames = size_t(std::ceil((length + tail) * rate));
    std::vector<float> dryL(frames, 0), dryR(frames, 0), duckL(frames, 0), duckR(frames, 0);
    std::vector<float> delaySend(frames, 0), reverbSend(frames, 0);
    std::vector<float> left, right;
    for (const CMidiNote& note : notes) {
        CBusTargets targets = RenderVoice(note, rate, left, right);
        size_t start = size_t(std::lround(note.start * rate));
        std::vector<float>& busL = targets.ducked ? duckL : dryL;
        std::vector<float>& busR = targets.ducked ? duckR : dryR;
        bool stereo = !right.empty();
        for (size_t i = 0; i < left.size() && start + i < frames; ++i) {
            float l = left[i], r = stereo ? right[i] : left[i];
            size_t k = start + i;
            // A stereo voice already carries its width: both sides at unit level.
            busL[k] += l * (stereo ? 1.0f : targets.panLeft * 1.4142f);
            busR[k] += r * (stereo ? 1.0f : targets.panRight * 1.4142f);
            float mono = 0.5f * (l + r);
            delaySend[k] += mono * targets.delaySend;
            reverbSend[k] += mono * targets.reverbSend;
        }
    }
    std::vector<float> duck = DuckEnvelope(notes, frames, rate);
    for (size_t i = 0; i < frames; ++i) {
        dryL[i] += duckL[i] * duck[i];
        dryR[i] += duckR[i] * duck[i];
    }
    // Three sixteenths: the echo falls between the beats.
    PingPongDelay(delaySend, dryL, dryR, rate, 3.0 * kSixteenth * kTempo / kDivision * 1e-6, 0.4f);
    Reverb(reverbSend, dryL, dryR, rate);

    float loudest = 0;
    for (size_t i = 0; i < frames; ++i) loudest = std::max({loudest, std::fabs(dryL[i]), std::fabs(dryR[i])});
    float scale = loudest > 0 ? peak / loudest : 1.0f;
    for (size_t i = 0; i < frames; ++i) {
        dryL[i] *= scale;
        dryR[i] *= scale;
    }
    out.rate = rate;
    out.left = std::move(dryL);
    out.right = std::move(dryR);
    return out;
}

} // namespace NShowGen
