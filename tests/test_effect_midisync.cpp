// test_effect_midisync.cpp - the MIDI effects in a demo system: "midisync"
// publishes itself and, at chosen times, the latest note of the test show's
// sync.mid (notes 48 at 1000 ticks, 60 and 72 at 2000, 36 at 4000; 0.8825
// ms per tick); "midicubes" lays one cube per note of its window along a
// scene object's path, kicks each when its note is reached (0 at the note,
// half after 1/60 s, 5 x (level + 1) from 1/30 s), draws one colour from
// its list per kick with the program's random generator, and on the real
// device moves and paints the cube's third mesh.
#include "support/capture_sink.h"
#include "support/effect_show.h"

#include "timeline/demosystem.h"
#include "effects/effect_midicubes.h"
#include <vorn/math/random.h>


#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const char* const kShow = TEST_SOURCE_DIR "/tests/shows/midi";
const double kTick = 0.0008825;

class MidiTest : public CEffectShowTest {
protected:
    MidiTest() : CEffectShowTest(kShow) {}
    CVariant Value(const char* path) {
        CVariant v;
        demo->LookupValue(path, v);
        return v;
    }
    CEffect_MidiCubes* Cubes() { return dynamic_cast<CEffect_MidiCubes*>(Named("cubes")); }
};

// --- midisync ---------------------------------------------------------------

TEST_F(MidiTest, SyncPublishesItselfAndTheLatestNoteReached) {
    Build("midisync {\n  name sync\n  file \"midi/sync.mid\"\n}\n");
    ASSERT_NE(Named("sync"), nullptr);
    EXPECT_EQ(PointerAt("sync"), static_cast<void*>(dynamic_cast<CEffect_MidiSync*>(Named("sync"))));
    struct CCase {
        float t;
        int note;
    };
    const float first = static_cast<float>(1000 * kTick), chord = static_cast<float>(2000 * kTick),
                last = static_cast<float>(4000 * kTick);
    // Times in the order a show might take them, seeking back at the end.
    const CCase cases[] = {
        {0.0f, 48},          // before any note: the first note
        {first, 48},         // at a note's time it is not yet passed
        {first + 0.01f, 48}, //
        {chord + 0.01f, 72}, // the chord's later note in file order
        {last - 0.01f, 72},  //
        {last + 0.01f, 36},  //
        {100.0f, 36},        // after the last note it stays
        {first + 0.01f, 48}, // seeking back goes back in the notes
    };
    for (const CCase& c : cases) {
        Named("sync")->Update(c.t, 0);
        CVariant note = Value("sync.note"), value = Value("sync.float");
        EXPECT_EQ(note.GetKind(), CVariant::kInt) << c.t;
        EXPECT_EQ(note.ToInt(), c.note) << c.t;
        EXPECT_EQ(value.GetKind(), CVariant::kFloat) << c.t;
        EXPECT_FLOAT_EQ(value.ToFloat(), c.note / 255.0f) << c.t;
    }
    // The base values are not published.
    EXPECT_EQ(Value("sync.localtime").GetKind(), CVariant::kNone);
}

TEST_F(MidiTest, SyncNotesHaveTheirTimesAndLevels) {
    Build("midisync {\n  name sync\n  file \"midi/sync.mid\"\n}\n");
    const NVorn::CDynamicArray<CMidiNote>& notes = dynamic_cast<CEffect_MidiSync*>(Named("sync"))->GetNotes();
    ASSERT_EQ(notes.Count(), 4);
    const int keys[] = {48, 60, 72, 36};
    const int ticks[] = {1000, 2000, 2000, 4000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(notes[i].note, keys[i]);
        EXPECT_NEAR(notes[i].time, ticks[i] * kTick, 1e-6);
        EXPECT_FLOAT_EQ(notes[i].level, (keys[i] - 36) / 36.0f);
    }
}

TEST_F(MidiTest, SyncWithoutAFileOrNotesPublishesNothing) {
    struct CCase {
        const char* fileLine;
        bool pointer;
        const char* log;
    };
    const CCase cases[] = {
        {"", false, nullptr},
        {"  file \"midi/none.mid\"\n", false, "[MIDI] Couldn't read 'data/midi/none.mid'"},
        {"  file \"../../../data/midi/test-empty.mid\"\n", true, nullptr}, // read, but no notes
    };
    for (const CCase& c : cases) {
        CCaptureSink sink;
        Build(std::string("midisync {\n  name sync\n  prio 1\n") + c.fileLine + "}\n");
        EXPECT_EQ(PointerAt("sync") != nullptr, c.pointer) << c.fileLine;
        if (c.log) {
            EXPECT_TRUE(sink.Contains(c.log)) << sink.Text();
        }
        Frame(1.0f);
        EXPECT_EQ(Value("sync.note").GetKind(), CVariant::kNone) << c.fileLine;
        EXPECT_EQ(Value("sync.float").GetKind(), CVariant::kNone) << c.fileLine;
    }
}

