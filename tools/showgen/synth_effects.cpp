// synth_effects.cpp - the send effects: a ping-pong delay and a reverb made
// of parallel damped combs and serial all-passes per side.
#include "synth.h"

#include <cmath>

namespace NShowGen {

// Echoes alternate between the sides; each round trip is darkened by a
// one-pole low-pass so the repeats fade into the background.
void PingPongDelay(const std::vector<float>& send, std::vector<float>& left, std::vector<float>& right, int rate,
                   double seconds, float feedback) {
    size_t length = size_t(std::lround(seconds * rate));
    if (!length) return;
    std::vector<float> lineL(length, 0.0f), lineR(length, 0.0f);
    float dampL = 0, dampR = 0;
    size_t pos = 0;
    for (size_t i = 0; i < send.size() && i < left.size(); ++i) {
        float outL = lineL[pos], outR = lineR[pos];
        dampL += 0.45f * (outL - dampL);
        dampR += 0.45f * (outR - dampR);
        // Input enters on the left; the left echo feeds the right line and back.
        lineL[pos] = send[i] + dampR * feedback;
        lineR[pos] = dampL * feedback;
        left[i] += outL;
        right[i] += outR;
        if (++pos == length) pos = 0;
    }
}

namespace {

class CComb {
public:
    explicit CComb(size_t length) : m_line(length, 0.0f) {}
    float Process(float x, float feedback, float damp) {
        float y = m_line[m_pos];
        m_store = y * (1 - damp) + m_store * damp;
        m_line[m_pos] = x + m_store * feedback;
        if (++m_pos == m_line.size()) m_pos = 0;
        return y;
    }

private:
    std::vector<float> m_line;
    size_t m_pos = 0;
    float m_store = 0;
};

class CAllPass {
public:
    explicit CAllPass(size_t length) : m_line(length, 0.0f) {}
    float Process(float x) {
        float buffered = m_line[m_pos];
        m_line[m_pos] = x + buffered * 0.5f;
        if (++m_pos == m_line.size()) m_pos = 0;
        return buffered - x;
    }

private:
    std::vector<float> m_line;
    size_t m_pos = 0;
};

} // namespace

// Delay lengths in samples at 44.1 kHz, mutually prime-ish so the combs'
// echoes do not pile up; the right side is offset for stereo width.
void Reverb(const std::vector<float>& send, std::vector<float>& left, std::vector<float>& right, int rate) {
    static const int combLengths[6] = {1116, 1188, 1277, 1356, 1422, 1491};
    static const int allPassLengths[2] = {556, 441};
    const int spread = 23;
    double scale = rate / 44100.0;
    std::vector<CComb> combsL, combsR;
    std::vector<CAllPass> passL, passR;
    for (int n : combLengths) {
        combsL.emplace_back(size_t(n * scale));
        combsR.emplace_back(size_t((n + spread) * scale));
    }
    for (int n : allPassLengths) {
        passL.emplace_back(size_t(n * scale));
        passR.emplace_back(size_t((n + spread) * scale));
    }
    const float feedback = 0.82f, damp = 0.3f, wet = 0.16f;
    for (size_t i = 0; i < send.size() && i < left.size(); ++i) {
        float x = send[i];
        float l = 0, r = 0;
        for (size_t c = 0; c < combsL.size(); ++c) {
            l += combsL[c].Process(x, feedback, damp);
            r += combsR[c].Process(x, feedback, damp);
        }
        for (size_t a = 0; a < passL.size(); ++a) {
            l = passL[a].Process(l);
            r = passR[a].Process(r);
        }
        left[i] += l * wet;
        right[i] += r * wet;
    }
}

} // namespace NShowGen
