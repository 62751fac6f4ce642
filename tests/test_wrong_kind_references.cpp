// test_wrong_kind_references.cpp - every reference one effect makes to an
// object another publishes, named wrongly once each, run through the real
// player: its check exits 2 with exactly one located error naming the
// effect, the key, the path and the kind found; a short capture of the same
// script runs to its end, says it once, and writes its frames.
//
// The shows are copies of tests/shows/scene (textures, shaders, a model, an
// MD5 mesh and animation, a scene) plus the MIDI file of tests/shows/midi,
// each with its own data/script.txt: the resources, then one effect whose
// reference names something of another kind.
#include "test_effect_scene_fixture.h"

#include "support/captured_frame.h"
#include "support/player_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace PlayerRun;

namespace {

const char* const kResources = R"(palette {
  black (0 0 0 1)
}
texture {
  name crate
  texturefile "testdata/posx.tga"
}
shader {
  name skin
  shaderfile "shaders/skin.glsl"
}
model {
  name box
  modelfile "objects/Box.lwo"
}
md5mesh {
  name bar
  meshfile "md5/bar.md5mesh"
}
md5anim {
  name walk
  animationfile "md5/bar.md5anim"
}
shadermesh {
  name barshader
  mesh bar
  shader "skin"
}
scene {
  name orbit
  file "scenes/orbit.lws"
}
midisync {
  name sync
  file "midi/show.mid"
}
group {
  name show
  starttime 0
  endtime 10
  clear {
    color black
  }
  camera {
    transform "orbit.camera"
  }
)";

// One wrong reference: keyLine must occur verbatim inside effect, because its offset there yields
// the expected line number.
struct CWrongKind {
    const char* effect;   // the reading effect's script
    const char* keyLine;  // the text of the line the error names
    const char* message;  // what the error says after "error: "
};

