// test_lwscene.cpp - LightWave motion envelopes and scenes: the evaluation
// rules on small fixtures, and the real scenes in tests/data/lws.
#include "formats/lwscene.h"
#include "support/capture_sink.h"

#include <vorn/func/filestream.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Mirrors one key line in the order EnvelopeBlock writes it: value, time, shape, then six shape
// parameters p[0] to p[5]. The tests below use shape 0 for TCB, 1 for Hermite, 3 for linear, 4 for
// stepped and 5 for Bezier2, and GetKey exposes p[3] as p4 and p[5] as p6.
struct K {
    float value, time;
    int shape;
    float p[6];
};

// Builds an envelope's text as a scene holds it: the "{ Envelope" line, the key count taken from
// the vector, one Key line per key and a Behaviors line. It writes no closing brace; callers add
// one when they need it. Values and times use %.9g so a float survives the round trip through
// text. The six parameters use %g, six significant digits, so 1/3 is written as 0.333333.
std::string EnvelopeBlock(const std::vector<K>& keys, int pre = 1, int post = 1) {
    std::string s = "{ Envelope\n  " + std::to_string(keys.size()) + "\n";
    char line[256];
    for (const K& k : keys) {
        snprintf(line, sizeof line, "  Key %.9g %.9g %d %g %g %g %g %g %g\n", k.value, k.time, k.shape, k.p[0], k.p[1],
                 k.p[2], k.p[3], k.p[4], k.p[5]);
        s += line;
    }
    // Pre and post behaviour default to 1, which OutOfRangeBehaviours shows holds the end keys'
    // values constant.
    s += "  Behaviors " + std::to_string(pre) + " " + std::to_string(post) + "\n";
    return s;
}

// Parses the generated block into a fresh envelope. A failed read is recorded as a test failure,
// but the envelope is still returned, so the calling test goes on with whatever was read.
CEnvelope Envelope(const std::vector<K>& keys, int pre = 1, int post = 1) {
    CEnvelope e;
    std::string block = EnvelopeBlock(keys, pre, post);
    EXPECT_TRUE(e.ReadEnvelope(NVorn::String(block.c_str())));
    return e;
}

// A channel block as it stands in a scene: header line, envelope, "}\n".
std::string Channel(int index, float value, float time = 0) {
    // A single linear key (shape 3) with the default constant behaviours, so the channel reads the
    // given value at every time.
    return "Channel " + std::to_string(index) + "\n" + EnvelopeBlock({{value, time, 3, {}}}) + "}\n";
}

// Writes a motion section: the kind line, a NumChannels line giving the vector's size, and one
// constant channel per value, numbered from 0.
std::string Motion(const char* kind, const std::vector<float>& values) {
    std::string s = std::string(kind) + "\nNumChannels " + std::to_string(values.size()) + "\n";
    for (size_t i = 0; i < values.size(); ++i) s += Channel(static_cast<int>(i), values[i]);
    return s;
}

// Returns the nine channel values of an object motion in channel order: position x, y, z, heading,
// pitch, bank, then the one uniform scale three times. The defaults give the origin, no rotation
// and scale 1.
std::vector<float> Pose(float x = 0, float y = 0, float z = 0, float h = 0, float p = 0, float b = 0, float s = 1) {
    return {x, y, z, h, p, b, s, s, s};
}

// The text is handed over as pointer and length, so no terminating NUL is relied on; the length is
// narrowed to int.
void LoadScene(CScene& scene, const std::string& text) { scene.LoadText(text.c_str(), static_cast<int>(text.size())); }

void ExpectVec(const CVector3& v, float x, float y, float z, float tol = 1e-4f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// True only when all sixteen entries are finite; used wherever degenerate input must still give a
// usable matrix.
bool Finite(const CMatrix4& m) {
    for (float f : m.m)
        if (!std::isfinite(f)) return false;
    return true;
}

// Header placed before every fixture scene; UnopenedStreamFails shows that its first two lines
// alone already load as a scene of zero items.
const char* kHeader = "LWSC\n3\n\nFirstFrame 1\n\n";

} // namespace

// --- envelopes ---------------------------------------------------------------

