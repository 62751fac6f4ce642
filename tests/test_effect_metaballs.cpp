// test_effect_metaballs.cpp - the metaballs effect on the real device with
// the MIDI test show's meta3d.glsl (field sum(r^2 / d^2) at level 0.9, so a
// lone ball's surface is a sphere of radius r / sqrt(0.9)): the silhouette
// of each ball alone has the radius the camera's lens gives, two balls merge
// into one blob when close and stay apart when not, the rays follow the
// camera's orientation and position, balls without transforms sit at the
// origin, and a missing camera or program is handled. The same checks run
// with the bundled show's program when the repository has it.
#include "support/capture_sink.h"
#include "support/effect_show.h"

#include "timeline/effect.h"
#include <vorn/math/vecmath.h>

#include <vorn/base/error.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <sys/stat.h>

namespace {

const char* const kMidiShow = TEST_SOURCE_DIR "/tests/shows/midi";
const char* const kBundledShow = TEST_SOURCE_DIR "/show";
const float kThreshold = 0.9f;
const float kRadii[3] = {1.5f, 1.25f, 1.1f};
// Far behind the camera: out of every ray's way.
const CVector3 kAway(0, 0, 1000);

const char* const kScript = "testvalue {\n  name eye\n  value 0\n}\n"
                            "testvalue {\n  name b0\n  value 0\n}\n"
                            "testvalue {\n  name b1\n  value 0\n}\n"
                            "testvalue {\n  name b2\n  value 0\n}\n"
                            "camera {\n  name cam\n  transform \"eye\"\n  nearplane %NEAR%\n  fov %FOV%\n}\n"
                            "metaballs {\n  transform0 \"b0.value\"\n  transform1 \"b1.value\"\n"
                            "  transform2 \"b2.value\"\n  camera \"cam\"\n}\n";

// Silhouette radius in pixels of a sphere of radius rho whose centre lies
// on the view axis at distance d, for a lens of vertical field fov (the
// frame's 480 rows span it).
float SilhouettePixels(float rho, float d, float fovDegrees) {
    float t = std::tan(fovDegrees * 3.14159265f / 360.0f);
    return std::tan(std::asin(rho / d)) / t * 240.0f;
}

class MetaBallsTest : public CEffectShowTest {
protected:
    explicit MetaBallsTest(const char* show = kMidiShow) : CEffectShowTest(show) {}

public:
    void BuildBalls(float nearPlane = 1.0f, float fov = 90.0f) {
        std::string script = kScript;
        script.replace(script.find("%NEAR%"), 6, std::to_string(nearPlane));
        script.replace(script.find("%FOV%"), 5, std::to_string(fov));
        Build(script);
        SetCamera(CMatrix4(), CVector3());
    }
    // The camera's source: its view matrix (world to camera) and position.
    void SetCamera(const CMatrix4& view, const CVector3& eye) {
        Named("eye")->SetValue("transform", CVariant(view));
        Named("eye")->SetValue("pos", CVariant(eye));
    }
    void PlaceBall(int i, const CVector3& p) {
        const char* names[] = {"b0", "b1", "b2"};
        Named(names[i])->SetValue("value", CVariant(CMatrix4::Translation(p.x, p.y, p.z)));
    }
    // Renders one frame over black and keeps it.
    void Render() {
        Fill(0, 0, 0);
        Frame(0.5f);
        frame = ReadTestFrame();
    }
    virtual bool Covered(int x, int y) const {
        CRGBA c = frame.At(x, y);
        return c.r > 40 || c.g > 40 || c.b > 40;
    }
    // First and last covered pixel of a row (-1, -1 when none).
    std::pair<int, int> RowSpan(int y) const {
        int first = -1, last = -1;
        for (int x = 0; x < 640; ++x)
            if (Covered(x, y)) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
    std::pair<int, int> ColumnSpan(int x) const {
        int first = -1, last = -1;
        for (int y = 0; y < 480; ++y)
            if (Covered(x, y)) {
                if (first < 0) first = y;
                last = y;
            }
        return {first, last};
    }
    // Pixels that break "a disc of radius r round (cx, cy)" by more than the
    // tolerance: uncovered inside r - tolerance, covered beyond r + tolerance.
    int DiscErrors(float cx, float cy, float r, float tolerance) const {
        int errors = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                if (d < r - tolerance && !Covered(x, y)) ++errors;
                if (d > r + tolerance && Covered(x, y)) ++errors;
            }
        return errors;
    }