// Each reader of a published object, with each of its reference keys naming
// an object (or a value) of another kind.
const CWrongKind kCases[] = {
    {"picture {\n    texture \"skin\"\n  }", "texture \"skin\"",
     "picture: texture 'skin' is a shader program from a 'shader' effect, not a texture"},
    {"picture {\n    texture \"orbit.Fade\"\n  }", "texture \"orbit.Fade\"",
     "picture: texture 'orbit.Fade' is a float value from a 'scene' effect, not a texture"},
    {"particles {\n    texture \"box\"\n  }", "texture \"box\"",
     "particles: texture 'box' is a model from a 'model' effect, not a texture"},
    {"particles {\n    jointemitter {\n      joint head\n      bones crate\n      animseq walk\n    }\n  }", "bones crate",
     "particles: bones 'crate.skelinst' names a 'texture' effect, which publishes nothing under 'skelinst', not a "
     "posed skeleton"},
    {"particles {\n    jointemitter {\n      joint head\n      animseq \"bar.md5mesh\"\n    }\n  }",
     "animseq \"bar.md5mesh\"",
     "particles: animseq 'bar.md5mesh' is an MD5 mesh from a 'md5mesh' effect, not an MD5 animation"},
    {"cracklepath {\n    texture \"skin\"\n  }", "texture \"skin\"",
     "cracklepath: texture 'skin' is a shader program from a 'shader' effect, not a texture"},
    {"cracklepath {\n    sceneobjects {\n      crate Box\n    }\n  }", "crate Box",
     "cracklepath: sceneobjects 'crate.sceneobj' names a 'texture' effect, which publishes nothing under 'sceneobj', "
     "not a scene"},
    {"destructoroad {\n    sceneobj box\n    lwobject Box\n  }", "sceneobj box",
     "destructoroad: sceneobj 'box.sceneobj' names a 'model' effect, which publishes nothing under 'sceneobj', not a "
     "scene"},
    {"gitstext {\n    texture \"skin\"\n  }", "texture \"skin\"",
     "gitstext: texture 'skin' is a shader program from a 'shader' effect, not a texture"},
    {"gitstext {\n    texture \"crate\"\n  }", "texture \"crate\"",
     "gitstext: texture 'crate.image' names a 'texture' effect, which publishes nothing under 'image', not an image"},
    {"gitstext {\n    ringmodel \"crate\"\n  }", "ringmodel \"crate\"",
     "gitstext: ringmodel 'crate' is a texture from a 'texture' effect, not a model"},
    {"gitstext {\n    ringshader \"box\"\n  }", "ringshader \"box\"",
     "gitstext: ringshader 'box' is a model from a 'model' effect, not a shader program"},
    {"gitstext {\n    generatepath walk\n  }", "generatepath walk",
     "gitstext: generatepath 'walk.sceneobj' names a 'md5anim' effect, which publishes nothing under 'sceneobj', not "
     "a scene"},
    {"object {\n    model \"crate\"\n  }", "model \"crate\"",
     "object: model 'crate' is a texture from a 'texture' effect, not a model"},
    {"model {\n    name painted\n    modelfile \"objects/Box.lwo\"\n    materials {\n      Side {\n        texture "
     "\"skin\"\n      }\n    }\n  }\n  object {\n    model \"painted\"\n  }",
     "object {", "object: texture 'skin' is a shader program from a 'shader' effect, not a texture"},
    {"model {\n    name painted\n    modelfile \"objects/Box.lwo\"\n    materials {\n      Side {\n        shader "
     "\"crate\"\n      }\n    }\n  }\n  object {\n    model \"painted\"\n  }",
     "object {", "object: shader 'crate' is a texture from a 'texture' effect, not a shader program"},
    {"animmodel {\n    mesh walk\n  }", "mesh walk",
     "animmodel: mesh 'walk.md5mesh' names a 'md5anim' effect, which publishes nothing under 'md5mesh', not an MD5 "
     "mesh"},
    {"animmodel {\n    mesh bar\n    layer0 \"bar\" 0 1\n  }", "layer0 \"bar\" 0 1",
     "animmodel: layer0 'bar' names a 'md5mesh' effect, which publishes no object under its name, not an MD5 "
     "animation"},
    {"bones {\n    mesh orbit\n  }", "mesh orbit",
     "bones: mesh 'orbit.skeleton' names a 'scene' effect, which publishes nothing under 'skeleton', not a skeleton"},
    {"bones {\n    mesh bar\n    shadermesh \"bar.md5mesh\"\n  }", "shadermesh \"bar.md5mesh\"",
     "bones: shadermesh 'bar.md5mesh' is an MD5 mesh from a 'md5mesh' effect, not a shadermesh"},
    {"bones {\n    mesh bar\n    layer0 \"crate\" 0 1\n  }", "layer0 \"crate\" 0 1",
     "bones: layer0 'crate' is a texture from a 'texture' effect, not an MD5 animation"},
    {"shadermesh {\n    mesh walk\n    shader \"skin\"\n  }", "mesh walk",
     "shadermesh: mesh 'walk.md5mesh' names a 'md5anim' effect, which publishes nothing under 'md5mesh', not an MD5 "
     "mesh"},
    {"shadermesh {\n    mesh bar\n    shader \"crate\"\n  }", "shader \"crate\"",
     "shadermesh: shader 'crate' is a texture from a 'texture' effect, not a shader program"},
    {"midicubes {\n    midisync \"orbit\"\n  }", "midisync \"orbit\"",
     "midicubes: midisync 'orbit' names a 'scene' effect, which publishes no object under its name, not a MIDI sync"},
    {"midicubes {\n    midisync \"sync\"\n    arrayscene crate\n  }", "arrayscene crate",
     "midicubes: arrayscene 'crate.sceneobj' names a 'texture' effect, which publishes nothing under 'sceneobj', not "
     "a scene"},
    {"midicubes {\n    midisync \"sync\"\n    arrayscene orbit\n    arraypath Box\n    cubemodel \"skin\"\n  }",
     "cubemodel \"skin\"", "midicubes: cubemodel 'skin' is a shader program from a 'shader' effect, not a model"},
};

int LineCount(const std::string& text) {
    // Counts '\n' characters, so the number of lines before an offset is the count in the text up
    // to it; "a\nb" gives 1.
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// The lines of text holding needle.
std::vector<std::string> LinesWith(const std::string& text, const std::string& needle) {
    // getline drops the newline, and a line matches when needle occurs anywhere in it.
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(needle) != std::string::npos) found.push_back(line);
    return found;
}

