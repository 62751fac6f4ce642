// variant.cpp - CVariant construction and conversions.
// Depends on: vecmath, string, error.
#include "script/variant.h"

#include <vorn/base/error.h>

#include <cstdint>
#include <cstring>

// Every other constructor delegates here first, so payload floats a kind leaves unset read as 0
// through GetPayload.
CVariant::CVariant() : m_kind(kNone) { memset(&m_payload, 0, sizeof m_payload); }

CVariant::CVariant(int v) : CVariant() {
    m_kind = kInt;
    m_payload.i = v;
}

CVariant::CVariant(float v) : CVariant() {
    m_kind = kFloat;
    // Int and float share the payload storage, so ToInt and ToFloat must branch on m_kind before
    // reading i or f[0].
    m_payload.f[0] = v;
}

CVariant::CVariant(const CVector2& v) : CVariant() {
    m_kind = kVector2;
    m_payload.f[0] = v.x;
    m_payload.f[1] = v.y;
}

CVariant::CVariant(const CVector3& v) : CVariant() {
    m_kind = kVector3;
    m_payload.f[0] = v.x;
    m_payload.f[1] = v.y;
    m_payload.f[2] = v.z;
}

CVariant::CVariant(const CVector4& v) : CVariant() {
    m_kind = kVector4;
    m_payload.f[0] = v.x;
    m_payload.f[1] = v.y;
    m_payload.f[2] = v.z;
    m_payload.f[3] = v.w;
}

CVariant::CVariant(const CMatrix4& v) : CVariant() {
    m_kind = kMatrix;
    // The payload holds exactly 16 floats, the size of v.m, and ToMatrix rebuilds the matrix from
    // the same array.
    memcpy(m_payload.f, v.m, sizeof v.m);
}

CVariant::CVariant(const char* text) : CVariant() {
    m_kind = kString;
    m_text = text;
}

CVariant::CVariant(const NVorn::String& text) : CVariant() {
    m_kind = kString;
    m_text = text;
}

CVariant::CVariant(void* pointer, const CObjectKind* kind) : CVariant() {
    m_kind = kPointer;
    m_payload.p = pointer;
    // A null kind leaves the pointer untagged, and GetObjectKind then returns null.
    m_objectKind = kind;
}

int CVariant::ToInt() const {
    if (m_kind == kInt) return m_payload.i;
    if (m_kind == kFloat) {
        // NaN fails both comparisons, so the first test catches it and f != f maps it to 0; for
        // example, 3e9f gives INT32_MAX and -2.7f gives -2.
        float f = m_payload.f[0];
        // Truncation toward zero; out-of-range values saturate instead of
        // being undefined.
        if (!(f > -2147483648.0f)) return f != f ? 0 : INT32_MIN;
        if (!(f < 2147483648.0f)) return INT32_MAX;
        return static_cast<int>(f);
    }
    // Every other kind raises, including kNone and vectors.
    NVorn::Raise("Variant type error");
}

float CVariant::ToFloat() const {
    // Ints above 2^24 lose precision, so 16777217 becomes 16777216.0f.
    if (m_kind == kInt) return static_cast<float>(m_payload.i);
    if (m_kind == kFloat) return m_payload.f[0];
    NVorn::Raise("Variant type error");
}

NVorn::String CVariant::ToString() const {
    const float* f = m_payload.f;
    switch (m_kind) {
    case kInt: return NVorn::String::Formatted("%d", m_payload.i);
    // %f prints six decimals (1.5 becomes "1.500000"), while the matrix case prints one decimal
    // per element.
    case kFloat: return NVorn::String::Formatted("%f", f[0]);
    case kVector2: return NVorn::String::Formatted("(%f %f)", f[0], f[1]);
    case kVector3: return NVorn::String::Formatted("(%f %f %f)", f[0], f[1], f[2]);
    case kVector4: return NVorn::String::Formatted("(%f %f %f %f)", f[0], f[1], f[2], f[3]);
    case kMatrix:
        return NVorn::String::Formatted(
            "((%.1f %.1f %.1f %.1f) (%.1f %.1f %.1f %.1f) (%.1f %.1f %.1f %.1f) (%.1f %.1f %.1f %.1f))", f[0], f[1],
            f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14], f[15]);
    case kString: return m_text;
    // %8lx pads with spaces, so 0x1234 prints as "[0x    1234]".
    case kPointer: return NVorn::String::Formatted("[0x%8lx]", (unsigned long)(uintptr_t)m_payload.p);
    // Only kNone or an unknown kind reaches this branch.
    default: NVorn::Raise("Variant type error");
    }
}

CVector2 CVariant::ToVector2() const {
    // A mismatched kind gives a default-constructed vector with no error, unlike ToInt and
    // ToFloat.
    if (m_kind != kVector2) return CVector2();
    return CVector2(m_payload.f[0], m_payload.f[1]);
}

CVector3 CVariant::ToVector3() const {
    if (m_kind != kVector3) return CVector3();
    return CVector3(m_payload.f[0], m_payload.f[1], m_payload.f[2]);
}

CVector4 CVariant::ToVector4() const {
    if (m_kind != kVector4) return CVector4();
    return CVector4(m_payload.f[0], m_payload.f[1], m_payload.f[2], m_payload.f[3]);
}

CMatrix4 CVariant::ToMatrix() const {
    // A mismatched kind gives the default-constructed matrix.
    if (m_kind != kMatrix) return CMatrix4();
    return CMatrix4(m_payload.f);
}

void* CVariant::ToPointer() const { return m_kind == kPointer ? m_payload.p : nullptr; }
