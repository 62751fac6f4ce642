// random.cpp - RandomFloat's shared state and step.
#include <vorn/math/random.h>

#include <cstdint>

namespace {
const double kInitialState = 91648253.0;
const double kInverseModulus = 1.0 / 2147483647.0;
double g_state = kInitialState;
} // namespace

float RandomFloat() {
    double a = g_state * 1389796.0;
    int32_t k = static_cast<int32_t>(a * kInverseModulus);
    g_state = a - k / kInverseModulus;
    return static_cast<float>(g_state * kInverseModulus);
}

void ResetRandom() { g_state = kInitialState; }
