// random.cpp - the generator's step, the shared stream and the current one.
#include <vorn/math/random.h>

namespace {
const double kInitialState = 91648253.0;
const double kModulus = 2147483647.0;
const double kInverseModulus = 1.0 / kModulus;
CRandomStream g_shared;
CRandomStream* g_current = &g_shared;
} // namespace

CRandomStream::CRandomStream() : m_state(kInitialState) {}

void CRandomStream::Seed(uint32_t seed) {
    // Reducing modulo 2147483647 and mapping a zero result to the initial state keeps the state
    // nonzero, because a zero state would stay zero at every step (0 * 1389796 = 0).
    uint32_t s = seed % 2147483647u;
    m_state = s == 0 ? kInitialState : static_cast<double>(s);
}

// Multiplies the state by 1389796 and subtracts the truncated quotient times the modulus, all in
// double, then returns state / modulus as a float in [0, 1).
float CRandomStream::Next() {
    double a = m_state * 1389796.0;
    int32_t k = static_cast<int32_t>(a * kInverseModulus);
    m_state = a - k / kInverseModulus;
    return static_cast<float>(m_state * kInverseModulus);
}

CRandomScope::CRandomScope(CRandomStream& stream) : m_previous(g_current) { g_current = &stream; }
CRandomScope::CRandomScope(CRandomStream* stream) : m_previous(g_current) {
    // A null stream leaves the current stream as it was, but the destructor still restores the
    // saved one.
    if (stream) g_current = stream;
}
CRandomScope::~CRandomScope() { g_current = m_previous; }

// Each byte is XORed in and then the seed is multiplied by 16777619, wrapping modulo 2^32; a null
// or empty text returns the seed unchanged.
uint32_t RandomSeedFromText(const char* text, uint32_t seed) {
    for (const char* c = text; c && *c; ++c) {
        seed ^= static_cast<unsigned char>(*c);
        seed *= 16777619u;
    }
    return seed;
}

float RandomFloat() { return g_current->Next(); }

void ResetRandom() { g_shared = CRandomStream(); }