TEST(Envelope, ReadsKeysBehavioursAndRejectsNonEnvelopes) {
    // The first key sets all six parameters so each can be told apart, and pre and post behaviours
    // differ (2 and 4) so a swap between them would show.
    CEnvelope e = Envelope({{1.5f, 0.25f, 1, {1, 2, 3, 4, 5, 6}}, {2, 1, 5, {}}}, 2, 4);
    ASSERT_EQ(e.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(e.GetKey(0).value, 1.5f);
    EXPECT_FLOAT_EQ(e.GetKey(0).time, 0.25f);
    EXPECT_EQ(e.GetKey(0).shape, 1);
    EXPECT_FLOAT_EQ(e.GetKey(0).p4, 4);
    EXPECT_FLOAT_EQ(e.GetKey(0).p6, 6);
    EXPECT_EQ(e.GetPreBehaviour(), 2);
    EXPECT_EQ(e.GetPostBehaviour(), 4);

    CEnvelope bad;
    // A block that does not open with "{ Envelope" is refused, and so is a negative key count.
    EXPECT_FALSE(bad.ReadEnvelope(NVorn::String("{ Something\n 1\n Key 1 0 0\n")));
    EXPECT_FALSE(bad.ReadEnvelope(NVorn::String("{ Envelope\n -1\n")));

    // A key count of 0 is read as one (zero) key.
    CEnvelope zero;
    EXPECT_TRUE(zero.ReadEnvelope(NVorn::String("{ Envelope\n  0\n  Behaviors 1 1\n")));
    EXPECT_EQ(zero.GetKeyCount(), 1);
}

TEST(Envelope, BadKeyLinesAndMissingBehavioursAreLogged) {
    CCaptureSink sink;
    CEnvelope e;
    // The second line is not a Key line, yet the read still returns true and logs that line. Key 1
    // keeps value 0. Because no Behaviors line follows, both behaviours keep the value 1.
    EXPECT_TRUE(e.ReadEnvelope(NVorn::String("{ Envelope\n  2\n  Key 5 0 3 0 0 0 0 0 0\n  Kez 7 1\n")));
    // The logged line is accepted with or without its leading spaces.
    EXPECT_TRUE(sink.Contains("CEnvelope::ReadEnvelope: Fucked up key:   Kez 7 1") ||
                sink.Contains("CEnvelope::ReadEnvelope: Fucked up key: Kez 7 1"));
    EXPECT_TRUE(sink.Contains("CEnvelope::ReadEnvelope: No Pre/post Behaviors found"));
    EXPECT_FLOAT_EQ(e.GetKey(1).value, 0); // left as it was
    EXPECT_EQ(e.GetPreBehaviour(), 1);
    EXPECT_EQ(e.GetPostBehaviour(), 1);
}

TEST(Envelope, HugeKeyCountIsBoundedByTheBlock) {
    CEnvelope e;
    // Only one Key line follows a declared count of two billion, and the test expects at most
    // three keys, so the declared count does not size the key array; the block's text bounds it.
    EXPECT_TRUE(e.ReadEnvelope(NVorn::String("{ Envelope\n  2000000000\n  Key 5 0 3 0 0 0 0 0 0\n  Behaviors 1 1\n")));
    EXPECT_LE(e.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(e.GetKey(0).value, 5);
}

TEST(Envelope, OneKeyBehaviours) {
    // Each case sets one behaviour for both ends and gives the value expected outside the single
    // key (time 1, value 7). Behaviours 0 and 5 give 0 there; 1 to 4 give 7.
    struct Case {
        int behaviour;
        float outside;
    } cases[] = {{0, 0}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 0}};
    for (const Case& c : cases) {
        CEnvelope e = Envelope({{7, 1, 0, {}}}, c.behaviour, c.behaviour);
        EXPECT_FLOAT_EQ(e.Evaluate(1), 7) << c.behaviour;
        EXPECT_FLOAT_EQ(e.Evaluate(-3), c.outside) << c.behaviour;
        EXPECT_FLOAT_EQ(e.Evaluate(5), c.outside) << c.behaviour;
    }
}

TEST(Envelope, OutOfRangeBehaviours) {
    // Linear keys (0, 0) and (2, 4).
    std::vector<K> keys = {{0, 0, 3, {}}, {4, 2, 3, {}}};
    // Post behaviour 2 repeats the span with period 2, so time 2.5 reads as time 0.5, that is 0.5
    // × 2 = 1.
    CEnvelope repeat = Envelope(keys, 1, 2);
    EXPECT_NEAR(repeat.Evaluate(2.5f), repeat.Evaluate(0.5f), 1e-5f);
    EXPECT_NEAR(repeat.Evaluate(0.5f), 1.0f, 1e-6f);

    // Behaviour 3 mirrors the span at its end key: time 3 lies 1 past time 2 and reads as time 1,
    // and time 2.5 reads as time 1.5.
    CEnvelope osc = Envelope(keys, 3, 3);
    EXPECT_NEAR(osc.Evaluate(3), osc.Evaluate(1), 1e-5f);
    EXPECT_NEAR(osc.Evaluate(2.5f), osc.Evaluate(1.5f), 1e-5f);

    // Post behaviour 4 repeats the span and adds the rise of one period. With keys (0, 0) and (1,
    // 10), time 1.5 reads as time 0.5 (5) plus 10, giving 15.
    CEnvelope offset = Envelope({{0, 0, 3, {}}, {10, 1, 3, {}}}, 1, 4);
    EXPECT_NEAR(offset.Evaluate(1.5f), 10 + offset.Evaluate(0.5f), 1e-4f);

    // Behaviour 1 holds the first key's value 0 before the keys and the last key's value 4 after
    // them.
    CEnvelope constant = Envelope(keys, 1, 1);
    EXPECT_FLOAT_EQ(constant.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(constant.Evaluate(9), 4);
    // Pre 0 gives 0 before the keys. Post 5 gives 0 at time 9 instead of carrying on the slope.
    CEnvelope reset = Envelope(keys, 0, 5);
    EXPECT_FLOAT_EQ(reset.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(reset.Evaluate(9), 0);
    // An unknown behaviour extends the last span.
    CEnvelope other = Envelope(keys, 9, 9);
    // The last span rises 2 per second from (2, 4), so one second later the value is 4 + 2 = 6.
    EXPECT_NEAR(other.Evaluate(3), 6, 1e-5f);
}

TEST(Envelope, SpanShapes) {
    // A linear span from 0 to 4 over two seconds reads 1 a quarter of the way along.
    EXPECT_NEAR(Envelope({{0, 0, 3, {}}, {4, 2, 3, {}}}).Evaluate(0.5f), 1.0f, 1e-6f);
    // A stepped end key holds the start value up to and including its time.
    CEnvelope stepped = Envelope({{1, 0, 4, {}}, {5, 2, 4, {}}, {9, 3, 4, {}}});
    EXPECT_FLOAT_EQ(stepped.Evaluate(1.9f), 1);
    EXPECT_FLOAT_EQ(stepped.Evaluate(2.0f), 1);
    EXPECT_FLOAT_EQ(stepped.Evaluate(2.5f), 5);
    // Hermite with explicit tangents: h3 * out + h4 * in at u = 0.5.
    CEnvelope herm = Envelope({{0, 0, 1, {0, 0, 0, 0, 2, 0}}, {0, 1, 1, {0, 0, 0, 4, 0, 0}}});
    EXPECT_NEAR(herm.Evaluate(0.5f), 0.125f * 2 + (-0.125f) * 4, 1e-6f);
    // Unknown shape gives 0.
    EXPECT_FLOAT_EQ(Envelope({{3, 0, 3, {}}, {3, 1, 9, {}}}).Evaluate(0.5f), 0);
}

TEST(Envelope, TcbWithZeroParametersIsCatmullRom) {
    // Keys one second apart with values 0, 2, 1, 3, −1 and all TCB parameters zero.
    std::vector<float> v = {0, 2, 1, 3, -1};
    std::vector<K> keys;
    for (size_t i = 0; i < v.size(); ++i) keys.push_back({v[i], static_cast<float>(i), 0, {}});
    CEnvelope e = Envelope(keys);
    // Only spans 1→2 and 2→3 are checked, the ones with a neighbouring key on both sides; i + 2 <
    // 5 stops before the last span.
    for (int i = 1; i + 2 < static_cast<int>(v.size()); ++i) {
        for (float u : {0.25f, 0.5f, 0.75f}) {
            float p0 = v[i - 1], p1 = v[i], p2 = v[i + 1], p3 = v[i + 2];
            // The uniform Catmull-Rom segment from p1 to p2. For example, i = 1 and u = 0.5 give
            // p0..p3 = 0, 2, 1, 3, so 0.5 × (4 + 0.5 − 2.25 + 0.75) = 1.5.
            float cr = 0.5f * ((2 * p1) + (-p0 + p2) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                               (-p0 + 3 * p1 - 3 * p2 + p3) * u * u * u);
            EXPECT_NEAR(e.Evaluate(i + u), cr, 1e-5f) << i << " " << u;
        }
    }
}

TEST(Envelope, Bezier2FollowsItsHandles) {
    // Handles a third of the way along make x(u) = t: a straight line.
    CEnvelope line = Envelope({{0, 0, 5, {0, 0, 1.0f / 3, 1.0f / 3, 0, 0}}, {1, 1, 5, {-1.0f / 3, -1.0f / 3, 0, 0, 0, 0}}});
    for (float t : {0.1f, 0.5f, 0.9f}) EXPECT_NEAR(line.Evaluate(t), t, 1e-3f);
    // Flat handles ease in and out: symmetric about the middle.
    CEnvelope ease = Envelope({{0, 0, 5, {0, 0, 0.5f, 0, 0, 0}}, {1, 1, 5, {-0.5f, 0, 0, 0, 0, 0}}});
    EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-3f);
    EXPECT_LT(ease.Evaluate(0.1f), 0.1f);
    // Handles that make x(u) fold back still end the search with a finite value.
    CEnvelope fold = Envelope({{0, 0, 5, {0, 0, 5, 3, 0, 0}}, {1, 1, 5, {-7, 2, 0, 0, 0, 0}}});
    for (float t = 0; t <= 1; t += 0.05f) EXPECT_TRUE(std::isfinite(fold.Evaluate(t)));
}

TEST(Envelope, EqualKeyTimesGiveTheEarlierKeyAndNoNaN) {
    for (int shape = 0; shape <= 5; ++shape) {
        // The middle two keys share time 1, making one span zero long; this is checked for every
        // shape 0 to 5, including at the shared time itself.
        CEnvelope e = Envelope({{1, 0, shape, {}}, {3, 1, shape, {}}, {8, 1, shape, {}}, {9, 2, shape, {}}});
        for (float t : {0.5f, 1.0f, 1.5f, 2.0f}) EXPECT_FALSE(std::isnan(e.Evaluate(t))) << shape;
        // Only two keys, both at time 1, with behaviour 9 at both ends. Time 1 reads the earlier
        // key's 3, and time 5, beyond the zero-length span, still gives a number.
        CEnvelope two = Envelope({{3, 1, shape, {}}, {8, 1, shape, {}}}, 9, 9);
        EXPECT_FLOAT_EQ(two.Evaluate(1), 3) << shape;
        EXPECT_FALSE(std::isnan(two.Evaluate(5))) << shape;
    }
    // Numbers that are not finite read as 0.
    CEnvelope inf;
    // The first key's value is inf and its first parameter nan, and the second key's time 1e39
    // overflows float. All of these read as 0, so both keys sit at time 0; there is also no
    // Behaviors line.
    ASSERT_TRUE(inf.ReadEnvelope(NVorn::String("{ Envelope\n  2\n  Key inf 0 0 nan 0 0 0 0 0\n  Key 1 1e39 3 0 0 0 0 0 0\n")));
    EXPECT_FLOAT_EQ(inf.GetKey(0).value, 0);
    EXPECT_FLOAT_EQ(inf.GetKey(1).time, 0);
    EXPECT_FALSE(std::isnan(inf.Evaluate(0.5f)));
    // Repeat over an enormous time stays a number.
    CEnvelope far = Envelope({{0, 0, 0, {}}, {1, 1e-30f, 0, {}}}, 2, 4);
    EXPECT_FALSE(std::isnan(far.Evaluate(1e30f)));
}

// --- scenes: fixtures ------------------------------------------------------------

TEST(Scene, SectionsKindsNamesAndFiles) {
    // Item order is ship, two nulls named Null, a light and a null both named Key Light, a camera
    // and a master channel: seven items. Names repeated across items are numbered in order over
    // all kinds, so the light becomes "Key Light (1)" and the later null "Key Light (2)".
    std::string text = std::string(kHeader) +
                       "LoadObjectLayer 1 Objects/ship.lwo\nShowObject 6 7\n" + Motion("ObjectMotion", Pose()) +
                       "AddNullObject Null\n" + Motion("ObjectMotion", Pose()) +
                       "AddNullObject Null\n" + Motion("ObjectMotion", Pose()) +
                       "AddLight\nLightName Key Light\nShowLight 0 7\n" + Motion("LightMotion", Pose()) +
                       "AddNullObject Key Light\n" + Motion("ObjectMotion", Pose()) +
                       "AddCamera\nCameraName Camera\n" + Motion("CameraMotion", {0, 0, 0, 0, 0, 0}) +
                       "Plugin MasterHandler 1 LW_MasterChannel\n{ MasterChannel\n  Meta\n  \"Fade\" 0\n  Envelope\n" +
                       "{ Envelope\n  2\n  Key 0 0 3 0 0 0 0 0 0\n  Key 10 2 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n}\n" +
                       "LoadObject old.lwo\n";
    CScene scene;
    LoadScene(scene, text);
    ASSERT_EQ(scene.GetItemCount(), 7); // "LoadObject" is no known kind
    ASSERT_EQ(scene.GetObjectCount(), 4);
    ASSERT_EQ(scene.GetCameraCount(), 1);
    ASSERT_EQ(scene.GetMasterCount(), 1);
    // The layer line keeps only the file part of "Objects/ship.lwo", and the object name also
    // drops the extension.
    EXPECT_STREQ(scene.GetObjectName(0), "ship");
    EXPECT_STREQ(scene.GetObject(0)->GetFileName(), "ship.lwo");
    EXPECT_STREQ(scene.GetObjectName(1), "Null (1)");
    EXPECT_STREQ(scene.GetObjectName(2), "Null (2)");
    EXPECT_STREQ(scene.GetItem(3)->GetName(), "Key Light (1)");
    EXPECT_STREQ(scene.GetObjectName(3), "Key Light (2)");
    EXPECT_STREQ(scene.GetCameraName(0), "Camera");
    EXPECT_STREQ(scene.GetMasterName(0), "Fade");
    // The Fade envelope is linear from 0 at time 0 to 10 at time 2, so at time 1 master 0 reads 5.
    // Master index 1 does not exist and reads 0.
    EXPECT_NEAR(scene.GetMasterValue(1, 0), 5, 1e-5f);
    EXPECT_FLOAT_EQ(scene.GetMasterValue(1, 1), 0);
    EXPECT_EQ(scene.FindObject("ship"), 0);
    // Lookup needs the whole name, and cameras are not objects, so both names miss.
    EXPECT_EQ(scene.FindObject("Cam"), -1);
    EXPECT_EQ(scene.FindObject("Camera"), -1);
    // Objects carry the nine pose channels; cameras carry the six that their motion block
    // declares.
    EXPECT_EQ(scene.GetObject(1)->GetChannelCount(), 9);
    EXPECT_EQ(scene.GetCamera(0)->GetChannelCount(), 6);
}

TEST(Scene, PluginLineEndsTheObjectSection) {
    // The Plugin line after ShowObject closes the object's section, so the motion block that
    // follows is not attached: no motion kind, no channels. The object stays at the origin instead
    // of x = 5, even with a ParentItem line naming object 0 after it.
    std::string text = std::string(kHeader) + "AddNullObject A\nShowObject 6 7\nPlugin ItemShape 1 Foo\n" +
                       Motion("ObjectMotion", Pose(5)) + "ParentItem 10000000\n";
    CScene scene;
    LoadScene(scene, text);
    ASSERT_EQ(scene.GetObjectCount(), 1);
    EXPECT_EQ(scene.GetObject(0)->GetMotionKind(), 0);
    EXPECT_EQ(scene.GetObject(0)->GetChannelCount(), 0);
    ExpectVec(scene.GetObjectMatrix(0, 0, false).GetTranslation(), 0, 0, 0);
}

TEST(Scene, WrongChannelCountGivesIdentity) {
    // An object motion with six channels where nine are expected: the kind is recorded as 1, but
    // the channels are dropped, so evaluation gives 0 and the matrix is the identity.
    std::string text = std::string(kHeader) + "AddNullObject A\n" + Motion("ObjectMotion", {1, 2, 3, 4, 5, 6});
    CScene scene;
    LoadScene(scene, text);
    ASSERT_EQ(scene.GetObjectCount(), 1);
    EXPECT_EQ(scene.GetObject(0)->GetMotionKind(), 1);
    EXPECT_EQ(scene.GetObject(0)->GetChannelCount(), 0);
    EXPECT_FLOAT_EQ(scene.GetObject(0)->Evaluate(0, 0), 0);
    CMatrix4 m = scene.GetObjectMatrix(0, 0, false);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], CMatrix4()[i]);
}

