// lwscene_envelope.cpp - reading and evaluating LightWave motion envelopes.
//
// Evaluation guards what the file format leaves open: keys with equal times
// give the earlier key's value, the Bezier2 bisection stops when its interval
// stops shrinking, and a result that is not a number becomes 0.
#include "formats/lwscene_envelope.h"

#include <vorn/base/log.h>
#include <vorn/base/problem.h>

#include <cmath>

using NVorn::ELogLevel;
using NVorn::ESeverity;
using NVorn::LogAt;
using NVorn::LogF;
using NVorn::LogFAt;
using NVorn::LogProblem;

namespace {

// Quotient that stays finite: a zero denominator gives 0.
float SafeDiv(float n, float d) {
    if (d == 0.0f) return 0.0f;
    float q = n / d;
    return std::isfinite(q) ? q : 0.0f;
}

// Folds v into [lo, hi) and reports how many cycles it moved (as a float:
// far times give counts beyond any int).
float Range(float v, float lo, float hi, float* cycles) {
    float r = hi - lo;
    if (r == 0.0f) {
        *cycles = 0.0f;
        return lo;
    }
    float inv = 1.0f / r;
    float w = (lo + v) - r * std::floor(v * inv);
    float h = w > v ? 0.5f : -0.5f;
    *cycles = -std::trunc((w - v) * inv + h);
    return w;
}

} // namespace

const CEnvelope::CKey& CEnvelope::GetKey(int index) const {
    VORN_ASSERT(index >= 0 && index < m_keys.Count());
    return m_keys[index];
}

CEnvelope::CKey& CEnvelope::GetKey(int index) {
    VORN_ASSERT(index >= 0 && index < m_keys.Count());
    return m_keys[index];
}

// Header line, key count, one "Key" line per key, then the "Behaviors" line.
bool CEnvelope::ReadEnvelope(CSceneText text) {
    if (!text.PopLine().Contains("Envelope")) return false;
    int n = text.PopLine().ToInt();
    if (n < 0) return false;
    if (n == 0) n = 1;
    // Every key takes a line: a count beyond the lines left in the block is
    // corrupt, and would otherwise allocate and log without bound.
    int lines = 1;
    for (const char* p = text.Begin(); p < text.End(); ++p) lines += *p == '\n';
    if (n > lines) n = lines;
    m_keys.Clear();
    m_keys.SetCount(n);
    for (int i = 0; i < n; ++i) {
        text.StripLeading();
        CSceneText line = text.PopLine();
        CSceneText whole = line;
        if (!line.PopToken(" ").Contains("Key")) {
            NVorn::String s = whole.ToString();
            LogFAt(ELogLevel::Warning, "CEnvelope::ReadEnvelope: Fucked up key: %s", s.CStr());
            continue;
        }
        CKey& k = m_keys[i];
        k.value = line.PopToken(" ").ToFloat();
        k.time = line.PopToken(" ").ToFloat();
        k.shape = line.PopToken(" ").ToInt();
        k.p1 = line.PopToken(" ").ToFloat();
        k.p2 = line.PopToken(" ").ToFloat();
        k.p3 = line.PopToken(" ").ToFloat();
        k.p4 = line.PopToken(" ").ToFloat();
        k.p5 = line.PopToken(" ").ToFloat();
        k.p6 = line.PopToken(" ").ToFloat();
    }
    text.StripLeading();
    if (text.PopToken(" ").Contains("Behaviors")) {
        m_pre = text.PopToken(" ").ToInt();
        m_post = text.PopToken(" ").ToInt();
    } else {
        LogFAt(ELogLevel::Warning, "CEnvelope::ReadEnvelope: No Pre/post Behaviors found");
    }
    return true;
}

// Tangent leaving key a toward b, by a's shape (TCB or explicit), scaled for uneven spacing.
float CEnvelope::OutgoingTangent(int ia, int ib) const {
    const CKey& a = m_keys[ia];
    const CKey& b = m_keys[ib];
    const CKey* prev = ia > 0 ? &m_keys[ia - 1] : nullptr;
    switch (a.shape) {
    case ShapeTCB: {
        float T = a.p1, C = a.p2, B = a.p3;
        float A = (1 - T) * (1 + C) * (1 + B);
        float Bc = (1 - T) * (1 - C) * (1 - B);
        float d = b.value - a.value;
        if (!prev) return Bc * d;
        return SafeDiv(b.time - a.time, b.time - prev->time) * (A * (a.value - prev->value) + Bc * d);
    }
    case ShapeHermite:
    case ShapeBezier:
        if (!prev) return a.p5;
        return a.p5 * SafeDiv(b.time - a.time, b.time - prev->time);
    default:
        return 0.0f;
    }
}

