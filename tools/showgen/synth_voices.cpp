// synth_voices.cpp - the instruments: one function per sound, each writing a
// note's samples from its start into scratch buffers.
#include "random.h"
#include "song.h"
#include "synth.h"

#include <cmath>

namespace NShowGen {

namespace {

constexpr double kPi = 3.14159265358979323846;

double KeyHz(double key) { return 440.0 * std::pow(2.0, (key - 69.0) / 12.0); }

// Polynomial band-limited step: smooths the jump of a saw or pulse within
// one sample of it, which removes most of the aliasing of naive waveforms.
double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

class COscillator {
public:
    explicit COscillator(double phase = 0) : m_phase(phase) {}
    // Advances by frequency / rate; returns a saw in [-1, 1].
    double Saw(double dt) {
        double v = 2.0 * m_phase - 1.0 - PolyBlep(m_phase, dt);
        Advance(dt);
        return v;
    }
    // Pulse wave with the given duty cycle in (0, 1).
    double Pulse(double dt, double duty) {
        double v = m_phase < duty ? 1.0 : -1.0;
        v += PolyBlep(m_phase, dt);
        double shifted = m_phase - duty;
        if (shifted < 0) shifted += 1.0;
        v -= PolyBlep(shifted, dt);
        Advance(dt);
        return v;
    }
    double Sine(double dt) {
        double v = std::sin(2.0 * kPi * m_phase);
        Advance(dt);
        return v;
    }

private:
    void Advance(double dt) {
        m_phase += dt;
        if (m_phase >= 1.0) m_phase -= std::floor(m_phase);
    }
    double m_phase;
};

// Topology-preserving state-variable filter (trapezoidal integration): stable
// at any cutoff below Nyquist, so envelopes may sweep it freely.
class CFilter {
public:
    void Set(double hz, double resonance, int rate) {
        hz = std::min(hz, rate * 0.45);
        m_g = std::tan(kPi * hz / rate);
        m_k = 2.0 - 2.0 * std::min(resonance, 0.97);
        m_a1 = 1.0 / (1.0 + m_g * (m_g + m_k));
    }
    void Process(double x) {
        double v3 = x - m_ic2;
        double v1 = m_a1 * m_ic1 + m_g * m_a1 * v3;
        double v2 = m_ic2 + m_g * v1;
        m_ic1 = 2.0 * v1 - m_ic1;
        m_ic2 = 2.0 * v2 - m_ic2;
        m_low = v2;
        m_band = v1;
        m_high = x - m_k * v1 - v2;
    }
    double Low() const { return m_low; }
    double Band() const { return m_band; }
    double High() const { return m_high; }

private:
    double m_g = 0, m_k = 2, m_a1 = 1, m_ic1 = 0, m_ic2 = 0, m_low = 0, m_band = 0, m_high = 0;
};

// Attack-decay-sustain-release envelope of a note held `held` seconds:
// linear attack, exponential decay towards the sustain level, exponential
// release from wherever the note was let go. Stepped one sample at a time
// with constant per-sample factors, so no exponential is evaluated per sample.
struct CAdsr {
    double attack, decay, sustain, release;
    // Past this the release is below -60 dB.
    double Length(double held) const { return held + release * 6.9; }
};

class CEnvelope {
public:
    CEnvelope(const CAdsr& adsr, double held, int rate)
        : m_adsr(adsr), m_attackStep(1.0 / std::max(1.0, adsr.attack * rate)),
          m_decayFactor(std::exp(-1.0 / (adsr.decay * rate))), m_releaseFactor(std::exp(-1.0 / (adsr.release * rate))),
          m_heldFrames(size_t(std::llround(held * rate))) {}
    double Next() {
        if (m_frame++ >= m_heldFrames) {
            m_level *= m_releaseFactor;
        } else if (m_attacking) {
            m_level += m_attackStep;
            if (m_level >= 1.0) {
                m_level = 1.0;
                m_attacking = false;
            }
        } else {
            m_excess *= m_decayFactor;
            m_level = m_adsr.sustain + (1.0 - m_adsr.sustain) * m_excess;
        }
        return m_level;
    }

private:
    CAdsr m_adsr;
    double m_attackStep, m_decayFactor, m_releaseFactor;
    size_t m_heldFrames, m_frame = 0;
    bool m_attacking = true;
    double m_level = 0, m_excess = 1.0;
};

size_t Frames(double seconds, int rate) { return size_t(std::ceil(seconds * rate)); }

uint64_t NoteSeed(const CMidiNote& note) {
    return uint64_t(std::llround(note.start * 1000.0)) * 1315423911ull + uint64_t(note.key) * 2654435761ull +
           uint64_t(note.channel) + 1;
}

float Velocity(const CMidiNote& note) { return float(note.velocity) / 127.0f; }

CBusTargets Pan(float pan, float delay, float reverb, bool ducked) {
    CBusTargets t;
    double angle = (pan + 1.0) * kPi / 4.0; // constant-power law
    t.panLeft = float(std::cos(angle));
    t.panRight = float(std::sin(angle));
    t.delaySend = delay;
    t.reverbSend = reverb;
    t.ducked = ducked;
    return t;
}

CBusTargets Lead(const CMidiNote& note, int rate, std::vector<float>& out) {
    const CAdsr env{0.008, 0.25, 0.7, 0.18};
    double held = note.end - note.start;
    out.resize(Frames(env.Length(held), rate));
    CEnvelope level(env, held, rate);
    COscillator a(0.0), b(0.33), sub(0.66);
    CFilter filter;
    double hz = KeyHz(note.key), gain = 0.26 * Velocity(note), f = hz;
    for (size_t i = 0; i < out.size(); ++i) {
        // Vibrato (a fifth of a semitone at 5.5 Hz, fading in after 0.18 s)
        // and the filter sweep change slowly: updated every 16 samples.
        if (i % 16 == 0) {
            double t = double(i) / rate;
            double vibrato = std::min(1.0, std::max(0.0, (t - 0.18) / 0.2)) * 0.2 * std::sin(2 * kPi * 5.5 * t);
            f = hz * std::pow(2.0, vibrato / 12.0);
            filter.Set(900.0 + 4200.0 * std::exp(-t / 0.35), 0.25, rate);
        }
        double x = a.Saw(f * 1.0046 / rate) + b.Saw(f * 0.9954 / rate) + 0.4 * sub.Pulse(f * 0.5 / rate, 0.5);
        filter.Process(x * 0.4);
        out[i] = float(filter.Low() * level.Next() * gain);
    }
    return Pan(0.0f, 0.32f, 0.22f, false);
}

CBusTargets Bass(const CMidiNote& note, int rate, std::vector<float>& out) {
    const CAdsr env{0.003, 0.18, 0.55, 0.05};
    double held = note.end - note.start;
    out.resize(Frames(env.Length(held), rate));
    CEnvelope level(env, held, rate);
    COscillator saw, square(0.5);
    CFilter filter;
    double hz = KeyHz(note.key), gain = 0.3 * Velocity(note);
    for (size_t i = 0; i < out.size(); ++i) {
        if (i % 16 == 0) filter.Set(140.0 + 1700.0 * std::exp(-double(i) / rate / 0.09), 0.55, rate);
        filter.Process(0.6 * saw.Saw(hz / rate) + 0.4 * square.Pulse(hz / rate, 0.5));
        out[i] = float(std::tanh(1.6 * filter.Low()) * level.Next() * gain);
    }
    return Pan(0.0f, 0.0f, 0.03f, true);
}

// Three detuned saws per note, outer ones panned apart for width.
CBusTargets Pad(const CMidiNote& note, int rate, std::vector<float>& left, std::vector<float>& right) {
    const CAdsr env{0.35, 0.6, 0.75, 0.9};
    double held = note.end - note.start;
    size_t n = Frames(env.Length(held), rate);
    left.resize(n);
    right.resize(n);
    CEnvelope envelope(env, held, rate);
    CRandom random(NoteSeed(note));
    COscillator lo(random.Float()), mid(random.Float()), hi(random.Float());
    CFilter filterL, filterR;
    double hz = KeyHz(note.key), gain = 0.17 * Velocity(note);
    for (size_t i = 0; i < n; ++i) {
        if (i % 16 == 0) {
            double cutoff = 1400.0 + 500.0 * std::sin(2 * kPi * 0.23 * (note.start + double(i) / rate));
            filterL.Set(cutoff, 0.2, rate);
            filterR.Set(cutoff, 0.2, rate);
        }
        double a = lo.Saw(hz * 0.9942 / rate), m = mid.Saw(hz / rate), b = hi.Saw(hz * 1.0058 / rate);
        filterL.Process(a + 0.6 * m);
        filterR.Process(b + 0.6 * m);
        double level = envelope.Next() * gain;
        left[i] = float(filterL.Low() * level);
        right[i] = float(filterR.Low() * level);
    }
    return Pan(0.0f, 0.0f, 0.45f, true);
}

CBusTargets Arp(const CMidiNote& note, int rate, std::vector<float>& out) {
    const CAdsr env{0.002, 0.09, 0.0, 0.05};
    double held = note.end - note.start;
    out.resize(Frames(env.Length(held), rate));
    CEnvelope level(env, held, rate);
    COscillator osc;
    CFilter filter;
    double hz = KeyHz(note.key), gain = 0.2 * Velocity(note);
    for (size_t i = 0; i < out.size(); ++i) {
        if (i % 16 == 0) filter.Set(1800.0 + 3000.0 * std::exp(-double(i) / rate / 0.06), 0.35, rate);
        filter.Process(osc.Pulse(hz / rate, 0.25));
        out[i] = float(filter.Low() * level.Next() * gain);
    }
    return Pan(note.key % 2 ? 0.35f : -0.35f, 0.3f, 0.18f, true);
}

// Kick: a sine whose pitch falls from about 160 Hz to 48 Hz within a few
// tens of milliseconds, with a short noise click on top.
CBusTargets Kick(const CMidiNote& note, int rate, std::vector<float>& out) {
    out.resize(Frames(0.5, rate));
    CRandom random(NoteSeed(note));
    double phase = 0, gain = 0.6 * Velocity(note);
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        double hz = 48.0 + 112.0 * std::exp(-t / 0.028);
        phase += hz / rate;
        double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.26) * std::min(1.0, t / 0.001);
        double click = random.Signed() * std::exp(-t / 0.002) * 0.3;
        out[i] = float(std::tanh(1.4 * (body + click)) * gain);
    }
    return Pan(0.0f, 0.0f, 0.02f, false);
}

