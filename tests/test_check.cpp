// test_check.cpp - the check an author can trust, on the real player binary.
//
// One table of author mistakes: each is a small show (the capture test
// show's font and test faces, plus the case's script and files), checked with
// -check, which must print the exact finding line (file:line:col, severity,
// message) and exit 2; then captured by the player, which must not stop for
// it (a type error in the script is the one mistake that stops the load, with
// its located line and status 1). Then: -check -json, the summary counts, and
// the console of a capture stays short with an empty leak report.
#include "support/player_run.h"
#include "support/x11_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using PlayerRun::CProgramRun;
using PlayerRun::CScratchFolder;
using PlayerRun::ReadText;

const std::string kCaptureShow = std::string(TEST_SOURCE_DIR) + "/tests/shows/capture";

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) lines.push_back(line);
    return lines;
}

// The player in a show folder, with its arguments split at blanks.
CProgramRun Player(const std::string& show, const std::string& args) {
    std::vector<std::string> list;
    std::stringstream s(args);
    std::string a;
    while (s >> a) list.push_back(a);
    return PlayerRun::RunPlayer(show, list, 240);
}

// A show in the scratch folder: the capture show's data/ with its script
// replaced; the show folder's path.
std::string MakeShow(const CScratchFolder& scratch, const std::string& script) {
    std::string show = scratch / "show";
    std::string command = "mkdir -p '" + show + "' && cp -r '" + kCaptureShow + "/data' '" + show +
                          "/' && mkdir -p '" + show + "/data/shaders'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot make " << show;
    WriteText(show + "/data/script.txt", script);
    return show;
}

const char* const kPalette = "palette {\n  sea (0 0.3 0.6 1)\n  sky (0.2 0.4 1 1)\n}\n";

// Every second a clear in a chain: 20 effects, 20 seconds.
std::string TwentyClears() {
    std::string script = kPalette + std::string("chain {\n");
    for (int i = 0; i < 20; ++i)
        script += "  clear {\n    starttime " + std::to_string(i) + "\n    color " + (i % 2 ? "sea" : "sky") + "\n  }\n";
    return script + "}\n";
}

struct CMistake {
    const char* what;
    std::string script;   // data/script.txt
    const char* finding;  // the exact line -check prints
    bool prefixOnly;      // the line only starts so (a compiler's own words follow)
    int playStatus;       // the capture's exit status: 0, or 1 where the load stops
};

std::vector<CMistake> Mistakes() {
    std::string p = kPalette; // lines 1-4
    return {
        {"a typo in a value path's effect name",
         p + "group {\n  name logo\n  picture {\n    size (64 64)\n    alphacontrol \"lgo.amount\"\n  }\n}\n",
         "data/script.txt:9:5: error: \"alphacontrol\" names 'lgo.amount': no effect is named 'lgo'; did you mean "
         "'logo.amount'?",
         false, 0},
        {"a typo in a value path's value name",
         p + "group {\n  name logo\n  picture {\n    size (64 64)\n    alphacontrol \"logo.amont\"\n  }\n}\n",
         "data/script.txt:9:5: error: \"alphacontrol\" names 'logo.amont': group 'logo' publishes no value 'amont'; "
         "did you mean 'logo.amount'?",
         false, 0},
        {"a palette name that is not in the palette", p + "clear {\n  color sae\n}\n",
         "data/script.txt:6:3: error: \"color\" names 'sae': no palette colour is named 'sae'; did you mean 'sea'?",
         false, 0},
        {"a palette colour defined after the effect that uses it",
         "clear {\n  color dusk\n}\npalette {\n  dusk (0.3 0.1 0.2 1)\n}\n",
         "data/script.txt:2:3: error: \"color\" names 'dusk', which is defined later (data/script.txt:5); move the "
         "palette before the effects that use it",
         false, 0},
        {"a texture name that names nothing",
         p + "texture {\n  name glow\n  texturefile \"textures/smallfont.tga\"\n}\npicture {\n  size (64 64)\n  "
             "texture \"glw\"\n}\n",
         "data/script.txt:11:3: error: \"texture\" names 'glw': no effect is named 'glw'; did you mean 'glow'?", false,
         0},
        {"a texture defined after the picture that uses it",
         p + "picture {\n  size (64 64)\n  texture \"glow\"\n}\ntexture {\n  name glow\n  texturefile "
             "\"textures/smallfont.tga\"\n}\n",
         "data/script.txt:7:3: error: \"texture\" names 'glow', which is defined later (data/script.txt:9); move it "
         "before the effects that use it",
         false, 0},
        {"a picture size of one number", p + "picture {\n  size 256\n}\n",
         "data/script.txt:6:3: error: \"size\" wants 2 numbers (x y), the line gives an integer (read as all zeros)",
         false, 0},
        {"a picture size of three numbers", p + "picture {\n  size (256 256 1)\n}\n",
         "data/script.txt:6:3: error: \"size\" wants 2 numbers (x y), the line gives a 3-vector (read as all zeros)",
         false, 0},
        {"a missing texture file", p + "texture {\n  name t\n  texturefile \"textures/nothere.tga\"\n}\n",
         "data/script.txt:7:3: error: cannot load the texture 'data/textures/nothere.tga'", false, 0},
        {"a broken shader", p + "shader {\n  name s\n  shaderfile \"shaders/broken.glsl\"\n}\n",
         "data/shaders/broken.glsl:1:", true, 0},
        {"a misspelt key", p + "clear {\n  colr sky\n}\n", "data/script.txt:6:3: warning: no effect reads 'colr'",
         false, 0},
        {"a misspelt effect keyword", p + "claer {\n  color sky\n}\n",
         "data/script.txt:5:1: warning: no effect class has the keyword 'claer'; did you mean 'clear'?", false, 0},
        {"a value of the wrong kind",
         p + "camera {\n  name lens\n}\nnullobj {\n  transform \"lens.fov\"\n}\n",
         "data/script.txt:9:3: error: \"transform\" names 'lens.fov', which holds a float, not a matrix", false, 0},
        {"a camera source that names nothing", p + "camera {\n  transform \"clok\"\n}\n",
         "data/script.txt:6:3: error: \"transform\" names 'clok': no effect is named 'clok'", false, 0},
        {"a number outside a key's sense", p + "camera {\n  fov 200\n}\n",
         "data/script.txt:6:3: warning: \"fov\" 200 lies outside 1 to 179", false, 0},
        {"an end before the start", p + "clear {\n  starttime 6\n  endtime 2\n}\n",
         "data/script.txt:5:1: warning: endtime lies before starttime: the effect never runs", false, 0},
        {"a word where a number belongs", p + "clear {\n  prio high\n}\n",
         "data/script.txt:6: error: Variant type error: key 'prio' wants an integer, the line gives a word or string",
         false, 1},
        {"a quoted string left open", p + "clear {\n  color \"sky\n}\n",
         "data/script.txt:6:9: error: quoted string is not closed on this line", false, 1},
        {"an empty script", "", "data/script.txt: warning: the script is empty", false, 0},
    };
}