// Tangent arriving at key b from a, by b's shape, scaled for uneven spacing.
float CEnvelope::IncomingTangent(int ia, int ib) const {
    const CKey& a = m_keys[ia];
    const CKey& b = m_keys[ib];
    const CKey* next = ib + 1 < m_keys.Count() ? &m_keys[ib + 1] : nullptr;
    switch (b.shape) {
    case ShapeTCB: {
        float T = b.p1, C = b.p2, B = b.p3;
        float A = (1 - T) * (1 - C) * (1 + B);
        float Bc = (1 - T) * (1 + C) * (1 - B);
        float d = b.value - a.value;
        if (!next) return A * d;
        return SafeDiv(b.time - a.time, next->time - a.time) * (Bc * (next->value - b.value) + A * d);
    }
    case ShapeHermite:
    case ShapeBezier:
        if (!next) return b.p4;
        return b.p4 * SafeDiv(b.time - a.time, next->time - a.time);
    default:
        return 0.0f;
    }
}

// Finds the curve parameter of time t by bisection on x(u), then evaluates y(u).
float CEnvelope::Bezier2(const CKey& a, const CKey& b, float t) const {
    float x0 = a.time;
    float x1 = a.shape == ShapeBezier2 ? a.time + a.p3 : a.time + (b.time - a.time) * 0.33333334f;
    float x2 = b.time + b.p1;
    float x3 = b.time;
    float c1 = 3 * (x1 - x0);
    float c2 = 3 * (x2 - x1) - c1;
    float c3 = x3 - x0 - c1 - c2;
    float lo = 0, hi = 1;
    float u = lo + (hi - lo) * 0.5f;
    // Handles can make x(u) non-monotonic and single precision may never
    // meet the tolerance: stop when halving no longer shrinks the interval.
    for (int step = 0; step < 64; ++step) {
        float x = x0 + c1 * u + c2 * u * u + c3 * u * u * u;
        if (!(std::fabs(t - x) > 0.0001f)) break;
        float oldWidth = hi - lo;
        if (t < x) hi = u;
        else lo = u;
        if (!(hi - lo < oldWidth)) break;
        u = lo + (hi - lo) * 0.5f;
    }
    float y0 = a.value;
    float y1 = a.shape == ShapeBezier2 ? a.value + a.p4 : a.value + a.p2 * 0.33333334f;
    float y2 = b.value + b.p2;
    float y3 = b.value;
    float e1 = 3 * (y1 - y0);
    float e2 = 3 * (y2 - y1) - e1;
    float e3 = y3 - y0 - e1 - e2;
    return y0 + e1 * u + e2 * u * u + e3 * u * u * u;
}

// The value inside the span a..b, by the end key's shape.
float CEnvelope::EvaluateSpan(int ia, int ib, float t) const {
    const CKey& a = m_keys[ia];
    const CKey& b = m_keys[ib];
    // A span of no length has no inside: the earlier key holds.
    if (b.time == a.time && b.shape != ShapeStepped) {
        return (b.shape >= ShapeTCB && b.shape <= ShapeBezier2) ? a.value : 0.0f;
    }
    switch (b.shape) {
    case ShapeTCB:
    case ShapeHermite:
    case ShapeBezier: {
        float u = (t - a.time) / (b.time - a.time);
        float u2 = u * u, u3 = u2 * u;
        float h2 = 3 * u2 - 2 * u3;
        float h1 = 1 - h2;
        float h3 = u3 - 2 * u2 + u;
        float h4 = u3 - u2;
        return h1 * a.value + h2 * b.value + h3 * OutgoingTangent(ia, ib) + h4 * IncomingTangent(ia, ib);
    }
    case ShapeLinear:
        return a.value + (b.value - a.value) / (b.time - a.time) * (t - a.time);
    case ShapeStepped:
        return a.value;
    case ShapeBezier2:
        return Bezier2(a, b, t);
    default:
        return 0.0f;
    }
}

// Applies the out-of-range behaviour, finds the span and evaluates it.
float CEnvelope::Evaluate(float t) const {
    int n = m_keys.Count();
    if (n == 0) return 0.0f;
    const CKey& first = m_keys[0];
    const CKey& last = m_keys[n - 1];
    float t0 = first.time, t1 = last.time;
    float offset = 0.0f;
    if (t < t0 || t > t1) {
        int behaviour = t < t0 ? m_pre : m_post;
        float cycles = 0.0f;
        switch (behaviour) {
        case BehaviourReset:
        case BehaviourLinear:
            return 0.0f;
        case BehaviourConstant:
            return t < t0 ? first.value : last.value;
        case BehaviourRepeat:
            if (t1 - t0 != 0.0f) t = (t + t0) - (t1 - t0) * std::floor(t / (t1 - t0));
            else t = t0;
            break;
        case BehaviourOscillate:
            t = Range(t, t0, t1, &cycles);
            if (std::fmod(cycles, 2.0f) != 0.0f) t = t1 - t0 - t;
            break;
        case BehaviourOffsetRepeat:
            t = Range(t, t0, t1, &cycles);
            offset = (last.value - first.value) * cycles;
            break;
        default:
            break; // the first or last span is extended
        }
    }
    float result;
    if (n == 1) {
        result = first.value + offset;
    } else {
        int i = 0;
        if (n > 2) {
            while (i + 2 < n && t > m_keys[i + 1].time) ++i;
        }
        result = EvaluateSpan(i, i + 1, t) + offset;
    }
    return std::isnan(result) ? 0.0f : result;
}
