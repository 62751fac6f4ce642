// The show generator's scenes, read back by the player's own scene reader:
// every item is there under the name the script uses, cameras look at what
// they should, the MIDI cube row and the greetings path lie where the
// effects expect them, and the clock's master channels pulse on the beat.
#include "support/showgen_run.h"

#include "formats/lwscene.h"

#include <vorn/func/filestream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace showgen_test;

namespace {

const float kBeat = 0.48008f, kBar = 1.92032f;

class ShowScenes : public testing::Test {
protected:
    static void SetUpTestSuite() { s_dir = RunGenerator("scenes", "--only data/scenes/"); }
    void SetUp() override { ASSERT_FALSE(s_dir.empty()) << "the generator failed; see build/showgen_out/scenes/log.txt"; }

    static void Load(const std::string& name, CScene& scene) {
        std::string path = s_dir + "/show/data/scenes/" + name;
        NVorn::CFileReader file(path.c_str());
        ASSERT_TRUE(scene.Load(file)) << path;
    }
    static std::string s_dir;
};
std::string ShowScenes::s_dir;

std::vector<std::string> Names(const CScene& scene, int kind) {
    std::vector<std::string> names;
    int count = kind == 0 ? scene.GetObjectCount() : kind == 1 ? scene.GetCameraCount() : scene.GetMasterCount();
    for (int i = 0; i < count; ++i)
        names.push_back((kind == 0 ? scene.GetObjectName(i) : kind == 1 ? scene.GetCameraName(i) : scene.GetMasterName(i))
                            .CStr());
    return names;
}

float Master(const CScene& scene, const char* name, float t) {
    for (int i = 0; i < scene.GetMasterCount(); ++i)
        if (scene.GetMasterName(i) == name) return scene.GetMasterValue(t, i);
    ADD_FAILURE() << "no master channel " << name;
    return -1;
}

// A point in the camera's space: x, y and -z (the distance in front).
CVector3 SeenBy(const CScene& scene, const char* camera, float t, const CVector3& p) {
    CMatrix4 v = scene.GetCameraMatrix(t, camera);
    return CVector3(v[0] * p.x + v[4] * p.y + v[8] * p.z + v[12], v[1] * p.x + v[5] * p.y + v[9] * p.z + v[13],
                    v[2] * p.x + v[6] * p.y + v[10] * p.z + v[14]);
}

// The camera looks straight at the object: it lies on the view axis, in front.
void ExpectLooksAt(const CScene& scene, const char* camera, const char* object, float t) {
    CVector3 p = scene.GetObjectMatrix(t, object, false).GetTranslation();
    CVector3 seen = SeenBy(scene, camera, t, p);
    EXPECT_NEAR(seen.x, 0.0f, 1e-3f) << camera << " at " << t;
    EXPECT_NEAR(seen.y, 0.0f, 1e-3f) << camera << " at " << t;
    EXPECT_LT(seen.z, -1.0f) << camera << " at " << t;
}

TEST_F(ShowScenes, EveryItemIsThereUnderItsName) {
    const struct {
        const char* file;
        std::vector<std::string> objects, cameras, masters;
    } kScenes[] = {
        {"clock.lws", {"Origin"}, {"Still"}, {"Beat", "Bar", "Time", "Dawn", "Dusk", "Pump", "Steady"}},
        {"flight.lws",
         {"Ahead", "Sun", "Pillar1", "Pillar2", "Pillar3", "Pillar4", "Pillar5", "Pillar6", "Knot", "Sky", "Key", "Crack1",
          "Crack2", "Road"},
         {"Camera", "Rise"},
         {}},
        {"cubes.lws", {"Row", "Now", "Lamp"}, {"Camera"}, {}},
        {"orbit.lws",
         {"Centre", "Spin", "Lamp", "Ball1", "Ball2", "Ball3", "CubeEye", "Stem1", "Stem2", "Stem3"},
         {"Camera", "Close"},
         {}},
        {"tunnel.lws", {"Ahead", "Spark1", "Spark2", "Spark3", "Lamp"}, {"Camera"}, {}},
        {"greets.lws", {"Path", "Ahead"}, {"Camera"}, {}},
    };
    for (const auto& s : kScenes) {
        CScene scene;
        Load(s.file, scene);
        EXPECT_EQ(Names(scene, 0), s.objects) << s.file;
        EXPECT_EQ(Names(scene, 1), s.cameras) << s.file;
        EXPECT_EQ(Names(scene, 2), s.masters) << s.file;
        for (int i = 0; i < scene.GetItemCount(); ++i) {
            const CSceneObject* item = scene.GetItem(i);
            int channels = item->GetKind() == CSceneObject::ItemCamera       ? 6
                           : item->GetKind() == CSceneObject::ItemMasterChannel ? 1
                                                                                : 9;
            EXPECT_EQ(item->GetChannelCount(), channels) << s.file << " " << item->GetName().CStr();
        }
    }
}

TEST_F(ShowScenes, CamerasLookAtTheirTargets) {
    CScene flight, cubes, orbit, tunnel, greets;
    Load("flight.lws", flight);
    Load("cubes.lws", cubes);
    Load("orbit.lws", orbit);
    Load("tunnel.lws", tunnel);
    Load("greets.lws", greets);
    for (float t : {0.0f, 3.3f, 7.6f}) {
        ExpectLooksAt(flight, "Camera", "Ahead", t);
        ExpectLooksAt(cubes, "Camera", "Now", t);
        ExpectLooksAt(tunnel, "Camera", "Ahead", t);
        ExpectLooksAt(greets, "Camera", "Ahead", t);
    }
    for (float t : {0.0f, 6.0f, 12.5f}) {
        ExpectLooksAt(flight, "Rise", "Sky", t);
        ExpectLooksAt(orbit, "Camera", "Centre", t);
        ExpectLooksAt(orbit, "Close", "Centre", t);
    }
}

// The cubes lie from the row's position at time 0 to its final one; the
// note being played (Now) moves at the same rate, so it stays on the cube
// just kicked.
TEST_F(ShowScenes, CubeRowSpansTheFourBars) {
    CScene cubes;
    Load("cubes.lws", cubes);
    CVector3 start = cubes.GetObjectMatrix(0, "Row", false).GetTranslation();
    CVector3 end = cubes.GetObjectMatrix(999999, "Row", false).GetTranslation();
    EXPECT_NEAR(start.x, -48, 1e-3f);
    EXPECT_NEAR(end.x, 48, 1e-3f);
    EXPECT_NEAR(end.z - start.z, 0, 1e-3f);
    EXPECT_NEAR(cubes.GetObjectEndTime(cubes.FindObject("Row")), 4 * kBar, 1e-3f);
    float t = 2 * kBar + 3 * kBeat;
    CVector3 row = cubes.GetObjectMatrix(t, "Row", false).GetTranslation();
    EXPECT_NEAR(row.x, -48 + 96 * t / (4 * kBar), 1e-2f);
}

// The crackle paths are built from the objects' keys and placed by their
// matrices: each crack has its 13 corners on the floor, zigzagging forward
// over 165 units; the road runs its 12 seconds.
TEST_F(ShowScenes, CracksAndRoadLieOnTheFloor) {
    CScene flight;
    Load("flight.lws", flight);
    for (const char* name : {"Crack1", "Crack2"}) {
        int index = -1;
        NVorn::CDynamicArray<CVector3> points;
        ASSERT_TRUE(flight.GetObjectKeyPath(name, index, points)) << name;
        ASSERT_EQ(points.Count(), 13) << name;
        // The crack as drawn: the keys relative to the first, z turned into
        // the player's space, through the object's matrix at time 0.
        CMatrix4 placement = flight.GetObjectMatrix(0, name, false);
        for (int i = 0; i < points.Count(); ++i) {
            CVector3 p(points[i].x - points[0].x, points[i].y - points[0].y, -(points[i].z - points[0].z));
            CVector3 q(placement[0] * p.x + placement[4] * p.y + placement[8] * p.z + placement[12],
                       placement[1] * p.x + placement[5] * p.y + placement[9] * p.z + placement[13],
                       placement[2] * p.x + placement[6] * p.y + placement[10] * p.z + placement[14]);
            EXPECT_NEAR(q.y, 0.0f, 1e-3f) << name << " " << i;
            EXPECT_NEAR(std::fabs(q.x), 7.0f, 1.6f) << name << " " << i;
            EXPECT_NEAR(q.z, 55.0f - 165.0f * i / 12, 1e-2f) << name << " " << i;
        }
    }
    int road = flight.FindObject("Road");
    ASSERT_GE(road, 0);
    EXPECT_NEAR(flight.GetObjectEndTime(road), 12.0f, 1e-4f);
    EXPECT_NEAR(flight.GetObjectMatrix(12, "Road", false).GetTranslation().z, -112.0f, 1e-3f);
}

// The greets are laid along the path's own z axis from its start: the path
// must face the way it travels.
TEST_F(ShowScenes, GreetingsPathFacesAlongItsTravel) {
    CScene greets;
    Load("greets.lws", greets);
    CMatrix4 m = greets.GetObjectMatrix(0, "Path", false);
    CVector3 travel = greets.GetObjectMatrix(1e10f, "Path", false).GetTranslation();
    travel = CVector3(travel.x - m[12], travel.y - m[13], travel.z - m[14]);
    EXPECT_NEAR(travel.z, -40, 1e-2f);
    float length = std::sqrt(travel.x * travel.x + travel.y * travel.y + travel.z * travel.z);
    EXPECT_NEAR((m[8] * travel.x + m[9] * travel.y + m[10] * travel.z) / length, 1.0f, 1e-4f);
}

// Inside the tunnel (radius 5): the camera near the axis, the sparks on
// their 3-unit spiral and in front of the camera.
TEST_F(ShowScenes, TunnelFlightStaysInsideTheTube) {
    CScene tunnel;
    Load("tunnel.lws", tunnel);
    for (float t = 0; t < 4 * kBar; t += 0.37f) {
        CVector3 eye = tunnel.GetCameraPosition(t, "Camera");
        EXPECT_LT(std::hypot(eye.x, eye.y), 1.5f) << t;
        EXPECT_GT(eye.z, -250.0f);
        for (const char* spark : {"Spark1", "Spark2", "Spark3"}) {
            CVector3 p = tunnel.GetObjectMatrix(t, spark, false).GetTranslation();
            EXPECT_NEAR(std::hypot(p.x, p.y), 3.0f, 0.15f) << spark << " at " << t;
            EXPECT_LT(SeenBy(tunnel, "Camera", t, p).z, -5.0f) << spark << " at " << t;
        }
    }
}

TEST_F(ShowScenes, ClockPulsesOnTheBeatAndCarriesTheFades) {
    CScene clock;
    Load("clock.lws", clock);
    for (int beat : {0, 1, 16, 95, 168}) {
        float t = beat * kBeat;
        EXPECT_NEAR(Master(clock, "Beat", t), 1.0f, 0.01f) << "beat " << beat;
        EXPECT_LT(Master(clock, "Beat", t + 0.35f), 0.1f) << "beat " << beat;
        EXPECT_GT(Master(clock, "Beat", t + 0.35f), -1e-3f) << "beat " << beat;
    }
    EXPECT_NEAR(Master(clock, "Bar", 20 * kBar), 1.0f, 0.01f);
    EXPECT_LT(Master(clock, "Bar", 20 * kBar + 1.5f), 0.1f);
    EXPECT_NEAR(Master(clock, "Time", 42.5f), 42.5f, 1e-3f);
    EXPECT_NEAR(Master(clock, "Dawn", 0), 0.0f, 1e-4f);
    EXPECT_NEAR(Master(clock, "Dawn", 4 * kBar), 1.0f, 1e-4f);
    EXPECT_NEAR(Master(clock, "Dawn", 30), 1.0f, 1e-4f);
    EXPECT_NEAR(Master(clock, "Dusk", 70), 0.0f, 1e-4f);
    EXPECT_NEAR(Master(clock, "Dusk", 81.1f), 1.0f, 1e-4f);
    EXPECT_NEAR(Master(clock, "Pump", 30 * kBeat), 1.4f, 0.01f);
    EXPECT_NEAR(Master(clock, "Pump", 30 * kBeat + 0.4f), 0.4f, 0.05f);
    EXPECT_NEAR(Master(clock, "Steady", 50), 1.0f, 1e-6f);
    // The still camera is the debug camera's start: 50 units back, no turn.
    CMatrix4 still = clock.GetCameraMatrix(12, "Still");
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -50, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(still[i], expected[i], 1e-5f) << i;
}

} // namespace