TEST(Check, EveryAuthorMistakeIsFoundAtItsLineAndNeverStopsThePlayer) {
    for (const CMistake& m : Mistakes()) {
        CScratchFolder scratch("check");
        std::string show = MakeShow(scratch, m.script);
        WriteText(show + "/data/shaders/broken.glsl", "void main() { gl_Position = vec4(0.0) }\n[fragment]\nvoid main() {}\n");
        CProgramRun check = Player(show, "-windowed -check");
        EXPECT_TRUE(check.Exited(2)) << m.what << "\n" << check;
        bool found = false;
        for (const std::string& line : Lines(check.output))
            found |= m.prefixOnly ? line.rfind(m.finding, 0) == 0 : line == m.finding;
        EXPECT_TRUE(found) << m.what << ": no line\n  " << m.finding << "\nin\n" << check.output;
        // -check prints its findings and the summary, nothing else.
        for (const std::string& line : Lines(check.output)) {
            bool finding = line.find(": error: ") != std::string::npos || line.find(": warning: ") != std::string::npos;
            bool summary = line.rfind("[CHECK] ", 0) == 0;
            bool leaks = line.empty() || line.rfind("Leaked memory: 0 KiB, 0 blocks", 0) == 0;
            EXPECT_TRUE(finding || summary || leaks) << m.what << ": stray line '" << line << "'";
        }
        CProgramRun play = Player(show, "-windowed -capture ../frames -fps 10 -to 0.3");
        EXPECT_TRUE(play.Exited(m.playStatus)) << m.what << "\n" << play;
        if (m.playStatus == 0) {
            struct stat info;
            EXPECT_EQ(stat((scratch / "frames/frame_000002.tga").c_str(), &info), 0) << m.what << "\n" << play;
        } else {
            // The located line reaches the console of the load it stopped.
            EXPECT_NE(play.output.find(std::string(m.finding).substr(0, 17)), std::string::npos)
                << m.what << "\n" << play;
        }
    }
}

TEST(Check, AScriptThatIsNoRegularFileIsAnError) {
    CScratchFolder scratch("check");
    std::string show = MakeShow(scratch, "");
    ASSERT_EQ(remove((show + "/data/script.txt").c_str()), 0);
    ASSERT_EQ(mkdir((show + "/data/script.txt").c_str(), 0777), 0);
    CProgramRun check = Player(show, "-windowed -check");
    EXPECT_TRUE(check.Exited(2)) << check;
    EXPECT_NE(check.output.find("data/script.txt: error: is a folder, not a file\n"), std::string::npos)
        << check;
}