TEST(Scene, WorldMatrixTransformRotationScaleAndInverse) {
    std::string text = std::string(kHeader) + "AddNullObject A\n" +
                       Motion("ObjectMotion", Pose(1, 2, 3, 0.5f, 0.25f, -0.75f, 2));
    CScene scene;
    LoadScene(scene, text);
    // Pose: x 1, y 2, z 3, heading 0.5, pitch 0.25, bank −0.75, scale 2.
    CMatrix4 w = scene.GetObjectMatrix(0, 0, false);
    // Z is negated; the origin lands on the translation.
    ExpectVec(w.GetTranslation(), 1, 2, -3);
    // Scale 2: the basis vectors are twice as long.
    ExpectVec(CVector3(CVector3(w[0], w[1], w[2]).Length(), 0, 0), 2, 0, 0);
    // R = RotY(-H) RotX(-P) RotZ(B)
    CMatrix4 expect = CMatrix4::Translation(1, 2, -3) * CMatrix4::RotationY(-0.5f) * CMatrix4::RotationX(-0.25f) *
                      CMatrix4::RotationZ(-0.75f) * CMatrix4::Scale(2, 2, 2);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(w[i], expect[i], 1e-5f);
    // The same object fetched by name with the inverse flag; world times inverse must give the
    // identity.
    CMatrix4 inv = scene.GetObjectMatrix(0, "A", true);
    CMatrix4 id = w * inv;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(id[i], CMatrix4()[i], 1e-5f);
    // The inverse scales by 0.5.
    EXPECT_NEAR(CVector3(inv[0], inv[1], inv[2]).Length(), 0.5f, 1e-5f);
    // Unknown names and indices give the identity.
    EXPECT_FLOAT_EQ(scene.GetObjectMatrix(0, "B", false)[12], 0);
    EXPECT_FLOAT_EQ(scene.GetObjectMatrix(0, 7, false)[12], 0);
}

