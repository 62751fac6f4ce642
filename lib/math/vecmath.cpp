// vecmath.cpp - vector helpers and the column-major matrix operations.
// Depends on: sys (maths helpers).
#include <vorn/math/vecmath.h>

#include <vorn/base/sys.h>

#include <cmath>

using NVorn::Cos;
using NVorn::Sin;

float CVector3::Length() const { return NVorn::Sqrt(x * x + y * y + z * z); }

CVector3 CVector3::Normalized() const {
    float l = Length();
    // A zero, infinite or NaN length gives a default-constructed vector instead of a division by
    // zero.
    if (l <= 0.0f || !std::isfinite(l)) return CVector3();
    return *this * (1.0f / l);
}

// The bounds are strict, so a point lying exactly on a face, h from the centre, counts as outside.
bool CVector3::InsideCube(const CVector3& c, float h) const {
    return x > c.x - h && x < c.x + h && y > c.y - h && y < c.y + h && z > c.z - h && z < c.z + h;
}

CMatrix4::CMatrix4() {
    // Indices 0, 5, 10 and 15 are the diagonal of the column-major 4 x 4, which makes the
    // identity.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

CMatrix4::CMatrix4(const float* values) {
    // values must point to 16 floats, read in the same column-major order as m.
    for (int i = 0; i < 16; ++i) m[i] = values[i];
}

CMatrix4 CMatrix4::Translation(float x, float y, float z) {
    CMatrix4 r;
    // Entries 12 to 14 are the fourth column, so TransformPoint adds them while TransformVector
    // leaves them out.
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

namespace {
// Unit vector, or zero for a vector shorter than 1e-6.
CVector3 UnitOrZero(const CVector3& v) {
    float len = v.Length();
    // The negated comparison also catches a NaN length, which fails every comparison.
    if (!(len >= 1e-6f)) return CVector3(0, 0, 0);
    return v * (1.0f / len);
}
} // namespace

// f points from the eye to the target, s = f x up and u = s x f; they fill the first three rows,
// with -f as the third, so the target lies on the view's -z axis. An up parallel to f makes s zero
// and collapses the rotation.
CMatrix4 CMatrix4::LookAt(const CVector3& eye, const CVector3& target, const CVector3& up) {
    CVector3 f = UnitOrZero(target - eye);
    CVector3 s = UnitOrZero(f.Cross(UnitOrZero(up)));
    CVector3 u = s.Cross(f);
    CMatrix4 view;
    view.m[0] = s.x;
    view.m[4] = s.y;
    view.m[8] = s.z;
    view.m[1] = u.x;
    view.m[5] = u.y;
    view.m[9] = u.z;
    view.m[2] = -f.x;
    view.m[6] = -f.y;
    view.m[10] = -f.z;
    // The translation is the right-hand factor, so it acts first: the eye moves to the origin
    // before the rotation.
    return view * Translation(-eye.x, -eye.y, -eye.z);
}

CMatrix4 CMatrix4::Scale(float x, float y, float z) {
    CMatrix4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

CMatrix4 CMatrix4::RotationX(float a) {
    CMatrix4 r;
    float c = Cos(a), s = Sin(a);
    r.m[5] = c;
    // Column 1 becomes (0, c, s), so for a = pi / 2 the y axis is carried onto z.
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}

CMatrix4 CMatrix4::RotationY(float a) {
    CMatrix4 r;
    float c = Cos(a), s = Sin(a);
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

CMatrix4 CMatrix4::RotationZ(float a) {
    CMatrix4 r;
    float c = Cos(a), s = Sin(a);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

CMatrix4 CMatrix4::HeadingPitchBank(float h, float p, float b) {
    // With column vectors the right-most factor acts first: bank about z, then pitch about x, then
    // heading about y.
    return RotationY(h) * RotationX(p) * RotationZ(b);
}

CMatrix4 CMatrix4::Frustum(float n, float f, float r, float l, float t, float b) {
    CMatrix4 p;
    // Clears the identity set by the default constructor, so only the entries assigned below are
    // nonzero.
    for (int i = 0; i < 16; ++i) p.m[i] = 0.0f;
    p.m[0] = 2 * n / (r - l);
    p.m[5] = 2 * n / (t - b);
    p.m[8] = (r + l) / (r - l);
    p.m[9] = (t + b) / (t - b);
    p.m[10] = (n + f) / (n - f);
    p.m[11] = -1.0f;
    p.m[14] = 2 * n * f / (n - f);
    p.m[15] = 1.0f;
    return p;
}

CMatrix4 CMatrix4::operator*(const CMatrix4& o) const {
    CMatrix4 r;
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < 4; ++i) {
            float s = 0;
            // Element (row i, column c) is row i of this matrix dotted with column c of o, so in r
            // * v the matrix o acts on v first.
            for (int k = 0; k < 4; ++k) s += m[4 * k + i] * o.m[4 * c + k];
            r.m[4 * c + i] = s;
        }
    }
    return r;
}

CMatrix4 CMatrix4::Transposed() const {
    CMatrix4 r;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 4; ++i) r.m[4 * c + i] = m[4 * i + c];
    return r;
}

CMatrix4 CMatrix4::Inverse() const {
    // Cofactor expansion in double precision.
    double a[16], inv[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    // Each inv entry is a 3 x 3 cofactor, computed in double to limit rounding; together they form
    // the adjugate.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands the determinant along the first column, a[0] to a[3], using the matching cofactors.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // A singular or non-finite matrix gives the identity, so a caller cannot tell it apart from
    // the inverse of an identity.
    if (det == 0.0 || !std::isfinite(det)) return CMatrix4();
    CMatrix4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
    return r;
}

CVector3 CMatrix4::TransformPoint(const CVector3& p) const {
    // Takes w as 1, so the translation column applies; the bottom row is ignored and no
    // perspective divide is done.
    return CVector3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                    m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

CVector3 CMatrix4::TransformVector(const CVector3& v) const {
    // Takes w as 0, so the translation is left out; it suits directions such as normals.
    return CVector3(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                    m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

CVector4 CMatrix4::Transform(const CVector4& v) const {
    // Uses all four rows, including the bottom one, and leaves any division by w to the caller.
    return CVector4(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                    m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                    m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
}
