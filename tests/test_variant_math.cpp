// CVariant conversions and the matrix conventions every projection and scene
// relies on.
#include "script/variant.h"
#include <vorn/math/vecmath.h>

#include <vorn/base/error.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {
// Runs f and returns the text of the NVorn::CError it throws, or an empty string when f returns
// normally, so a test can check the exact message with one EXPECT_EQ; other exception types pass
// through to gtest.
std::string RaisedText(const std::function<void()>& f) {
    try {
        f();
    } catch (const NVorn::CError& e) {
        return e.Text();
    }
    return "";
}
} // namespace

// Floats and vector components print with six decimals, ints plainly, and the identity matrix row
// by row with one decimal; an empty CVariant has no printed form and throws.
TEST(Variant, PrintedForms) {
    EXPECT_STREQ(CVariant(1.5f).ToString().CStr(), "1.500000");
    EXPECT_STREQ(CVariant(-3).ToString().CStr(), "-3");
    EXPECT_STREQ(CVariant(CVector2(1, 2)).ToString().CStr(), "(1.000000 2.000000)");
    EXPECT_STREQ(CVariant(CVector3(1, 2, 3)).ToString().CStr(), "(1.000000 2.000000 3.000000)");
    EXPECT_STREQ(CVariant(CVector4(1, 2, 3, 4)).ToString().CStr(), "(1.000000 2.000000 3.000000 4.000000)");
    EXPECT_STREQ(CVariant(CMatrix4()).ToString().CStr(),
                 "((1.0 0.0 0.0 0.0) (0.0 1.0 0.0 0.0) (0.0 0.0 1.0 0.0) (0.0 0.0 0.0 1.0))");
    EXPECT_STREQ(CVariant("text").ToString().CStr(), "text");
    EXPECT_EQ(RaisedText([] { CVariant().ToString(); }), "Variant type error");
}

TEST(Variant, NumberConversionsAndTheirErrors) {
    // Float to int truncates toward zero, so -2.7 gives -2, not -3.
    EXPECT_EQ(CVariant(-2.7f).ToInt(), -2);
    EXPECT_EQ(CVariant(7).ToInt(), 7);
    EXPECT_FLOAT_EQ(CVariant(7).ToFloat(), 7.0f);
    EXPECT_EQ(CVariant(1e20f).ToInt(), INT32_MAX); // saturates, never undefined
    // Text is never parsed as a number: "3" throws instead of giving 3, just as a vector or an
    // empty variant does.
    EXPECT_EQ(RaisedText([] { CVariant("3").ToInt(); }), "Variant type error");
    EXPECT_EQ(RaisedText([] { CVariant(CVector2(1, 2)).ToFloat(); }), "Variant type error");
    EXPECT_EQ(RaisedText([] { CVariant().ToInt(); }), "Variant type error");
}

TEST(Variant, VectorsAndMatricesOfTheWrongKindGiveZerosAndIdentity) {
    // Unlike ToInt and ToFloat, asking for a vector or matrix of the wrong kind does not throw: a
    // four-component vector read as a three-component one gives all zeros.
    CVector3 v = CVariant(CVector4(1, 2, 3, 4)).ToVector3();
    EXPECT_EQ(v.x + v.y + v.z, 0.0f);
    CVector2 w = CVariant(5).ToVector2();
    EXPECT_EQ(w.x + w.y, 0.0f);
    CMatrix4 m = CVariant(2.0f).ToMatrix();
    // In the 16 floats of a 4x4 matrix the diagonal sits at indices 0, 5, 10 and 15, exactly where
    // i % 5 == 0, so this checks for the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], i % 5 == 0 ? 1.0f : 0.0f);
    int x = 0;
    EXPECT_EQ(CVariant(static_cast<void*>(&x)).ToPointer(), &x);
    // A variant that holds no pointer gives nullptr instead of throwing.
    EXPECT_EQ(CVariant(3).ToPointer(), nullptr);
    CVariant copy = CVariant("abc");
    CVariant other = copy;
    EXPECT_STREQ(other.GetText().CStr(), "abc");
}