TEST(Scene, ParentsLinksAndLoops) {
    // Three objects; the third is parented to the first (10000000), a fourth
    // to a light id (ignored); two more parent each other in a loop.
    std::string text = std::string(kHeader) + "AddNullObject A\n" + Motion("ObjectMotion", Pose(1)) +
                       "AddNullObject B\n" + Motion("ObjectMotion", Pose(0, 5)) + "ParentItem 10000002\n" +
                       "AddNullObject C\n" + Motion("ObjectMotion", Pose(0, 0, -1)) + "ParentItem 10000000\n" +
                       "AddNullObject D\n" + Motion("ObjectMotion", Pose(2)) + "ParentItem 20000000\n" +
                       "AddNullObject E\n" + Motion("ObjectMotion", Pose(1)) + "ParentItem 10000005\n" +
                       "AddNullObject F\n" + Motion("ObjectMotion", Pose(1)) + "ParentItem 10000004\n" +
                       "AddNullObject G\n" + Motion("ObjectMotion", Pose(1)) + "ParentItem 10000006\n";
    CScene scene;
    LoadScene(scene, text);
    ASSERT_EQ(scene.GetObjectCount(), 7);
    // C's own (0, 0, −1), with Z negated, adds (0, 0, 1) to A's (1, 0, 0), giving (1, 0, 1). B,
    // parented to C by 10000002, adds (0, 5, 0), giving (1, 5, 1). D keeps only its own (2, 0, 0).
    ExpectVec(scene.GetObjectMatrix(0, "C", false).GetTranslation(), 1, 0, 1);
    ExpectVec(scene.GetObjectMatrix(0, "B", false).GetTranslation(), 1, 5, 1);
    ExpectVec(scene.GetObjectMatrix(0, "D", false).GetTranslation(), 2, 0, 0);
    // Inversion holds through a parent chain too: B's world matrix times its inverse is the
    // identity.
    CMatrix4 b = scene.GetObjectMatrix(0, "B", false) * scene.GetObjectMatrix(0, "B", true);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(b[i], CMatrix4()[i], 1e-5f);
    // The loops end; each step adds 1 to X, so the result is bounded by the item count.
    for (const char* n : {"E", "F", "G"}) {
        CMatrix4 m = scene.GetObjectMatrix(0, n, false);
        EXPECT_TRUE(Finite(m));
        EXPECT_LE(m[12], scene.GetItemCount() + 1.0f);
        EXPECT_GE(m[12], 1.0f);
    }
}