// Snare: two decaying body tones under band-passed noise.
CBusTargets Snare(const CMidiNote& note, int rate, std::vector<float>& out) {
    out.resize(Frames(0.4, rate));
    CRandom random(NoteSeed(note));
    CFilter filter;
    filter.Set(1900.0, 0.3, rate);
    COscillator low, high;
    double gain = 0.5 * Velocity(note);
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        double tone = (0.6 * low.Sine(185.0 / rate) + 0.4 * high.Sine(330.0 / rate)) * std::exp(-t / 0.05);
        filter.Process(random.Signed());
        double noise = (filter.Band() * 1.4 + filter.High() * 0.3) * std::exp(-t / 0.12);
        out[i] = float((0.55 * tone + 0.7 * noise) * gain);
    }
    return Pan(-0.05f, 0.0f, 0.22f, false);
}

// Hats and crash: high-passed noise with a decay per kind; the crash gets
// its own noise per side.
CBusTargets Metal(const CMidiNote& note, int rate, std::vector<float>& left, std::vector<float>& right) {
    bool crash = note.key == kCrash;
    bool open = note.key == kOpenHat;
    double decay = crash ? 0.8 : open ? 0.16 : 0.03;
    double cutoff = crash ? 3500.0 : 7000.0;
    double gain = (crash ? 0.22 : open ? 0.14 : 0.16) * Velocity(note);
    size_t n = Frames(decay * 6.0, rate);
    left.resize(n);
    if (crash) right.resize(n);
    CRandom random(NoteSeed(note));
    CFilter fl, fr;
    fl.Set(cutoff, 0.2, rate);
    fr.Set(cutoff, 0.2, rate);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / rate;
        double level = std::exp(-t / decay) * std::min(1.0, t / 0.0005) * gain;
        fl.Process(random.Signed());
        left[i] = float(fl.High() * level);
        if (crash) {
            fr.Process(random.Signed());
            right[i] = float(fr.High() * level);
        }
    }
    return Pan(crash ? 0.0f : 0.3f, 0.0f, crash ? 0.3f : 0.08f, false);
}

} // namespace

CBusTargets RenderVoice(const CMidiNote& note, int rate, std::vector<float>& left, std::vector<float>& right) {
    left.clear();
    right.clear();
    switch (note.channel) {
    case kLeadChannel: return Lead(note, rate, left);
    case kBassChannel: return Bass(note, rate, left);
    case kPadChannel: return Pad(note, rate, left, right);
    case kDrumChannel:
        if (note.key == kKick) return Kick(note, rate, left);
        if (note.key == kSnare) return Snare(note, rate, left);
        return Metal(note, rate, left, right);
    default: return Arp(note, rate, left);
    }
}

} // namespace NShowGen
