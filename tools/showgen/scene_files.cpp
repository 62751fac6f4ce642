// scene_files.cpp - the show's LightWave scenes: the camera moves, the
// points objects and lights follow, and master channels that carry the
// music's pulse and the show's fades. Each scene is keyed in the local time
// of the script section that plays it (0 at the section's start); the clock
// scene runs over the whole show and is keyed in show time.
#include "assets.h"
#include "lws_writer.h"
#include "song.h"

#include <cmath>
#include <string>

namespace NShowGen {

namespace {

constexpr float kPi = 3.14159265f;

float Beat() { return float(TickSeconds(kDivision)); }
float Bar() { return float(TickSeconds(kBarTicks)); }

// Replaces an object's heading, pitch or bank channel (3, 4, 5).
void Turn(CSceneItem& item, int channel, CChannel motion) { item.channels[size_t(channel)] = std::move(motion); }

// A channel that rises linearly from 0 to one turn per period and repeats.
CChannel Spin(float period) {
    CChannel c{{{0, 0, kLinear}, {period, 2 * kPi, kLinear}}};
    c.post = kRepeat;
    return c;
}

// A pulse: 1 at the start of each period, falling fast, 0 shortly before
// its end and back to 1 at the end (which is the next period's start).
CChannel Pulse(float period) {
    CChannel c{{{0, 1, kLinear},
                {period * 0.15f, 0.45f, kLinear},
                {period * 0.6f, 0.08f, kLinear},
                {period * 0.97f, 0, kLinear},
                {period, 1, kLinear}}};
    c.post = kRepeat;
    return c;
}

// The beat pulse lifted: 1.4 on the beat, resting at 0.4 (a light or glow
// strength that never goes out).
CChannel Pump(float period) {
    CChannel c{{{0, 1.4f, kLinear},
                {period * 0.15f, 0.85f, kLinear},
                {period * 0.6f, 0.48f, kLinear},
                {period * 0.97f, 0.4f, kLinear},
                {period, 1.4f, kLinear}}};
    c.post = kRepeat;
    return c;
}

// 0 until t0, easing to 1 at t1, then 1.
CChannel Ramp(float t0, float t1) { return CChannel{{{t0, 0, kLinear}, {t1, 1, kLinear}}}; }

CVec3 Point(float x, float y, float z) { return CVec3{x, y, z}; }

// The clock: master channels over the whole show, in show time.
std::string ClockScene() {
    std::vector<CSceneItem> items;
    items.push_back(Master("Beat", Pulse(Beat())));
    items.push_back(Master("Bar", Pulse(Bar())));
    items.push_back(Master("Time", CChannel{{{0, 0, kLinear}, {1000, 1000, kLinear}}}));
    items.push_back(Master("Dawn", Ramp(0, 4 * Bar())));
    items.push_back(Master("Dusk", Ramp(40 * Bar(), 40 * Bar() + 4.1f)));
    items.push_back(Master("Pump", Pump(Beat())));
    items.push_back(Master("Steady", CChannel::Constant(1)));
    // A camera that never moves, where the debug camera starts: screen
    // passes drawn through it fill the frame whatever the debug camera does.
    items.push_back(PathNull("Origin", 0, 1, 1, [](float) { return Point(0, 0, 0); }));
    CSceneItem still = PathNull("Still", 0, 1, 1, [](float) { return Point(0, 0, 50); });
    still.kind = CSceneItem::kCamera;
    still.channels.resize(6);
    items.push_back(still);
    return EncodeScene(items);
}

// Build, bars 4-7, and the outro: low over the floor towards the sunset
// between two rows of pillars, the knot turning far ahead; in the outro a
// second camera rises away from the floor.
std::string FlightScene() {
    const float T = 4 * Bar();
    auto camera = [T](float t) { return Point(3 * std::sin(0.6f * t), 3 + 2 * t / T, 60 - 90 * t / T); };
    std::vector<CSceneItem> items;
    items.push_back(PathNull("Ahead", 0, T, 16, [&](float t) {
        CVec3 c = camera(t);
        return Point(1.5f * std::sin(0.6f * t + 0.5f), 4 + 0.3f * t, c.z - 40);
    }));
    items.push_back(PathNull("Sun", 0, 1, 1, [](float) { return Point(0, 25, -150); }));
    const float rows[3] = {35, 5, -25};
    int pillar = 1;
    for (float z : rows)
        for (float x : {-12.0f, 12.0f}) {
            items.push_back(PathNull("Pillar" + std::to_string(pillar++), 0, 1, 1, [=](float) { return Point(x, 0, z); }));
        }
    CSceneItem knot = PathNull("Knot", 0, 16, 32, [](float t) { return Point(0, 10 + std::sin(t), -55); });
    Turn(knot, 3, Spin(6.0f));
    Turn(knot, 4, CChannel::Sampled(0, 16, 32, [](float t) { return 0.5f * std::sin(0.8f * t); }));
    items.push_back(knot);
    items.push_back(PathNull("Sky", 0, 1, 1, [](float) { return Point(0, 6, -120); }));
    items.push_back(PathNull("Key", 0, 1, 1, [](float) { return Point(12, 30, 90); }));
    // Two cracks zigzag along the floor on either side of the flight, their
    // keys the corners; a bright spot runs along each over the four bars,
    // faster than the camera. A crack's strips have a fixed width, so the
    // cracks are drawn four times their keyed size: the keys sit at a
    // quarter of the distance from the first one, and the scale is 4.
    const float grow = 4;
    for (int side = 0; side < 2; ++side) {
        auto corner = [side, T](float t) {
            int k = int(std::lround(t / T * 12));
            float zig = (k % 2 ? 1.5f : -1.5f) * (side ? -1.0f : 1.0f);
            return Point((side ? 7.0f : -7.0f) + zig, 0, 55 - 165 * t / T);
        };
        CSceneItem crack = PathNull("Crack" + std::to_string(side + 1), 0, T, 12, [&](float t) {
            CVec3 first = corner(0);
            return first + (corner(t) - first) * (1 / grow);
        }, kLinear);
        for (int c = 6; c < 9; ++c) crack.channels[size_t(c)] = CChannel::Constant(grow);
        items.push_back(crack);
    }
    // The road of the outro: straight down the middle from just in front of
    // the rising camera to the horizon, keyed over the outro's 12 seconds
    // (its segments break loose one after another, near to far).
    items.push_back(PathNull("Road", 0, 12, 1, [](float t) { return Point(0, 0.02f, 2 - 9.5f * t); }, kLinear));
    items.push_back(TargetCamera("Camera", 0, T, 16, camera, 0));
    items.push_back(TargetCamera("Rise", 0, 13, 13, [](float t) { return Point(0, 4 + 2.4f * t, 10 + 4.5f * t); }, 9));
    return EncodeScene(items);
}

// Build, bars 8-11: a row of cubes along x, one per arpeggio note, and a
// camera that keeps the note being played in view. The row runs from
// x = -48 to 48 over the four bars (1.5 units per sixteenth).
std::string CubesScene() {
    const float T = 4 * Bar();
    auto now = [T](float t) { return Point(-48 + 96 * t / T, 2, 0); };
    std::vector<CSceneItem> items;
    items.push_back(PathNull("Row", 0, T, 1, now, kLinear));
    items.push_back(PathNull("Now", 0, T, 1, [&](float t) { return now(t) + Point(2, 1, 0); }, kLinear));
    items.push_back(PathNull("Lamp", 0, T, 1, [&](float t) { return now(t) + Point(0, 14, 8); }, kLinear));
    items.push_back(TargetCamera("Camera", 0, T, 16,
                                 [&](float t) { return now(t) + Point(-6 + 2 * std::sin(t * 0.7f), 6, 12); }, 1));
    return EncodeScene(items);
}

// Drops: round the origin. The knot turns in the middle, a lamp circles it,
// three balls weave through one another for the metaballs; one camera
// circles wide, another close. Keyed over 16 s (scenes are reused with a
// time offset).
std::string OrbitScene() {
    const float T = 16;
    const int keys = 64;
    std::vector<CSceneItem> items;
    items.push_back(PathNull("Centre", 0, 1, 1, [](float) { return Point(0, 0, 0); }));
    CSceneItem spin = PathNull("Spin", 0, 1, 1, [](float) { return Point(0, 0, 0); });
    Turn(spin, 3, Spin(7.68128f));
    Turn(spin, 4, CChannel::Sampled(0, T, keys, [](float t) { return 0.6f * std::sin(0.5f * t); }));
    items.push_back(spin);
    items.push_back(PathNull("Lamp", 0, T, keys, [](float t) {
        return Point(15 * std::cos(-0.5f * t + 2), 8, 15 * std::sin(-0.5f * t + 2));
    }));
    items.push_back(PathNull("Ball1", 0, T, keys, [](float t) {
        return Point(2.2f * std::cos(1.3f * t), 1.2f * std::sin(0.9f * t), 2.2f * std::sin(1.3f * t));
    }));
    items.push_back(PathNull("Ball2", 0, T, keys, [](float t) {
        return Point(2.0f * std::cos(-1.1f * t + 2), 1.5f * std::sin(1.4f * t + 1), 2.0f * std::sin(-1.1f * t + 2));
    }));
    items.push_back(PathNull("Ball3", 0, T, keys, [](float t) {
        return Point(1.6f * std::sin(0.7f * t), 2.0f * std::cos(1.7f * t), 1.6f * std::cos(0.7f * t + 1));
    }));
    // The generated cube map's eye sits 5 units above its transform: this
    // puts it at the origin, inside the knot.
    items.push_back(PathNull("CubeEye", 0, 1, 1, [](float) { return Point(0, -5, 0); }));
    // Where the tentacles stand.
    for (int k = 0; k < 3; ++k)
        items.push_back(PathNull("Stem" + std::to_string(k + 1), 0, 1, 1, [k](float) {
            float a = 2 * kPi * k / 3 + kPi / 2;
            return Point(5 * std::cos(a), -4, 5 * std::sin(a));
        }));
    items.push_back(TargetCamera("Camera", 0, T, keys, [](float t) {
        return Point(17 * std::sin(0.4f * t), 5 + 3 * std::sin(0.3f * t), 17 * std::cos(0.4f * t));
    }, 0));
    items.push_back(TargetCamera("Close", 0, T, keys, [](float t) {
        return Point(8 * std::sin(-0.3f * t + 1), 2 + 1.5f * std::sin(0.5f * t), 8 * std::cos(-0.3f * t + 1));
    }, 0));
    return EncodeScene(items);
}

// Drop, bars 16-19: through the tunnel at 24 units a second, three sparks
// spiralling ahead of the camera (the beams follow them), a lamp riding
// just in front.
std::string TunnelScene() {
    const float T = 4 * Bar();
    const int keys = 48;
    auto camera = [](float t) { return Point(0.8f * std::sin(1.1f * t), 0.6f * std::cos(0.9f * t), 5 - 24 * t); };
    std::vector<CSceneItem> items;
    items.push_back(PathNull("Ahead", 0, T, keys, [&](float t) {
        return camera(t) + Point(0.6f * std::sin(0.8f * t), 0.4f * std::cos(0.6f * t), -20);
    }));
    for (int k = 0; k < 3; ++k) {
        items.push_back(PathNull("Spark" + std::to_string(k + 1), 0, T, keys * 2, [&, k](float t) {
            float a = 2.5f * t + k * 2 * kPi / 3;
            return Point(3 * std::cos(a), 3 * std::sin(a), camera(t).z - 12);
        }));
    }
    items.push_back(PathNull("Lamp", 0, T, keys, [&](float t) { return camera(t) + Point(0, 1, -6); }));
    items.push_back(TargetCamera("Camera", 0, T, keys, camera, 0));
    return EncodeScene(items);
}

// Breakdown: the greetings hang along the path of Path, which faces down -z
// (turned half round) and travels 40 units in the four bars; the camera
// follows it 18 units behind, so that each greeting is typed while the
// camera closes in on it.
std::string GreetsScene() {
    const float T = 4 * Bar();
    auto path = [T](float t) { return Point(0, 0, -40 * t / T); };
    std::vector<CSceneItem> items;
    CSceneItem route = PathNull("Path", 0, T, 1, path, kLinear);
    Turn(route, 3, CChannel::Constant(kPi));
    items.push_back(route);
    items.push_back(PathNull("Ahead", 0, T, 1, [&](float t) { return path(t) + Point(5, 1, -4); }, kLinear));
    items.push_back(TargetCamera("Camera", 0, T, 16, [&](float t) {
        return path(t) + Point(3 + 1.5f * std::sin(0.5f * t), 2 + std::sin(0.7f * t), 18);
    }, 1));
    return EncodeScene(items);
}

void AddScene(std::vector<CAsset>& assets, const std::string& path, const std::string& description,
              std::string (*build)()) {
    AddText(assets, path, description, "LightWave scene text (LWSC 3), per-channel envelopes", build);
}

} // namespace

void AddSceneAssets(std::vector<CAsset>& assets) {
    AddScene(assets, "data/scenes/clock.lws",
             "Master channels over the whole show, in show time: Beat and Bar (1 at each beat or bar, "
             "falling to 0 before the next), Time (the show time in seconds), Dawn (0 to 1 over the intro), "
             "Dusk (0 to 1 from bar 40 to 4.1 s later, just before the music ends), Pump (the beat pulse "
             "between 0.4 and 1.4), Steady (1); camera Still at z = 50 looking down -z (where the debug camera "
             "starts), null Origin.",
             ClockScene);
    AddScene(assets, "data/scenes/flight.lws",
             "Flight over the floor (four bars): Camera looks at Ahead; nulls Sun (behind the scene), "
             "Pillar1-6, Knot (turning), Key (a key light high behind the camera), Crack1-2 (zigzags along the "
             "floor, 13 keys each at a quarter size, scaled by 4), Road (12 s down the middle, for the outro); "
             "camera Rise (13 s, climbing "
             "away, looking at Sky) for the outro.",
             FlightScene);
    AddScene(assets, "data/scenes/cubes.lws",
             "MIDI cube row (four bars): Row runs from x = -48 to 48, Now marks the note being played, Lamp "
             "above it; Camera looks at Now.",
             CubesScene);
    AddScene(assets, "data/scenes/orbit.lws",
             "Round the origin (16 s): Centre, Spin (turning), Lamp (circling), Ball1-3 (weaving, for "
             "the metaballs), CubeEye (5 units below the origin), Stem1-3 (on a circle of radius 5 at "
             "y = -4); cameras Camera (wide) and Close, "
             "both looking at Centre.",
             OrbitScene);
    AddScene(assets, "data/scenes/tunnel.lws",
             "Tunnel flight (four bars, 24 units a second down -z): Camera looks at Ahead; Spark1-3 spiral "
             "12 units ahead; Lamp rides in front.",
             TunnelScene);
    AddScene(assets, "data/scenes/greets.lws",
             "Greetings path (four bars): Path turned half round, travelling 40 units down -z; Camera "
             "follows, looking at Ahead.",
             GreetsScene);
}

} // namespace NShowGen