TEST(Scene, CameraSelectionAndTargetMode) {
    std::string text = std::string(kHeader) + "AddNullObject Target\n" + Motion("ObjectMotion", Pose(0, 0, 10)) +
                       "AddCamera\nCameraName Camera\n" + Motion("CameraMotion", {0, 0, 0, 0, 0, 0}) +
                       "HController 1\nPController 1\nTargetItem 10000000\n" +
                       "AddCamera\nCameraName Free\n" + Motion("CameraMotion", {0, 5, 0, 1.0f, 0, 0}) +
                       "TargetItem 10000000\n";
    CScene scene;
    LoadScene(scene, text);
    ASSERT_EQ(scene.GetCameraCount(), 2);
    // Both controller lines are set, giving flags 3, and the target id is kept as parsed from its
    // hex text, 0x10000000.
    EXPECT_EQ(scene.GetCamera(0)->GetControllerFlags(), 3);
    EXPECT_EQ(scene.GetCamera(0)->GetTargetId(), 0x10000000);
    // The second camera has a TargetItem line but no controller lines, and its target id reads −1.
    EXPECT_EQ(scene.GetCamera(1)->GetControllerFlags(), 0);
    EXPECT_EQ(scene.GetCamera(1)->GetTargetId(), -1);
    // The target sits at (0, 0, -10): the look-at view maps it onto -Z.
    CMatrix4 view = scene.GetCameraMatrix(0, "Cam");
    ExpectVec(view.TransformPoint(CVector3(0, 0, -10)), 0, 0, -10);
    ExpectVec(view.TransformPoint(CVector3(0, 1, 0)), 0, 1, 0);
    // Without controllers the camera uses its own channels: the inverse world matrix.
    CMatrix4 free = scene.GetCameraMatrix(0, "Free");
    CMatrix4 world = scene.GetCamera(1)->GetMatrix(0, false);
    CMatrix4 id = free * world;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(id[i], CMatrix4()[i], 1e-5f);
    ExpectVec(scene.GetCameraPosition(0, "Free"), 0, 5, 0);
    // Empty or unmatched names give the first camera.
    ExpectVec(scene.GetCameraMatrix(0, "").TransformPoint(CVector3(0, 0, -10)), 0, 0, -10);
    ExpectVec(scene.GetCameraMatrix(0, "Nope").TransformPoint(CVector3(0, 0, -10)), 0, 0, -10);
    CScene empty;
    // A scene without cameras gives the identity view and the origin as position.
    EXPECT_FLOAT_EQ(empty.GetCameraMatrix(0, "")[12], 0);
    ExpectVec(empty.GetCameraPosition(0, ""), 0, 0, 0);
}