TEST(Check, JsonListsTheFindingsAndTheSummaryCountsThem) {
    CScratchFolder scratch("check");
    std::string show = MakeShow(scratch, std::string(kPalette) + "clear {\n  color sae\n}\nclear {\n  colr sky\n}\n");
    CProgramRun json = Player(show, "-windowed -check -json");
    EXPECT_TRUE(json.Exited(2)) << json;
    // Standard output holds the array; standard error only the leak summary.
    EXPECT_EQ(json.output.substr(0, json.output.find("\nLeaked memory")),
              "[\n"
              " {\"file\": \"data/script.txt\", \"line\": 6, \"column\": 3, \"severity\": \"error\", \"message\": "
              "\"\\\"color\\\" names 'sae': no palette colour is named 'sae'; did you mean 'sea'?\"},\n"
              " {\"file\": \"data/script.txt\", \"line\": 9, \"column\": 3, \"severity\": \"warning\", \"message\": "
              "\"no effect reads 'colr'\"}\n"
              "]\n");
    CProgramRun text = Player(show, "-windowed -check");
    EXPECT_NE(text.output.find("[CHECK] 1 error, 1 warning\n"), std::string::npos) << text;
}

// The console of a run shows what a user needs; -v and -log FILE get the
// whole log. The leak report's summary says 0 blocks: the effect tree, the
// registry and the device records are released at exit.
TEST(Check, ACaptureOfTwentySecondsKeepsTheConsoleShortAndLeaksNothing) {
    std::string script = TwentyClears();
    CScratchFolder scratch("check");
    std::string show = MakeShow(scratch, script);
    CProgramRun run = Player(show, "-windowed -capture ../frames -fps 2 -to 20 -log ../full.log");
    ASSERT_TRUE(run.Succeeded()) << run;
    std::vector<std::string> lines = Lines(run.output);
    EXPECT_LT(lines.size(), 30u) << run.output;
    EXPECT_NE(run.output.find("\nLeaked memory: 0 KiB, 0 blocks\n"), std::string::npos) << run;
    EXPECT_NE(run.output.find("[CAPTURE] 40 frames written"), std::string::npos) << run;
    EXPECT_NE(run.output.find("[STATS]"), std::string::npos) << run;
    // The log file has what the console leaves out.
    std::string log = ReadText(scratch / "full.log");
    EXPECT_NE(log.find("[DEMOSYS] "), std::string::npos);
    EXPECT_NE(log.find("CmdLine: -windowed -capture"), std::string::npos);
    EXPECT_EQ(run.output.find("CmdLine:"), std::string::npos);
    CProgramRun verbose = Player(show, "-windowed -capture ../frames2 -fps 2 -to 1 -v");
    EXPECT_NE(verbose.output.find("CmdLine: -windowed -capture"), std::string::npos) << verbose;
}

// Twenty seconds of a real play in a window (the show's clock on the
// counter, no soundtrack), ended with Escape: the console holds the lines a
// user needs, and the leak report finds nothing.
TEST(Check, ATwentySecondPlayKeepsTheConsoleShortAndLeaksNothing) {
    std::string script = TwentyClears();
    CScratchFolder scratch("check");
    std::string show = MakeShow(scratch, script);
    std::string err = scratch / "stderr.txt";
    pid_t pid = -1;
    bool shown = false;
    // A private X server that never takes the player's connection (seen under
    // load) is restarted once on a display number of its own.
    for (int attempt = 0; attempt < 2 && !shown; ++attempt) {
        const char* display = attempt == 0 ? PrivateDisplay() : RestartPrivateDisplay();
        ASSERT_NE(display, nullptr) << "Xvfb did not start: " << PrivateDisplayReport();
        pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display, 1);
            if (!freopen(err.c_str(), "w", stderr) || chdir(show.c_str()) != 0) _exit(126);
            execl(TIDEWATER_BIN, TIDEWATER_BIN, "-windowed", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        shown = WaitForWindow(pid, "Morvane - Tidewater", 30);
        if (!shown && attempt == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (shown) std::this_thread::sleep_for(std::chrono::seconds(20));
    bool pressed = shown && PressKeyInWindow(pid, "Morvane - Tidewater", 0xff1b);
    int raw = 0, status = -1;
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (status == -1 && waitpid(pid, &raw, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    std::string output = ReadText(err);
    // A private X server that took no connection twice is the machine's
    // fault, not the player's: the player said so and exited cleanly. The
    // console and leak figures are then covered by the capture above.
    if (!shown && output.find("does not answer") != std::string::npos && status == 255)
        GTEST_SKIP() << "the private X server never took the player's connection:\n"
                     << output << "\n" << PrivateDisplayReport();
    ASSERT_TRUE(pressed) << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_LT(Lines(output).size(), 30u) << output;
    EXPECT_NE(output.find("[DEMOSYS] Playing 'data/script.txt'"), std::string::npos) << output;
    EXPECT_NE(output.find("[STATS]"), std::string::npos) << output;
    EXPECT_NE(output.find("\nLeaked memory: 0 KiB, 0 blocks\n"), std::string::npos) << output;
}

} // namespace