// --- midicubes --------------------------------------------------------------

// The path object runs from (-6, -4, 0) to (6, -4, 0); the window
// [0.5, 3.6) s holds all four notes: 12 units over 3.1 s.
const char* const kCubesScript =
    "palette {\n  grey (0.5 0.5 0.5 1)\n  dark (0.2 0.2 0.2 1)\n  lid (0.3 0.3 0.3 1)\n}\n"
    "testvalue {\n  name eye\n  value 0\n}\n"
    "camera {\n  name cam\n  transform \"eye\"\n}\n"
    "scene {\n  name world\n  file \"scenes/midi.lws\"\n}\n"
    "model {\n  name cube\n  modelfile \"objects/cube.lwo\"\n  materials {\n    side {\n      color grey\n    }\n"
    "    bottom {\n      color dark\n    }\n    top {\n      color lid\n    }\n  }\n}\n"
    "midisync {\n  name sync\n  file \"midi/sync.mid\"\n}\n"
    "midicubes {\n  name cubes\n  midisync \"sync\"\n  arrayscene \"world\"\n  arraypath \"Path\"\n"
    "  cubemodel \"cube\"\n  cubescale 1.5\n  midistarttime 0.5\n  midiendtime 3.6\n%EXTRA%}\n";

std::string CubesScript(const std::string& extra) {
    std::string s = kCubesScript;
    s.replace(s.find("%EXTRA%"), 7, extra);
    return s;
}

const char* const kColours = "  colors {\n    (1 0 0 1)\n    (0 0 1 1)\n  }\n";

TEST_F(MidiTest, CubesLieAlongThePathAtTheirNotesTimes) {
    Build(CubesScript(kColours));
    ASSERT_NE(Cubes(), nullptr);
    const NVorn::CDynamicArray<CEffect_MidiCubes::CCube>& cubes = Cubes()->GetCubes();
    ASSERT_EQ(cubes.Count(), 4);
    const int keys[] = {48, 60, 72, 36};
    const int ticks[] = {1000, 2000, 2000, 4000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cubes[i].note, keys[i]);
        EXPECT_NEAR(cubes[i].basePosition.x, -6 + (ticks[i] * kTick - 0.5) * 12 / 3.1, 1e-3) << i;
        EXPECT_NEAR(cubes[i].basePosition.y, -4, 1e-5);
        EXPECT_NEAR(cubes[i].basePosition.z, 0, 1e-5);
        EXPECT_FLOAT_EQ(cubes[i].scale, 1.5f);
        EXPECT_NE(cubes[i].model, nullptr);
        EXPECT_EQ(cubes[i].triggerTime, -1.0f);
    }
}

// The window keeps start <= t < end, found from the first note at or after
// its start; an empty or inverted window makes no cubes.
TEST_F(MidiTest, TheWindowChoosesTheNotes) {
    struct CCase {
        const char* window;
        std::vector<int> keys;
    };
    const CCase cases[] = {
        {"  midistarttime 0.8825\n  midiendtime 1.765\n", {48}},     // the first note's time is in, the chord's is out
        {"  midistarttime 1.7\n  midiendtime 100\n", {60, 72, 36}},
        {"  midistarttime 2\n  midiendtime 2\n", {}},
        {"  midistarttime 3\n  midiendtime 1\n", {}},
    };
    for (const CCase& c : cases) {
        std::string script = kCubesScript;
        script.replace(script.find("  midistarttime 0.5\n  midiendtime 3.6\n"), 38, c.window);
        script.replace(script.find("%EXTRA%"), 7, "");
        Build(script);
        std::vector<int> keys;
        for (const CEffect_MidiCubes::CCube& cube : Cubes()->GetCubes()) keys.push_back(cube.note);
        EXPECT_EQ(keys, c.keys) << c.window;
    }
}

