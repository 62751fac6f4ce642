// sound_typing.cpp - the terminal's typing sound for the monitor effect: a
// seamless loop of key clicks (a short noise burst over a low thock, each key
// a little different), as 16-bit mono WAV. The monitor plays it looping and
// turns it up while letters are being typed.
#include "assets.h"
#include "random.h"
#include "synth.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace NShowGen {

namespace {

constexpr float kLoopSeconds = 0.36f;
constexpr int kClicks = 5;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The loop, in -1..1. Clicks fall at uneven times inside it; each one's
// tail is folded back to the start, so the loop has no seam.
std::vector<float> RenderClicks() {
    const int frames = int(kLoopSeconds * kSampleRate);
    std::vector<float> out(size_t(frames), 0.0f);
    CRandom random(0x7970696E67ull);
    const float at[kClicks] = {0.0f, 0.07f, 0.16f, 0.21f, 0.29f};
    for (int k = 0; k < kClicks; ++k) {
        float gain = 0.25f + 0.1f * random.Float();
        float thock = 150.0f + 60.0f * random.Float();
        float lowpass = 0.35f + 0.3f * random.Float(); // one-pole coefficient of the noise
        float noise = 0;
        int start = int(at[k] * kSampleRate);
        for (int i = 0; i < kSampleRate / 20; ++i) {
            float t = float(i) / kSampleRate;
            noise += lowpass * (random.Signed() - noise);
            float attack = std::min(1.0f, t / 0.0015f);
            float click = noise * std::exp(-t / 0.006f) * attack;
            float body = std::sin(2 * 3.14159265f * thock * t) * std::exp(-t / 0.018f) * attack * 0.6f;
            out[size_t((start + i) % frames)] += gain * (click + body);
        }
    }
    return out;
}

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples) {
    std::vector<uint8_t> out;
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1); // integer PCM
    Put16(out, 1); // mono
    Put32(out, kSampleRate);
    Put32(out, kSampleRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (float s : samples) {
        float clamped = std::max(-1.0f, std::min(1.0f, s));
        Put16(out, uint16_t(int16_t(std::lround(clamped * 32767.0f))));
    }
    return out;
}

} // namespace

void AddTypingSoundAssets(std::vector<CAsset>& assets) {
    assets.push_back({"data/sound/typing.wav",
                      "Typing sound for the monitor effect: a seamless 0.36 s loop of five key clicks (a "
                      "short noise burst over a low thock, each key a little different).",
                      [](const CContext&) {
                          CProduct product;
                          std::vector<float> loop = RenderClicks();
                          product.bytes = EncodeWav(loop);
                          char format[96];
                          snprintf(format, sizeof format, "WAV, PCM 16-bit mono, %d Hz, %zu frames", kSampleRate,
                                   loop.size());
                          product.format = format;
                          return product;
                      }});
}

} // namespace NShowGen
