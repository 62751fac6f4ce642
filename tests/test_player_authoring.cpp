// test_player_authoring.cpp - what an author meets with the real player
// binary: a show of its script alone plays on the built-in engine files and
// a show with its own keeps them; the script names its soundtrack; the show
// ends with its music (unless -stay); -new writes a show that checks clean
// and plays; capture refuses a folder holding frames without -overwrite and
// writes PNG.
#include "support/effect_show.h"

#include <vorn/func/image.h>
#include <vorn/func/imageformat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

const std::string kShows = std::string(TEST_SOURCE_DIR) + "/tests/shows/";

struct CRun {
    int status = -1000; // exit status; -1000 when it had to be killed
    std::string output; // standard output and error together
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a failure prints: the status and the last lines of the output.
std::string Tail(const CRun& run) {
    std::vector<std::string> lines;
    std::stringstream in(run.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string text = "exit status " + std::to_string(run.status) + ", last lines of the output:\n";
    for (size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) text += "  " + lines[i] + "\n";
    return text;
}

class Folder {
public:
    explicit Folder(const std::string& name)
        : path(::testing::TempDir() + "tidewater_authoring_" + name + "_" + std::to_string(getpid())) {
        Remove();
    }
    ~Folder() { Remove(); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    const std::string path;

private:
    void Remove() {
        std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path;
    }
};

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

pid_t Start(const std::string& folder, const std::vector<std::string>& args, const std::string& outputFile) {
    pid_t pid = fork();
    if (pid == 0) {
        FILE* out = freopen(outputFile.c_str(), "w", stdout);
        if (out) dup2(fileno(stdout), fileno(stderr));
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(TIDEWATER_BIN));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TIDEWATER_BIN, argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status; -1000 when still running at the deadline (then killed
// when kill is set).
int Wait(pid_t pid, double timeoutSeconds, bool kill = true) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (kill) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return -1000;
}

std::string OutputFile() { return ::testing::TempDir() + "tidewater_authoring_" + std::to_string(getpid()) + ".txt"; }

CRun RunPlayer(const std::string& folder, const std::vector<std::string>& args, double timeoutSeconds = 120) {
    std::string output = OutputFile();
    pid_t pid = Start(folder, args, output);
    CRun run;
    run.status = Wait(pid, timeoutSeconds);
    run.output = ReadFile(output);
    remove(output.c_str());
    return run;
}

bool Contains(const CRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

struct CFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

CFrame LoadPng(const std::string& path) {
    CFrame frame;
    if (!ReadReferencePng(path, frame.width, frame.height, frame.rgba)) ADD_FAILURE() << "cannot read " << path;
    return frame;
}

// A 16-bit mono WAV of a quiet tone lasting the given seconds.
void WriteTone(const std::string& path, double seconds) {
    const int rate = 8000;
    int frames = int(seconds * rate);
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put(36 + frames * 2, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(frames * 2, 4);
    for (int i = 0; i < frames; ++i) put(uint16_t(int16_t(2000 * std::sin(i * 0.2))), 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
}

// A show folder of one clear and the given top lines.
void WriteShow(const Folder& show, const std::string& topLines) {
    ASSERT_EQ(system(("mkdir -p '" + show.File("data/music") + "'").c_str()), 0);
    WriteText(show.File("data/script.txt"), topLines + "palette {\n  sky (0.2 0.4 1 1)\n}\nclear {\n  color sky\n}\n");
}

// --- the engine's own files --------------------------------------------------

TEST(PlayerAuthoring, AShowOfItsScriptAlonePlaysOnTheBuiltInFaceAndBloom) {
    Folder out("builtin");
    CRun run = RunPlayer(kShows + "builtin", {"-windowed", "-capture", out.path, "-fps", "10", "-to", "0.2", "-format", "png"});
    ASSERT_EQ(run.status, 0) << Tail(run);
    for (const char* file : {"data/textures/smallfont.tga", "data/testdata/posx.tga", "data/testdata/negz.tga",
                             "data/shaders/bloom.glsl", "data/shaders/bloom_pre.glsl"})
        EXPECT_TRUE(Contains(run, std::string("The show has no '") + file + "': using the player's built-in copy"))
            << file << "\n" << Tail(run);
    EXPECT_FALSE(Contains(run, "Couldn't")) << Tail(run);
    CFrame frame = LoadPng(out.File("frame_000001.png"));
    ASSERT_EQ(frame.width, 640);
    const uint8_t* face = frame.At(100, 100);
    EXPECT_TRUE(face[0] > 150 && face[1] < 90 && face[2] < 90)
        << "the built-in +X face is red: " << int(face[0]) << " " << int(face[1]) << " " << int(face[2]);
    const uint8_t* marker = frame.At(190 * 10 / 64 + 3, 190 * 10 / 64 + 3);
    EXPECT_GT(marker[1], 200) << "its white marker sits in the top-left corner";
    // 8 pixels right of the white square: the blurred glow (without the
    // program the glow is not blurred and stays on the square).
    const uint8_t* glow = frame.At(448, 220);
    EXPECT_GT(glow[0], 20) << "the built-in bloom program blurs the glow beyond the square";
}

TEST(PlayerAuthoring, AShowWithItsOwnFaceAndBloomProgramKeepsThem) {
    Folder out("ownfiles");
    CRun run = RunPlayer(kShows + "ownfiles", {"-windowed", "-capture", out.path, "-fps", "10", "-to", "0.2", "-format", "png"});
    ASSERT_EQ(run.status, 0) << Tail(run);
    EXPECT_FALSE(Contains(run, "The show has no 'data/testdata/posx.tga'")) << Tail(run);
    EXPECT_FALSE(Contains(run, "The show has no 'data/shaders/bloom.glsl'")) << Tail(run);
    EXPECT_TRUE(Contains(run, "The show has no 'data/shaders/bloom_pre.glsl'")) << "only what is missing is built in";
    CFrame frame = LoadPng(out.File("frame_000001.png"));
    ASSERT_EQ(frame.width, 640);
    const uint8_t* face = frame.At(100, 100);
    EXPECT_TRUE(face[2] > 200 && face[0] < 30 && face[1] < 30)
        << "the show's own +X face is blue: " << int(face[0]) << " " << int(face[1]) << " " << int(face[2]);
    const uint8_t* glow = frame.At(448, 220);
    EXPECT_LT(glow[0] + glow[1] + glow[2], 6) << "the show's own bloom program adds nothing";
    // The capture show brings its font and faces: none is replaced.
    CRun check = RunPlayer(kShows + "capture", {"-windowed", "-check"});
    EXPECT_EQ(check.status, 0) << Tail(check);
    EXPECT_FALSE(Contains(check, "built-in copy")) << Tail(check);
}

// --- the soundtrack and the show's end ---------------------------------------

TEST(PlayerAuthoring, TheScriptNamesItsSoundtrackAndTheCaptureLastsAsLong) {
    Folder show("soundtrack");
    WriteShow(show, "/ The music, under data/.\nsoundtrack \"music/tone.wav\"\n");
    WriteTone(show.File("data/music/tone.wav"), 1.5);
    Folder out("soundtrack_frames");
    CRun run = RunPlayer(show.path, {"-windowed", "-capture", out.path, "-fps", "10"});
    ASSERT_EQ(run.status, 0) << Tail(run);
    EXPECT_TRUE(Contains(run, "[CAPTURE] 15 frames at 10 frames/s")) << Tail(run);
    EXPECT_TRUE(Exists(out.File("frame_000014.tga")));
    EXPECT_FALSE(Exists(out.File("frame_000015.tga")));
    CRun check = RunPlayer(show.path, {"-windowed", "-check"});
    EXPECT_EQ(check.status, 0) << Tail(check);
}

TEST(PlayerAuthoring, ACheckReportsAMissingSoundtrackAtItsLine) {
    Folder show("nosoundtrack");
    WriteShow(show, "/ A soundtrack that is not there.\nsoundtrack \"music/gone.ogg\"\n");
    CRun check = RunPlayer(show.path, {"-windowed", "-check"});
    EXPECT_EQ(check.status, 2) << Tail(check);
    EXPECT_TRUE(Contains(check, "data/script.txt:2: error: soundtrack 'data/music/gone.ogg' cannot be opened"))
        << Tail(check);
    // The show still plays, silently, on the counter.
    Folder out("nosoundtrack_frames");
    CRun capture = RunPlayer(show.path, {"-windowed", "-capture", out.path, "-fps", "10", "-to", "0.3"});
    EXPECT_EQ(capture.status, 0) << Tail(capture);
    // A soundtrack line inside a block is no soundtrack: the check says so.
    Folder nested("nestedsoundtrack");
    WriteShow(nested, "group {\n  soundtrack \"music/tone.wav\"\n  clear {\n    prio 1\n  }\n}\n");
    CRun nestedCheck = RunPlayer(nested.path, {"-windowed", "-check"});
    EXPECT_EQ(nestedCheck.status, 2) << Tail(nestedCheck);
    EXPECT_TRUE(Contains(nestedCheck, "data/script.txt:2: no effect reads 'soundtrack'")) << Tail(nestedCheck);
}

TEST(PlayerAuthoring, TheShowEndsWithItsSoundtrackUnlessToldToStay) {
    Folder show("ending");
    WriteShow(show, "soundtrack \"music/tone.wav\"\n");
    WriteTone(show.File("data/music/tone.wav"), 1.0);
    CRun run = RunPlayer(show.path, {"-windowed"}, 60);
    EXPECT_EQ(run.status, 0) << "the player quits with status 0 when the music ends\n" << Tail(run);
    EXPECT_TRUE(Contains(run, "[STATS]")) << "an orderly end\n" << Tail(run);

    std::string output = OutputFile();
    pid_t pid = Start(show.path, {"-windowed", "-stay"}, output);
    int early = Wait(pid, 5, false);
    EXPECT_EQ(early, -1000) << "with -stay the player runs on after the music\n" << ReadFile(output);
    if (early == -1000) {
        kill(pid, SIGTERM);
        EXPECT_EQ(Wait(pid, 30), 0) << "a stop signal still ends it in order\n" << ReadFile(output);
    }
    remove(output.c_str());
}

// --- a new show --------------------------------------------------------------

TEST(PlayerAuthoring, NewWritesAShowThatChecksCleanAndPlaysAsWritten) {
    Folder parent("new");
    ASSERT_EQ(mkdir(parent.path.c_str(), 0777), 0);
    CRun made = RunPlayer(parent.path, {"-new", "myshow"});
    ASSERT_EQ(made.status, 0) << Tail(made);
    std::string show = parent.File("myshow");
    std::string script = ReadFile(show + "/data/script.txt");
    for (const char* part : {"soundtrack \"music/pad.wav\"", "palette {", "clear {", "picture {", "alphacontrol", "bloom {"})
        EXPECT_NE(script.find(part), std::string::npos) << part << " is missing from\n" << script;

    CRun check = RunPlayer(show, {"-windowed", "-check"});
    EXPECT_EQ(check.status, 0) << Tail(check);
    EXPECT_TRUE(Contains(check, "[CHECK] clean")) << Tail(check);

    // Ten seconds of music: ten frames at one a second; the picture fades in.
    Folder out("new_frames");
    CRun capture = RunPlayer(show, {"-windowed", "-capture", out.path, "-fps", "1", "-format", "png"});
    ASSERT_EQ(capture.status, 0) << Tail(capture);
    EXPECT_TRUE(Contains(capture, "[CAPTURE] 10 frames at 1 frames/s")) << Tail(capture);
    CFrame first = LoadPng(out.File("frame_000000.png"));
    CFrame late = LoadPng(out.File("frame_000008.png"));
    ASSERT_EQ(late.width, 640);
    const uint8_t* corner = late.At(20, 20);
    EXPECT_TRUE(corner[0] < 20 && corner[1] < 20 && corner[2] < 40 && corner[2] > corner[0])
        << "the night clear: " << int(corner[0]) << " " << int(corner[1]) << " " << int(corner[2]);
    const uint8_t* sun = late.At(320, 240);
    EXPECT_TRUE(sun[0] > 200 && sun[1] > 150 && sun[2] < sun[0])
        << "the gold sun in the middle: " << int(sun[0]) << " " << int(sun[1]) << " " << int(sun[2]);
    const uint8_t* before = first.At(320, 240);
    EXPECT_LT(before[0], 40) << "at the start the picture has not faded in yet";

    // A second -new into the same folder writes nothing.
    CRun again = RunPlayer(parent.path, {"-new", "myshow"});
    EXPECT_EQ(again.status, 1) << Tail(again);
    EXPECT_TRUE(Contains(again, "'myshow' already exists and is not an empty folder: nothing written")) << Tail(again);
    EXPECT_EQ(ReadFile(show + "/data/script.txt"), script);
}

// --- capture folders and formats ---------------------------------------------

TEST(PlayerAuthoring, CaptureRefusesAFolderHoldingFramesUnlessToldToOverwrite) {
    Folder out("overwrite");
    ASSERT_EQ(mkdir(out.path.c_str(), 0777), 0);
    WriteText(out.File("frame_000000.tga"), "an older frame");
    WriteText(out.File("frame_000007.tga"), "a frame past the new capture's end");
    WriteText(out.File("notes.txt"), "the author's notes");
    std::vector<std::string> args = {"-windowed", "-capture", out.path, "-fps", "10", "-to", "0.2"};
    CRun refused = RunPlayer(kShows + "capture", args);
    EXPECT_EQ(refused.status, 1) << Tail(refused);
    EXPECT_TRUE(Contains(refused, "already holds 2 frame files: capture into an empty folder, or give -overwrite"))
        << Tail(refused);
    EXPECT_EQ(ReadFile(out.File("frame_000000.tga")), "an older frame");

    args.push_back("-overwrite");
    CRun overwritten = RunPlayer(kShows + "capture", args);
    ASSERT_EQ(overwritten.status, 0) << Tail(overwritten);
    EXPECT_NE(ReadFile(out.File("frame_000000.tga")), "an older frame");
    EXPECT_TRUE(Exists(out.File("frame_000001.tga")));
    EXPECT_EQ(ReadFile(out.File("frame_000007.tga")), "a frame past the new capture's end");
    EXPECT_EQ(ReadFile(out.File("notes.txt")), "the author's notes");
    EXPECT_TRUE(Contains(overwritten, "1 older frame file in '" + out.path + "' is not part of this capture"))
        << Tail(overwritten);

    // Other files do not count as frames.
    Folder notes("notes_only");
    ASSERT_EQ(mkdir(notes.path.c_str(), 0777), 0);
    WriteText(notes.File("notes.txt"), "keep");
    CRun fine = RunPlayer(kShows + "capture", {"-windowed", "-capture", notes.path, "-fps", "10", "-to", "0.1"});
    EXPECT_EQ(fine.status, 0) << Tail(fine);
    EXPECT_EQ(ReadFile(notes.File("notes.txt")), "keep");
}

TEST(PlayerAuthoring, PngFramesHoldTheSamePixelsAsTgaFrames) {
    Folder tga("format_tga"), png("format_png");
    CRun a = RunPlayer(kShows + "capture", {"-windowed", "-capture", tga.path, "-fps", "10", "-from", "1.2", "-to", "1.3"});
    CRun b = RunPlayer(kShows + "capture",
                       {"-windowed", "-capture", png.path, "-fps", "10", "-from", "1.2", "-to", "1.3", "-format", "png"});
    ASSERT_EQ(a.status, 0) << Tail(a);
    ASSERT_EQ(b.status, 0) << Tail(b);
    EXPECT_FALSE(Exists(png.File("frame_000000.tga")));
    NVorn::RegisterImageFormats();
    NVorn::CImage image;
    ASSERT_TRUE(image.Load(tga.File("frame_000000.tga").c_str()));
    // TGA frames hold blue, green, red.
    ASSERT_EQ(image.GetFormat().slot[0], NVorn::CImage::CFormat::SLOT_BLUE);
    CFrame frame = LoadPng(png.File("frame_000000.png"));
    ASSERT_EQ(frame.width, image.GetWidth());
    ASSERT_EQ(frame.height, image.GetHeight());
    const uint8_t* bgr = image.GetPixels();
    int differing = 0;
    for (int i = 0; i < frame.width * frame.height; ++i) {
        const uint8_t* p = &frame.rgba[size_t(i) * 4];
        if (p[0] != bgr[i * 3 + 2] || p[1] != bgr[i * 3 + 1] || p[2] != bgr[i * 3 + 0] || p[3] != 255) ++differing;
    }
    EXPECT_EQ(differing, 0) << "of " << frame.width * frame.height << " pixels";
    const uint8_t* ember = frame.At(5, 5);
    EXPECT_TRUE(ember[0] > 240 && ember[1] > 110 && ember[1] < 140 && ember[2] < 10) << "the ember clear after 1 s";
}

} // namespace
