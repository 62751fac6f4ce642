// vecmath.h - the small vector and matrix types of the show.
//
// CMatrix4 is column-major exactly as glLoadMatrixf takes it: element i of
// column c at index 4c + i, translation at 12, 13, 14. A * B applies B first.
// The frustum keeps index 15 = 1 (clip w = 1 - z): every projection of the
// show is built with it, so everything is drawn one unit further away.
#pragma once

struct CVector2 {
    float x = 0, y = 0;
    CVector2() = default;
    CVector2(float x_, float y_) : x(x_), y(y_) {}
    CVector2 operator+(const CVector2& o) const { return CVector2(x + o.x, y + o.y); }
    CVector2 operator-(const CVector2& o) const { return CVector2(x - o.x, y - o.y); }
    CVector2 operator*(float s) const { return CVector2(x * s, y * s); }
};

struct CVector3 {
    float x = 0, y = 0, z = 0;
    CVector3() = default;
    CVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    CVector3 operator+(const CVector3& o) const { return CVector3(x + o.x, y + o.y, z + o.z); }
    CVector3 operator-(const CVector3& o) const { return CVector3(x - o.x, y - o.y, z - o.z); }
    CVector3 operator-() const { return CVector3(-x, -y, -z); }
    CVector3 operator*(float s) const { return CVector3(x * s, y * s, z * s); }
    CVector3& operator+=(const CVector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    float Dot(const CVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    CVector3 Cross(const CVector3& o) const { return CVector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    float Length() const;
    // Unit vector in the same direction; the zero vector stays zero.
    CVector3 Normalized() const;
    // Strictly inside the axis-aligned cube of the given centre and half size.
    bool InsideCube(const CVector3& centre, float halfSize) const;
};

struct CVector4 {
    float x = 0, y = 0, z = 0, w = 0;
    CVector4() = default;
    CVector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    CVector4 operator+(const CVector4& o) const { return CVector4(x + o.x, y + o.y, z + o.z, w + o.w); }
    CVector4 operator*(float s) const { return CVector4(x * s, y * s, z * s, w * s); }
};

struct CMatrix4 {
    float m[16];

    CMatrix4(); // identity
    explicit CMatrix4(const float* values);

    static CMatrix4 Identity() { return CMatrix4(); }
    static CMatrix4 Translation(float x, float y, float z);
    static CMatrix4 Scale(float x, float y, float z);
    static CMatrix4 RotationX(float a);
    static CMatrix4 RotationY(float a);
    static CMatrix4 RotationZ(float a);
    // RotationY(h) * RotationX(p) * RotationZ(b), angles in radians.
    static CMatrix4 HeadingPitchBank(float h, float p, float b);
    static CMatrix4 Frustum(float n, float f, float r, float l, float t, float b);
    // The view matrix of an eye at eye looking at target: rows side, up and
    // -forward, then a translation by -eye. up need not be perpendicular to
    // the view direction, only not parallel to it. A direction shorter than
    // 1e-6 (eye on the target, up along the view) becomes zero, so the matrix
    // collapses instead of turning to NaN.
    static CMatrix4 LookAt(const CVector3& eye, const CVector3& target, const CVector3& up);

    CMatrix4 operator*(const CMatrix4& o) const;
    CMatrix4 Transposed() const;
    // General inverse; the identity when the matrix is singular.
    CMatrix4 Inverse() const;
    CVector3 TransformPoint(const CVector3& p) const;
    // Rotation and scale only (no translation).
    CVector3 TransformVector(const CVector3& v) const;
    CVector4 Transform(const CVector4& v) const;
    CVector3 GetTranslation() const { return CVector3(m[12], m[13], m[14]); }
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
};