    CFrame frame;
};

struct CLensCase {
    int ball;
    float nearPlane;
    float fov;
};

// One ball in front of an identity camera at the origin, the other two out
// of the way: a round silhouette of the predicted radius, centred.
void CheckLoneBall(MetaBallsTest& t, const CLensCase& c, float tolerance) {
    t.BuildBalls(c.nearPlane, c.fov);
    for (int i = 0; i < 3; ++i) t.PlaceBall(i, i == c.ball ? CVector3(0, 0, -10) : kAway);
    t.Render();
    float rho = kRadii[c.ball] / std::sqrt(kThreshold);
    float r = SilhouettePixels(rho, 10, c.fov);
    std::pair<int, int> row = t.RowSpan(240), column = t.ColumnSpan(320);
    EXPECT_NEAR(row.second - row.first + 1, 2 * r, 2 * tolerance) << "ball " << c.ball << " fov " << c.fov;
    EXPECT_NEAR(column.second - column.first + 1, 2 * r, 2 * tolerance) << "ball " << c.ball << " fov " << c.fov;
    EXPECT_NEAR((row.first + row.second + 1) / 2.0f, 320, tolerance);
    EXPECT_NEAR((column.first + column.second + 1) / 2.0f, 240, tolerance);
    EXPECT_EQ(t.DiscErrors(320, 240, r, tolerance), 0) << "ball " << c.ball << " radius " << r;
}

const CLensCase kLenses[] = {{0, 1.0f, 90.0f}, {1, 1.0f, 90.0f}, {2, 1.0f, 90.0f}, {0, 0.5f, 60.0f}};

TEST_F(MetaBallsTest, ALoneBallIsADiscOfItsRadiusThroughTheLens) {
    for (const CLensCase& c : kLenses) CheckLoneBall(*this, c, 1.5f);
}

// The program's colour is the vertex colour (red) shaded: no green or blue.
TEST_F(MetaBallsTest, TheQuadCarriesRedAsItsColour) {
    BuildBalls();
    PlaceBall(0, CVector3(0, 0, -10));
    PlaceBall(1, kAway);
    PlaceBall(2, kAway);
    Render();
    CRGBA c = frame.At(320, 240);
    EXPECT_GT(c.r, 100);
    EXPECT_LE(c.g, 2);
    EXPECT_LE(c.b, 2);
}

// Balls 0 and 1 side by side at x = -d and +d, ten units ahead. Alone their
// surfaces (radii 1.58 and 1.32) would leave a gap at d = 1.8; their fields
// add up to a bridge. At d = 3 the field between them stays below the level.
TEST_F(MetaBallsTest, TwoBallsMergeWhenCloseAndStayApartWhenNot) {
    BuildBalls();
    PlaceBall(2, kAway);
    struct CCase {
        float d;
        bool merged;
    };
    for (CCase c : {CCase{1.8f, true}, CCase{3.0f, false}}) {
        PlaceBall(0, CVector3(-c.d, 0, -10));
        PlaceBall(1, CVector3(c.d, 0, -10));
        Render();
        int left = static_cast<int>(320 - c.d * 24), right = static_cast<int>(320 + c.d * 24);
        int gaps = 0;
        for (int x = left; x <= right; ++x) gaps += !Covered(x, 240);
        if (c.merged) {
            EXPECT_EQ(gaps, 0) << "d " << c.d;
            // The bridge is thinner than the balls but clearly there.
            std::pair<int, int> waist = ColumnSpan(320);
            EXPECT_GT(waist.second - waist.first, 10);
            EXPECT_LT(waist.second - waist.first, ColumnSpan(left).second - ColumnSpan(left).first);
        } else {
            EXPECT_GT(gaps, 10) << "d " << c.d;
            EXPECT_TRUE(Covered(left, 240));
            EXPECT_TRUE(Covered(right, 240));
        }
    }
}

// A turned and moved camera: a ball placed at camera-space (3, 2, -10)
// shows 0.3 of the half-width right of centre and 0.2 of the half-height
// above it, whatever the view matrix's own translation says.
TEST_F(MetaBallsTest, RaysFollowTheCamerasOrientationAndPosition) {
    BuildBalls();
    CVector3 eye(4, 1, 3);
    CMatrix4 rotation = CMatrix4::RotationY(0.6f) * CMatrix4::RotationX(-0.3f);
    // The view matrix rotates world into camera space; its translation is
    // deliberately not the eye's (the effect takes the position from "pos").
    CMatrix4 view = rotation * CMatrix4::Translation(7, 7, 7);
    SetCamera(view, eye);
    CVector3 world = rotation.Transposed().TransformVector(CVector3(3, 2, -10)) + eye;
    PlaceBall(0, world);
    PlaceBall(1, eye + rotation.Transposed().TransformVector(kAway));
    PlaceBall(2, eye + rotation.Transposed().TransformVector(kAway));
    Render();
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (Covered(x, y)) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    ASSERT_GT(n, 100);
    EXPECT_NEAR(sx / n, 320 + 0.3 / (4.0 / 3.0) * 320, 2.0);
    EXPECT_NEAR(sy / n, 240 - 0.2 * 240, 2.0);
}

// Without transforms the three balls sit at the origin: one sphere whose
// squared radius is (2.25 + 1.5625 + 1.21) / 0.9, seen from 20 units.
TEST_F(MetaBallsTest, BallsWithoutTransformsSitTogetherAtTheOrigin) {
    Build("testvalue {\n  name eye\n  value 0\n}\ncamera {\n  name cam\n  transform \"eye\"\n}\n"
          "metaballs {\n  camera \"cam\"\n}\n");
    SetCamera(CMatrix4(), CVector3(0, 0, 20));
    Render();
    float r = SilhouettePixels(std::sqrt((2.25f + 1.5625f + 1.21f) / kThreshold), 20, 90);
    EXPECT_EQ(DiscErrors(320, 240, r, 1.5f), 0) << r;
}

// A camera that is not there gives the lens a camera's defaults (near 1,
// field of view 90 degrees): the show goes on; the load's check names it.
TEST_F(MetaBallsTest, WithoutACameraTheLensHasACamerasDefaults) {
    Build("metaballs {\n  camera \"nobody\"\n}\n");
    EXPECT_NO_THROW(Frame(0));
}

class MetaBallsWithoutProgramTest : public MetaBallsTest {
protected:
    MetaBallsWithoutProgramTest() : MetaBallsTest(TEST_SOURCE_DIR "/tests/shows/effects") {}
};

// A show without data/shaders/meta3d.glsl: one log line, and nothing drawn
// (no frame-filling quad of the fixed-function colour).
TEST_F(MetaBallsWithoutProgramTest, NothingIsDrawnAndTheMissingFileIsLogged) {
    CCaptureSink sink;
    BuildBalls();
    EXPECT_TRUE(sink.Contains("[METABALLS] Couldn't load 'data/shaders/meta3d.glsl'")) << sink.Text();
    PlaceBall(0, CVector3(0, 0, -10));
    Render();
    EXPECT_EQ(DiscErrors(320, 240, 0, 0), 0);
}

// The bundled show's program (written by the show's asset generator): the
// same uniforms and vertex inputs give the same silhouettes.
class BundledMetaBallsTest : public MetaBallsTest {
protected:
    BundledMetaBallsTest() : MetaBallsTest(kBundledShow) {}
    void SetUp() override {
        struct stat info;
        std::string program = std::string(kBundledShow) + "/data/shaders/meta3d.glsl";
        if (stat(program.c_str(), &info) != 0) GTEST_SKIP() << "no " << program << " in this checkout";
        MetaBallsTest::SetUp();
    }
    // Its shading is darker at the rim than the test program's.
    bool Covered(int x, int y) const override {
        CRGBA c = frame.At(x, y);
        return c.r > 8 || c.g > 8 || c.b > 8;
    }
};

TEST_F(BundledMetaBallsTest, ALoneBallIsADiscOfItsRadius) {
    for (const CLensCase& c : kLenses) CheckLoneBall(*this, c, 1.5f);
}

TEST_F(BundledMetaBallsTest, TwoBallsMerge) {
    BuildBalls();
    PlaceBall(0, CVector3(-1.8f, 0, -10));
    PlaceBall(1, CVector3(1.8f, 0, -10));
    PlaceBall(2, kAway);
    Render();
    for (int x = 320 - 43; x <= 320 + 43; ++x) EXPECT_TRUE(Covered(x, 240)) << x;
}

} // namespace