TEST(Scene, KeyPathAndTimes) {
    // Channel 0 gets three linear keys with values 1, 2, 3 at times 0.5, 1 and 4; channels 1 to 8
    // each get one key of value 7 at time 2.
    std::string env3 = "{ Envelope\n  3\n  Key 1 0.5 3 0 0 0 0 0 0\n  Key 2 1 3 0 0 0 0 0 0\n"
                       "  Key 3 4 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
    std::string env1 = "{ Envelope\n  1\n  Key 7 2 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
    std::string text = std::string(kHeader) + "AddNullObject P\nObjectMotion\nNumChannels 9\n";
    for (int c = 0; c < 9; ++c) text += "Channel " + std::to_string(c) + "\n" + (c == 0 ? env3 : env1);
    CScene scene;
    LoadScene(scene, text);
    // Starting at −2 lets the checks prove that the call writes the index both when it finds the
    // object and when it does not.
    int index = -2;
    NVorn::CDynamicArray<CVector3> points;
    ASSERT_TRUE(scene.GetObjectKeyPath("P", index, points));
    EXPECT_EQ(index, 0);
    // One point per key of channel 0, with Y and Z taken from channels 1 and 2 (7 each).
    ASSERT_EQ(points.Count(), 3);
    ExpectVec(points[0], 1, 7, 7); // raw values, Z not negated
    ExpectVec(points[2], 3, 7, 7);
    EXPECT_FALSE(scene.GetObjectKeyPath("Q", index, points));
    EXPECT_EQ(index, -1);
    // Start and end follow the earliest and latest key times, 0.5 and 4; index 3 names no object
    // and gives 0 for both.
    EXPECT_FLOAT_EQ(scene.GetObjectStartTime(0), 0.5f);
    EXPECT_FLOAT_EQ(scene.GetObjectEndTime(0), 4);
    EXPECT_FLOAT_EQ(scene.GetObjectStartTime(3), 0);
    EXPECT_FLOAT_EQ(scene.GetObjectEndTime(3), 0);
}