// Kicks at exact times, through the effect's own Update (local time plus
// "timeshift" is what is compared with the note times).
TEST_F(MidiTest, EachCubeIsKickedWhenItsNoteIsReached) {
    Build(CubesScript(kColours + std::string("  timeshift 0.5\n")));
    CEffect_MidiCubes* fx = Cubes();
    const NVorn::CDynamicArray<CEffect_MidiCubes::CCube>& cubes = fx->GetCubes();
    const float first = static_cast<float>(1000 * kTick);
    fx->Update(first - 0.5f, 0); // e = the first note's time: not yet passed
    EXPECT_EQ(cubes[0].triggerTime, -1.0f);
    float e = 1.0f; // the first note is passed, the chord is not
    fx->Update(e - 0.5f, 0);
    EXPECT_FLOAT_EQ(cubes[0].triggerTime, e);
    EXPECT_EQ(cubes[0].kick, 0.0f);
    EXPECT_EQ(cubes[1].triggerTime, -1.0f);
    float strength = 1 + 12.0f / 36; // level of note 48 over 36..72, plus 1
    struct CCase {
        float after;
        float kick;
    };
    for (CCase c : {CCase{1.0f / 60, 0.5f}, CCase{1.0f / 30, 1.0f}, CCase{0.5f, 1.0f}}) {
        fx->Update(e + c.after - 0.5f, 0);
        EXPECT_NEAR(cubes[0].kick, strength * 5 * c.kick, 1e-3) << c.after;
    }
    // The chord: both its cubes at once, with their own levels.
    fx->Update(2.0f - 0.5f, 0);
    fx->Update(2.1f - 0.5f, 0);
    EXPECT_NEAR(cubes[1].kick, (1 + 24.0f / 36) * 5, 1e-3);
    EXPECT_NEAR(cubes[2].kick, 2 * 5.0f, 1e-3);
    EXPECT_EQ(cubes[3].triggerTime, -1.0f);
    // Seeking back: cubes whose notes lie ahead again wait for them.
    fx->Update(1.5f - 0.5f, 0);
    EXPECT_GE(cubes[0].triggerTime, 0.0f);
    EXPECT_NEAR(cubes[0].kick, strength * 5, 1e-3);
    for (int j = 1; j < 3; ++j) {
        EXPECT_EQ(cubes[j].triggerTime, -1.0f);
        EXPECT_EQ(cubes[j].kick, 0.0f);
    }
}

// One draw of the random generator per kick, index trunc(r * n) mod n; no
// draw without colours (white then).
TEST_F(MidiTest, EachKickDrawsOneColourFromTheList) {
    Build(CubesScript(kColours));
    ResetRandom();
    Cubes()->Update(5.0f, 0); // all four notes at once, in note order
    ResetRandom();
    const CVector4 colours[] = {CVector4(1, 0, 0, 1), CVector4(0, 0, 1, 1)};
    for (const CEffect_MidiCubes::CCube& cube : Cubes()->GetCubes()) {
        CVector4 want = colours[static_cast<int>(RandomFloat() * 2) % 2];
        EXPECT_EQ(cube.color.x, want.x);
        EXPECT_EQ(cube.color.z, want.z);
    }
    float next = RandomFloat();

    Build(CubesScript(""));
    ResetRandom();
    for (int i = 0; i < 4; ++i) RandomFloat();
    Cubes()->Update(5.0f, 0);
    EXPECT_EQ(RandomFloat(), next); // the kicks drew nothing
    for (const CEffect_MidiCubes::CCube& cube : Cubes()->GetCubes()) EXPECT_EQ(cube.color.x + cube.color.y + cube.color.z + cube.color.w, 4.0f);
}