// All cases share one copy of the show, and each test overwrites the same data/script.txt before
// running the player on it.
class WrongKindReferenceTest : public ::testing::Test {
protected:
    // An empty s_show marks a failed copy; SetUp then fails each test with a message instead of
    // the suite setup stopping.
    static void SetUpTestSuite() {
        s_scratch.reset(new CScratchFolder("wrong_kind"));
        s_show = CopyTestShow(*s_scratch, "scene");
        if (s_show.empty()) return;
        // Single quotes keep the shell from splitting the paths; the copied MIDI file is the one
        // the midisync resource names.
        std::string command = "mkdir -p '" + s_show + "/data/midi' && cp '" TEST_SOURCE_DIR
                              "/tests/shows/midi/data/midi/show.mid' '" + s_show + "/data/midi/'";
        if (system(command.c_str()) != 0) s_show.clear();
    }
    static void TearDownTestSuite() { s_scratch.reset(); }
    void SetUp() override { ASSERT_FALSE(s_show.empty()) << "cannot make the show copy"; }

    static void WriteScript(const std::string& effect) {
        std::ofstream out(s_show + "/data/script.txt", std::ios::binary);
        // The two spaces indent the effect's first line inside group show, and "\n}\n" closes that
        // group.
        out << kResources << "  " << effect << "\n}\n";
    }
    static CProgramRun Capture(const std::string& name) {
        CCapture capture;
        capture.show = s_show;
        // Each capture writes its frames to its own folder under the scratch folder, named by the
        // caller.
        capture.frames = *s_scratch / name;
        capture.fps = 4;
        capture.to = 1;
        return RunCapture(capture);
    }

    static std::unique_ptr<CScratchFolder> s_scratch;
    static std::string s_show;
};

std::unique_ptr<CScratchFolder> WrongKindReferenceTest::s_scratch;
std::string WrongKindReferenceTest::s_show;

// The resources alone are a clean show: every problem below comes from the
// one reference its case gets wrong.
TEST_F(WrongKindReferenceTest, TheResourcesAloneCheckClean) {
    // A picture reading crate, which is a texture, is the right kind, so the check must report
    // nothing.
    WriteScript("picture {\n    texture \"crate\"\n  }");
    CProgramRun check = RunCheck(s_show);
    EXPECT_TRUE(check.Succeeded()) << check;
}

TEST_F(WrongKindReferenceTest, EachWrongKindIsOneLocatedErrorInTheCheckAndTheCapture) {
    int prefixLines = LineCount(kResources);
    int row = 0;
    for (const CWrongKind& c : kCases) {
        SCOPED_TRACE(c.effect);
        std::string effect(c.effect);
        size_t at = effect.find(c.keyLine);
        // ASSERT inside the loop stops the whole test at the first case whose keyLine is missing,
        // since its line number could not be computed.
        ASSERT_NE(at, std::string::npos) << c.keyLine;
        int line = prefixLines + 1 + LineCount(effect.substr(0, at));
        // Compared as a substring, so the logged line may carry text before the location.
        std::string expected = "data/script.txt:" + std::to_string(line) + ": error: " + c.message;
        WriteScript(effect);

        CProgramRun check = RunCheck(s_show);
        const std::string& log = check.output;
        EXPECT_TRUE(check.Exited(2)) << check;
        std::vector<std::string> errors = LinesWith(log, ": error: ");
        std::vector<std::string> reported;
        for (const std::string& e : errors)
            if (e.compare(0, 7, "[CHECK]") != 0) reported.push_back(e);
        ASSERT_EQ(reported.size(), 1u) << "want: " << expected << "\n" << log;
        EXPECT_NE(reported[0].find(expected), std::string::npos) << "want: " << expected << "\ngot:  " << reported[0];
        EXPECT_EQ(LinesWith(log, "[CHECK] 1 problem").size(), 1u) << log;

        // The show goes on as if the name were missing, and says so once.
        std::string name = "capture" + std::to_string(row++);
        CProgramRun capture = Capture(name);
        EXPECT_TRUE(capture.Succeeded()) << capture;
        EXPECT_EQ(LinesWith(capture.log, expected).size(), 1u) << "want: " << expected << "\n" << capture;
        // The capture must log the expected error exactly once and no other error line.
        EXPECT_EQ(LinesWith(capture.log, ": error: ").size(), 1u) << capture;
        // Frames 0 and 3 must load, showing the capture wrote frames despite the bad reference.
        for (int frame : {0, 3}) {
            CCapturedFrame shot;
            EXPECT_TRUE(shot.Load(FramePath(*s_scratch / name, frame))) << name << " frame " << frame;
        }
    }
}

} // namespace