TEST(Scene, HexIdsAndBadEnvelopes) {
    // Each case pairs an id text with its expected value: an empty string, nine digits and a
    // trailing carriage return each give 0, a 0x prefix is accepted, and FFFFFFFF reaches the top
    // of the unsigned range.
    struct Case {
        const char* text;
        unsigned int value;
    } cases[] = {{"10000002", 0x10000002u}, {"0x1f", 0x1fu}, {"1000000e", 0x1000000eu}, {"", 0},
                 {"100000000", 0}, {"10000002\r", 0}, {"1z", 0x10u}, {"FFFFFFFF", 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        // The text span stops before the terminating NUL.
        CSceneText t(c.text, c.text + strlen(c.text));
        EXPECT_EQ(ParseSceneHexId(t), c.value) << c.text;
    }
    CCaptureSink sink;
    // Channel 0 opens with "{ Nothing" instead of an envelope: the failure is logged, and the
    // object still loads.
    std::string text = std::string(kHeader) + "AddNullObject A\nObjectMotion\nNumChannels 9\nChannel 0\n{ Nothing\n}\n";
    CScene scene;
    LoadScene(scene, text);
    EXPECT_TRUE(sink.Contains("CSceneObject::ReadObject: Fucked Envelope: { Nothing"));
    EXPECT_EQ(scene.GetObjectCount(), 1);
}

// --- scenes: real files ------------------------------------------------------

namespace {
// Paths resolve under TEST_DATA_DIR/lws; Load returns false when the file cannot be opened, as
// UnopenedStreamFails shows.
bool LoadFile(CScene& scene, const char* name) {
    std::string path = std::string(TEST_DATA_DIR) + "/lws/" + name;
    NVorn::CFileReader reader(path.c_str());
    return scene.Load(reader);
}
} // namespace

TEST(SceneFiles, MoveXFamilyLoadAndEvaluate) {
    // The files cover post behaviours linear, offset repeat, repeat and reset, mixed pre and post
    // behaviours, and the Bezier, Hermite, linear and stepped shapes.
    const char* files[] = {"move_x.lws", "move_x_post_linear.lws", "move_x_post_offset_repeat.lws",
                           "move_x_post_repeat.lws", "move_x_post_reset.lws", "move_y_pre_ofrep_post_osc.lws",
                           "move_xz_bezier.lws", "move_xz_hermite.lws", "move_xz_linear.lws", "move_xz_stepped.lws"};
    for (const char* f : files) {
        CScene scene;
        ASSERT_TRUE(LoadFile(scene, f)) << f;
        ASSERT_GE(scene.GetObjectCount(), 1) << f;
        EXPECT_EQ(scene.GetCameraCount(), 1) << f;
        EXPECT_EQ(scene.GetObject(0)->GetChannelCount(), 9) << f;
        // About 25 times from −3 to just under 6, before, inside and after the keys, so every
        // out-of-range behaviour is evaluated for the world matrix, its inverse and the camera
        // view.
        for (float t = -3; t < 6; t += 0.37f) {
            EXPECT_TRUE(Finite(scene.GetObjectMatrix(t, 0, false))) << f;
            EXPECT_TRUE(Finite(scene.GetObjectMatrix(t, 0, true))) << f;
            EXPECT_TRUE(Finite(scene.GetCameraMatrix(t, ""))) << f;
        }
    }
    // move_x: three TCB keys on X at 0, 2/3 and 4/3 s, constant behaviours.
    CScene scene;
    ASSERT_TRUE(LoadFile(scene, "move_x.lws"));
    // Later format versions put the item id before the path: it stays part
    // of the name, as the layer line's third token onwards is the path.
    EXPECT_STREQ(scene.GetObject(0)->GetFileName(), "10000000 simple_cube.lwo");
    EXPECT_STREQ(scene.GetObjectName(0), "10000000 simple_cube");
    EXPECT_NEAR(scene.GetObject(0)->Evaluate(0, 0), 0, 1e-6f);
    // At 2/3 s the value is the middle key's. At 10 s, past the last key, the constant post
    // behaviour holds the last key's value.
    EXPECT_NEAR(scene.GetObject(0)->Evaluate(2.0f / 3, 0), 2.0691125f, 1e-5f);
    EXPECT_NEAR(scene.GetObject(0)->Evaluate(10, 0), -2.3748658f, 1e-5f);
    // Post behaviour 0 (reset) and 5 (linear) read 0 after the last key.
    CScene reset, linear;
    ASSERT_TRUE(LoadFile(reset, "move_x_post_reset.lws"));
    ASSERT_TRUE(LoadFile(linear, "move_x_post_linear.lws"));
    // Each file is read with the post behaviour it is named for, and both read 0 at 50 s.
    EXPECT_EQ(reset.GetObject(0)->GetChannel(0).GetPostBehaviour(), 0);
    EXPECT_FLOAT_EQ(reset.GetObject(0)->Evaluate(50, 0), 0);
    EXPECT_EQ(linear.GetObject(0)->GetChannel(0).GetPostBehaviour(), 5);
    EXPECT_FLOAT_EQ(linear.GetObject(0)->Evaluate(50, 0), 0);
}

TEST(SceneFiles, OldFormatLoadsWithoutObjects) {
    // The file loads, but none of its items becomes an object or gets channels; the camera view is
    // still finite.
    CScene scene;
    ASSERT_TRUE(LoadFile(scene, "move_x_oldformat_56.lws"));
    EXPECT_EQ(scene.GetObjectCount(), 0);
    for (int i = 0; i < scene.GetItemCount(); ++i) EXPECT_EQ(scene.GetItem(i)->GetChannelCount(), 0);
    EXPECT_TRUE(Finite(scene.GetCameraMatrix(1, "")));
}

TEST(SceneFiles, QuickDrawHierarchy) {
    CScene scene;
    ASSERT_TRUE(LoadFile(scene, "QuickDraw_v2.2.lws"));
    EXPECT_EQ(scene.GetObjectCount(), 20); // 11 layers and 9 nulls
    EXPECT_EQ(scene.GetCameraCount(), 1);
    EXPECT_STREQ(scene.GetCameraName(0), "Camera");
    EXPECT_EQ(scene.FindObject("QuickDraw--Chasis"), 0);
    // Counts objects with a nonzero parent id; 19 of the 20 are expected to have one.
    int parented = 0;
    for (int i = 0; i < scene.GetObjectCount(); ++i) {
        parented += scene.GetObject(i)->GetParentId() != 0;
        for (float t : {0.0f, 0.5f, 1.0f, 3.0f}) {
            CMatrix4 w = scene.GetObjectMatrix(t, i, false);
            ASSERT_TRUE(Finite(w)) << i;
            // World times inverse at four times must give the identity within 1e-3, looser than
            // the 1e-5 used on the small fixtures.
            CMatrix4 id = w * scene.GetObjectMatrix(t, i, true);
            for (int k = 0; k < 16; ++k) EXPECT_NEAR(id[k], CMatrix4()[k], 1e-3f) << i;
        }
    }
    EXPECT_EQ(parented, 19);
    EXPECT_TRUE(Finite(scene.GetCameraMatrix(0.5f, "Camera")));
}

TEST(SceneFiles, UnopenedStreamFails) {
    CScene scene;
    // A file that cannot be opened makes Load return false.
    NVorn::CFileReader missing("no/such/scene.lws");
    EXPECT_FALSE(scene.Load(missing));
    const char text[] = "LWSC\n3\n";
    // sizeof text − 1 leaves out the NUL; a header with no items loads and gives zero items.
    NVorn::CMemoryReader mem(text, sizeof text - 1);
    EXPECT_TRUE(scene.Load(mem));
    EXPECT_EQ(scene.GetItemCount(), 0);
}