TEST(Matrix, RotationsProductAndFrustum) {
    // A quarter turn about z takes (1,0,0) to (0,1,0), so positive angles turn counter-clockwise
    // seen from +z.
    CVector3 p = CMatrix4::RotationZ(static_cast<float>(M_PI / 2)).TransformPoint(CVector3(1, 0, 0));
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    // A * B applies B first: translate then rotate differs from rotate then translate.
    CMatrix4 rt = CMatrix4::RotationZ(static_cast<float>(M_PI / 2)) * CMatrix4::Translation(1, 0, 0);
    // Translation acts first, so the origin moves to (1,0,0) and the rotation then takes it to
    // (0,1,0); with rotation first it would end at (1,0,0).
    CVector3 q = rt.TransformPoint(CVector3(0, 0, 0));
    EXPECT_NEAR(q.x, 0, 1e-6);
    EXPECT_NEAR(q.y, 1, 1e-6);
    CMatrix4 y = CMatrix4::RotationY(0.3f);
    // The sine terms of a y rotation have opposite signs at indices 2 and 8, which fixes both the
    // sign convention and the storage order.
    EXPECT_NEAR(y.m[2], -std::sin(0.3f), 1e-6);
    EXPECT_NEAR(y.m[8], std::sin(0.3f), 1e-6);
    CMatrix4 x = CMatrix4::RotationX(0.3f);
    EXPECT_NEAR(x.m[6], std::sin(0.3f), 1e-6);

    float h = 0.0001f;
    CMatrix4 f = CMatrix4::Frustum(0.0001f, 100, h * 1.3333334f, -h * 1.3333334f, h, -h);
    CVector4 clip = f.Transform(CVector4(0, 0, -1, 1));
    EXPECT_NEAR(clip.w, 2.0f, 1e-6);
    EXPECT_EQ(f.m[15], 1.0f);
    EXPECT_EQ(f.m[11], -1.0f);

    CMatrix4 hpb = CMatrix4::HeadingPitchBank(0.4f, -0.2f, 0.1f);
    // Because the rightmost factor acts first, HeadingPitchBank applies bank about z first, then
    // pitch about x, then heading about y.
    CMatrix4 viaProduct = CMatrix4::RotationY(0.4f) * CMatrix4::RotationX(-0.2f) * CMatrix4::RotationZ(0.1f);
    // A pure rotation is orthonormal, so its product with its transpose must be the identity.
    CMatrix4 id = hpb * hpb.Transposed();
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(hpb.m[i], viaProduct.m[i]);
        EXPECT_NEAR(id.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6);
    }
    CMatrix4 a = CMatrix4::Translation(1, 2, 3) * hpb;
    CMatrix4 back = a * a.Inverse();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5);
}

// The view maps the eye to the origin and the target onto -z; a slanted up
// still gives an orthonormal rotation; a degenerate view stays finite.
TEST(Matrix, LookAtPutsTheTargetAheadOfTheEye) {
    CVector3 eye(3, 2, 5), target(-1, 0.5f, -2);
    CMatrix4 view = CMatrix4::LookAt(eye, target, CVector3(0.2f, 1, 0.3f));
    CVector3 e = view.TransformPoint(eye);
    EXPECT_NEAR(e.Length(), 0, 1e-5);
    CVector3 t = view.TransformPoint(target);
    EXPECT_NEAR(t.x, 0, 1e-5);
    EXPECT_NEAR(t.y, 0, 1e-5);
    // The target lands on the -z axis at its distance from the eye: target - eye is (-4, -1.5,
    // -7), whose length is sqrt(67.25) ≈ 8.2, so t.z ≈ -8.2.
    EXPECT_NEAR(t.z, -(target - eye).Length(), 1e-4);
    CMatrix4 rotation = view;
    // Zeroing entries 12 to 14 removes the translation, so only the rotation is left to test, even
    // though the up vector is neither unit length nor perpendicular to the view direction.
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    CMatrix4 id = rotation * rotation.Transposed();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(id.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6) << i;
    // Up stays up: a point above the eye (in up's direction) is above the view axis.
    EXPECT_GT(view.TransformPoint(eye + CVector3(0, 1, 0)).y, 0);

    // Both cases give no usable direction: eye and target are the same point, or the view runs
    // along up. The test only asks that every entry stays finite.
    CMatrix4 same = CMatrix4::LookAt(eye, eye, CVector3(0, 1, 0));
    CMatrix4 alongUp = CMatrix4::LookAt(CVector3(0, 0, 0), CVector3(0, 5, 0), CVector3(0, 1, 0));
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isfinite(same.m[i])) << i;
        EXPECT_TRUE(std::isfinite(alongUp.m[i])) << i;
    }
}

TEST(Vector, InsideCubeIsStrict) {
    CVector3 c(0, 0, 0);
    // With centre at the origin and size 1, a point at 0.5 on x is inside, but one exactly at 1
    // counts as outside.
    EXPECT_TRUE(CVector3(0.5f, 0, 0).InsideCube(c, 1));
    EXPECT_FALSE(CVector3(1, 0, 0).InsideCube(c, 1));
    EXPECT_FLOAT_EQ(CVector3(3, 4, 0).Length(), 5.0f);
    // Normalizing the zero vector gives zeros rather than the NaN a plain division would produce.
    CVector3 zero = CVector3().Normalized();
    EXPECT_EQ(zero.x, 0.0f);
}