TEST_F(MidiTest, MissingPartsAreLoggedAndLeaveTheCubesUndrawn) {
    struct CCase {
        const char* from;
        const char* to;
        int cubes;
        bool model;
        const char* log;
    };
    // A name of another kind is a located error (and nothing more); a name
    // that finds nothing is a "[MIDI]" line.
    const CCase cases[] = {
        {"midisync \"sync\"", "midisync \"cube\"", 0, false,
         "error: midicubes 'cubes': midisync 'cube' is a model from a 'model' effect, not a MIDI sync"},
        {"midisync \"sync\"", "midisync \"nothing\"", 0, false, "names no midisync effect"},
        {"arraypath \"Path\"", "arraypath \"Nowhere\"", 4, false, "no scene object 'Nowhere'"},
        {"arrayscene \"world\"", "arrayscene \"cube\"", 4, false,
         "error: midicubes 'cubes': arrayscene 'cube.sceneobj' names a 'model' effect, which publishes nothing under "
         "'sceneobj', not a scene"},
        {"cubemodel \"cube\"", "cubemodel \"sync\"", 4, false,
         "error: midicubes 'cubes': cubemodel 'sync' is a MIDI sync from a 'midisync' effect, not a model"},
    };
    for (const CCase& c : cases) {
        std::string script = CubesScript("");
        script.replace(script.find(c.from), std::string(c.from).size(), c.to);
        CCaptureSink sink;
        Build(script);
        EXPECT_EQ(Cubes()->GetCubes().Count(), c.cubes) << c.to;
        for (const CEffect_MidiCubes::CCube& cube : Cubes()->GetCubes()) EXPECT_EQ(cube.model != nullptr, c.model) << c.to;
        EXPECT_TRUE(sink.Contains(c.log)) << c.to << "\n" << sink.Text();
        if (std::string(c.log).compare(0, 6, "error:") == 0) {
            EXPECT_FALSE(sink.Contains("[MIDI] test.txt")) << c.to << ": said twice\n" << sink.Text();
        }
        // Updates and frames go on without drawing.
        Fill(0, 0, 0);
        Frame(2.0f);
        int drawn = 0;
        CFrame f = ReadTestFrame();
        for (int y = 0; y < 480; y += 4)
            for (int x = 0; x < 640; x += 4) drawn += !Near(f.At(x, y), 0, 0, 0, 2);
        EXPECT_EQ(drawn, 0) << c.to;
    }
}

TEST_F(MidiTest, AColourLineThatIsNoColourIsReportedAndLeftOut) {
    CCaptureSink sink;
    std::string script = CubesScript("  colors {\n    (1 0 0)\n    green\n    (0 1 0 1)\n  }\n");
    Build(script);
    Cubes()->Update(5.0f, 0);
    for (const CEffect_MidiCubes::CCube& cube : Cubes()->GetCubes()) EXPECT_EQ(cube.color.y, 1.0f); // only green is left
    int line = 1;
    for (size_t i = 0; i < script.find("(1 0 0)"); ++i) line += script[i] == '\n';
    for (int bad : {line, line + 1})
        EXPECT_TRUE(sink.Contains("test.txt:" + std::to_string(bad) + ": a line of \"colors\" is no colour")) << sink.Text();
}

// On the device: the camera at (0, 8, 12) looks down -z; the first cube sits
// at x -4.5, y -4, below the eye, so its top (mesh 2, "lid" grey 77) and front
// ("grey" 128) show. Once kicked it jumps up and its top turns red.
TEST_F(MidiTest, AKickedCubeJumpsAndItsTopTakesTheColour) {
    Build(CubesScript("  colors {\n    (1 0 0 1)\n  }\n"));
    Named("eye")->SetValue("transform", CVariant(CMatrix4::Translation(0, -8, -12)));
    Named("eye")->SetValue("pos", CVariant(CVector3(0, 8, 12)));
    // The column through the first cube and the rows it covers.
    auto column = [](const CFrame& f, int x, int& top, int& lid, int& side, int& red) {
        top = -1;
        lid = side = red = 0;
        for (int y = 0; y < 480; ++y) {
            CRGBA c = f.At(x, y);
            if (Near(c, 0, 0, 0, 2)) continue;
            if (top < 0) top = y;
            lid += Near(c, 77, 77, 77, 3);
            side += Near(c, 128, 128, 128, 3);
            red += Near(c, 255, 0, 0, 3);
        }
    };
    Fill(0, 0, 0);
    Frame(0.5f); // before the first note
    CFrame before = ReadTestFrame();
    int x = -1;
    for (int i = 0; i < 640 && x < 0; ++i)
        for (int y = 0; y < 480; ++y)
            if (Near(before.At(i, y), 77, 77, 77, 3)) {
                x = i + 8; // a little inside the leftmost cube's lid
                break;
            }
    ASSERT_GE(x, 0) << "no cube top on screen";
    ASSERT_LT(x, 320) << "the first cube lies left of centre";
    int top0, lid0, side0, red0;
    column(before, x, top0, lid0, side0, red0);
    EXPECT_GT(lid0, 3);
    EXPECT_GT(side0, 3);
    EXPECT_EQ(red0, 0);

    Frame(0.95f); // the first note passed: kicked at 0.95
    Fill(0, 0, 0);
    Frame(1.1f);  // full height
    CFrame after = ReadTestFrame();
    int top1, lid1, side1, red1;
    column(after, x, top1, lid1, side1, red1);
    EXPECT_GT(red1, 3) << "the top is not red";
    EXPECT_EQ(lid1, 0);
    EXPECT_GT(side1, 3);
    EXPECT_LT(top1, top0 - 40) << "the cube did not jump";
}

} // namespace
