// test_player_authoring.cpp - what an author meets with the real player
// binary: a show of its script alone plays on the built-in engine files and
// a show with its own keeps them; the script names its soundtrack; the show
// ends with its music (unless -stay); -new writes a show that checks clean
// and plays; capture refuses a folder holding frames without -overwrite and
// writes PNG.
#include "support/effect_show.h"
#include "support/player_run.h"

#include <vorn/func/image.h>
#include <vorn/func/imageformat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using PlayerRun::CProgramRun;
using PlayerRun::CScratchFolder;
using PlayerRun::Exists;
using PlayerRun::ReadText;
using PlayerRun::RunPlayer;

// Test shows are read from the source tree under TEST_SOURCE_DIR, while every frame, tone and
// written show below goes to a scratch folder.
const std::string kShows = std::string(TEST_SOURCE_DIR) + "/tests/shows/";

// Binary mode writes the bytes exactly as given, so a later ReadText comparison, such as the
// overwrite test checking that 'an older frame' survives, sees the same text back.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Searches the run's whole captured output, so a message counts wherever it appears among the
// player's lines.
bool Contains(const CProgramRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

// Pixels are four bytes each, red first as the PNG comparison below treats them; At(100, 100) in a
// 640-wide frame points at byte (100 * 640 + 100) * 4 = 256400.
struct CFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// On a read failure the test is marked failed but goes on with a frame of width 0, so a following
// ASSERT_EQ on the width stops it before At is used.
CFrame LoadPng(const std::string& path) {
    CFrame frame;
    if (!ReadReferencePng(path, frame.width, frame.height, frame.rgba)) ADD_FAILURE() << "cannot read " << path;
    return frame;
}

// A 16-bit mono WAV of a quiet tone lasting the given seconds.
void WriteTone(const std::string& path, double seconds) {
    // 8000 samples a second of 16-bit mono, two bytes each: 1.5 s gives 12000 samples and 24000
    // data bytes.
    const int rate = 8000;
    int frames = int(seconds * rate);
    std::vector<uint8_t> out;
    // Writes v low byte first, as WAV headers need; put(16, 4) gives 0x10 0 0 0.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own field: 4 bytes of 'WAVE', 8 of the fmt header,
    // 16 of fmt body and 8 of the data header make 36, plus the samples; 1.5 s gives 24036.
    put(36 + frames * 2, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // fmt body: size 16, format 1 (PCM), one channel, the rate, byte rate 8000 * 2 = 16000, block
    // alignment 2, 16 bits a sample.
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(frames * 2, 4);
    // Amplitude 2000 of 32767 keeps the tone quiet; 0.2 radians a sample is about 255 Hz at 8000
    // samples a second; the int16 to uint16 cast keeps a negative sample's two's-complement bits
    // for put.
    for (int i = 0; i < frames; ++i) put(uint16_t(int16_t(2000 * std::sin(i * 0.2))), 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
}

// A show folder of one clear and the given top lines.
void WriteShow(const CScratchFolder& show, const std::string& topLines) {
    // mkdir -p makes data and data/music in one call; the single quotes keep a scratch path with
    // spaces as one argument.
    ASSERT_EQ(system(("mkdir -p '" + (show / "data/music") + "'").c_str()), 0);
    WriteText(show / "data/script.txt", topLines + "palette {\n  sky (0.2 0.4 1 1)\n}\nclear {\n  color sky\n}\n");
}

// --- the engine's own files --------------------------------------------------

TEST(PlayerAuthoring, AShowOfItsScriptAlonePlaysOnTheBuiltInFaceAndBloom) {
    CScratchFolder out("builtin");
    // Ten frames a second up to 0.2 s; frame_000001.png is the frame read below.
    CProgramRun run = RunPlayer(kShows + "builtin", {"-windowed", "-capture", out.Path(), "-fps", "10", "-to", "0.2", "-format", "png"});
    ASSERT_TRUE(run.Succeeded()) << run;
    // Each engine file the show lacks must be named once in the output as replaced by the player's
    // own copy.
    for (const char* file : {"data/textures/smallfont.tga", "data/testdata/posx.tga", "data/testdata/negz.tga",
                             "data/shaders/bloom.glsl", "data/shaders/bloom_pre.glsl"})
        EXPECT_TRUE(Contains(run, std::string("The show has no '") + file + "': using the player's built-in copy"))
            << file << "\n" << run;
    EXPECT_FALSE(Contains(run, "Couldn't")) << run;
    CFrame frame = LoadPng(out / "frame_000001.png");
    ASSERT_EQ(frame.width, 640);
    const uint8_t* face = frame.At(100, 100);
    EXPECT_TRUE(face[0] > 150 && face[1] < 90 && face[2] < 90)
        << "the built-in +X face is red: " << int(face[0]) << " " << int(face[1]) << " " << int(face[2]);
    // 190 * 10 / 64 is 29 in integer arithmetic, so the marker is sampled at (32, 32).
    const uint8_t* marker = frame.At(190 * 10 / 64 + 3, 190 * 10 / 64 + 3);
    EXPECT_GT(marker[1], 200) << "its white marker sits in the top-left corner";
    // 8 pixels right of the white square: the blurred glow (without the
    // program the glow is not blurred and stays on the square).
    const uint8_t* glow = frame.At(448, 220);
    EXPECT_GT(glow[0], 20) << "the built-in bloom program blurs the glow beyond the square";
}

TEST(PlayerAuthoring, AShowWithItsOwnFaceAndBloomProgramKeepsThem) {
    CScratchFolder out("ownfiles");
    CProgramRun run = RunPlayer(kShows + "ownfiles", {"-windowed", "-capture", out.Path(), "-fps", "10", "-to", "0.2", "-format", "png"});
    ASSERT_TRUE(run.Succeeded()) << run;
    EXPECT_FALSE(Contains(run, "The show has no 'data/testdata/posx.tga'")) << run;
    EXPECT_FALSE(Contains(run, "The show has no 'data/shaders/bloom.glsl'")) << run;
    // The show brings the face and bloom.glsl but not bloom_pre.glsl, so only that one is reported
    // as built in.
    EXPECT_TRUE(Contains(run, "The show has no 'data/shaders/bloom_pre.glsl'")) << "only what is missing is built in";
    CFrame frame = LoadPng(out / "frame_000001.png");
    ASSERT_EQ(frame.width, 640);
    const uint8_t* face = frame.At(100, 100);
    EXPECT_TRUE(face[2] > 200 && face[0] < 30 && face[1] < 30)
        << "the show's own +X face is blue: " << int(face[0]) << " " << int(face[1]) << " " << int(face[2]);
    const uint8_t* glow = frame.At(448, 220);
    // A channel sum under 6 at the glow's spot means nearly black: no glow spread beyond the
    // square.
    EXPECT_LT(glow[0] + glow[1] + glow[2], 6) << "the show's own bloom program adds nothing";
    // The capture show brings its font and faces: none is replaced.
    CProgramRun check = RunPlayer(kShows + "capture", {"-windowed", "-check"});
    EXPECT_TRUE(check.Succeeded()) << check;
    EXPECT_FALSE(Contains(check, "built-in copy")) << check;
}

// --- the soundtrack and the show's end ---------------------------------------

TEST(PlayerAuthoring, TheScriptNamesItsSoundtrackAndTheCaptureLastsAsLong) {
    CScratchFolder show("soundtrack");
    WriteShow(show, "/ The music, under data/.\nsoundtrack \"music/tone.wav\"\n");
    WriteTone(show / "data/music/tone.wav", 1.5);
    CScratchFolder out("soundtrack_frames");
    // No -to: the capture lasts as long as the 1.5 s tone, 15 frames at 10 a second.
    CProgramRun run = RunPlayer(show.Path(), {"-windowed", "-capture", out.Path(), "-fps", "10"});
    ASSERT_TRUE(run.Succeeded()) << run;
    EXPECT_TRUE(Contains(run, "[CAPTURE] 15 frames at 10 frames/s")) << run;
    // Frames are numbered from 0, so 15 frames end at frame_000014 and frame_000015 must not
    // exist.
    EXPECT_TRUE(Exists(out / "frame_000014.tga"));
    EXPECT_FALSE(Exists(out / "frame_000015.tga"));
    CProgramRun check = RunPlayer(show.Path(), {"-windowed", "-check"});
    EXPECT_TRUE(check.Succeeded()) << check;
}

TEST(PlayerAuthoring, ACheckReportsAMissingSoundtrackAtItsLine) {
    CScratchFolder show("nosoundtrack");
    WriteShow(show, "/ A soundtrack that is not there.\nsoundtrack \"music/gone.ogg\"\n");
    CProgramRun check = RunPlayer(show.Path(), {"-windowed", "-check"});
    // A check that finds an error exits with status 2 rather than 0.
    EXPECT_TRUE(check.Exited(2)) << check;
    EXPECT_TRUE(Contains(check, "data/script.txt:2: error: soundtrack 'data/music/gone.ogg' cannot be opened"))
        << check;
    // The show still plays, silently, on the counter.
    CScratchFolder out("nosoundtrack_frames");
    // The missing soundtrack does not stop a capture; -to gives it an end since there is no music
    // length.
    CProgramRun capture = RunPlayer(show.Path(), {"-windowed", "-capture", out.Path(), "-fps", "10", "-to", "0.3"});
    EXPECT_TRUE(capture.Succeeded()) << capture;
    // A soundtrack line inside a block is no soundtrack: the check says so.
    CScratchFolder nested("nestedsoundtrack");
    WriteShow(nested, "group {\n  soundtrack \"music/tone.wav\"\n  clear {\n    prio 1\n  }\n}\n");
    CProgramRun nestedCheck = RunPlayer(nested.Path(), {"-windowed", "-check"});
    EXPECT_TRUE(nestedCheck.Exited(2)) << nestedCheck;
    EXPECT_TRUE(Contains(nestedCheck, "data/script.txt:2: no effect reads 'soundtrack'")) << nestedCheck;
}

TEST(PlayerAuthoring, TheShowEndsWithItsSoundtrackUnlessToldToStay) {
    CScratchFolder show("ending");
    WriteShow(show, "soundtrack \"music/tone.wav\"\n");
    WriteTone(show / "data/music/tone.wav", 1.0);
    // A one-second tone and no -stay: the player must quit by itself with status 0.
    CProgramRun run = RunPlayer(show.Path(), {"-windowed"}, 60);
    EXPECT_TRUE(run.Succeeded()) << "the player quits with status 0 when the music ends\n" << run;
    EXPECT_TRUE(Contains(run, "[STATS]")) << "an orderly end\n" << run;

    // The player is started directly rather than through RunPlayer so the test can watch the
    // running process and stop it.
    PlayerRun::CLaunch launch;
    launch.binary = TIDEWATER_BIN;
    launch.args = {"-windowed", "-stay"};
    launch.folder = show.Path();
    launch.outputFile = show / "stay.txt";
    pid_t pid = PlayerRun::Start(launch);
    ASSERT_GT(pid, 0);
    // Five seconds, five times the music: still running.
    bool ended = false;
    // 250 polls of 20 ms give five seconds; waitpid with WNOHANG returns the pid only once the
    // player has exited, and 0 while it runs.
    for (int i = 0; i < 250 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int status = 0;
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    EXPECT_FALSE(ended) << "with -stay the player runs on after the music\n" << ReadText(launch.outputFile);
    if (!ended) {
        // SIGTERM ends the run; Wait collects its output and status, which must still be 0 after
        // the signal.
        kill(pid, SIGTERM);
        CProgramRun stayed = PlayerRun::Wait(pid, 30, launch.outputFile);
        EXPECT_TRUE(stayed.Succeeded()) << "a stop signal still ends it in order\n" << stayed;
    }
}

// --- a new show --------------------------------------------------------------

TEST(PlayerAuthoring, NewWritesAShowThatChecksCleanAndPlaysAsWritten) {
    CScratchFolder parent("new");
    // Run in the parent folder, -new writes the show into parent/myshow.
    CProgramRun made = RunPlayer(parent.Path(), {"-new", "myshow"});
    ASSERT_TRUE(made.Succeeded()) << made;
    std::string show = parent / "myshow";
    std::string script = ReadText(show + "/data/script.txt");
    for (const char* part : {"soundtrack \"music/pad.wav\"", "palette {", "clear {", "picture {", "alphacontrol", "bloom {"})
        EXPECT_NE(script.find(part), std::string::npos) << part << " is missing from\n" << script;

    CProgramRun check = RunPlayer(show, {"-windowed", "-check"});
    EXPECT_TRUE(check.Succeeded()) << check;
    EXPECT_TRUE(Contains(check, "[CHECK] clean")) << check;

    // Ten seconds of music: ten frames at one a second; the picture fades in.
    CScratchFolder out("new_frames");
    // No -to: the capture follows the new show's ten-second music, one frame a second.
    CProgramRun capture = RunPlayer(show, {"-windowed", "-capture", out.Path(), "-fps", "1", "-format", "png"});
    ASSERT_TRUE(capture.Succeeded()) << capture;
    EXPECT_TRUE(Contains(capture, "[CAPTURE] 10 frames at 1 frames/s")) << capture;
    CFrame first = LoadPng(out / "frame_000000.png");
    // frame_000008 shows 8 s, late enough for the picture to have faded in.
    CFrame late = LoadPng(out / "frame_000008.png");
    ASSERT_EQ(late.width, 640);
    const uint8_t* corner = late.At(20, 20);
    // The night clear is dark with blue above red in the corner, away from the picture.
    EXPECT_TRUE(corner[0] < 20 && corner[1] < 20 && corner[2] < 40 && corner[2] > corner[0])
        << "the night clear: " << int(corner[0]) << " " << int(corner[1]) << " " << int(corner[2]);
    const uint8_t* sun = late.At(320, 240);
    EXPECT_TRUE(sun[0] > 200 && sun[1] > 150 && sun[2] < sun[0])
        << "the gold sun in the middle: " << int(sun[0]) << " " << int(sun[1]) << " " << int(sun[2]);
    const uint8_t* before = first.At(320, 240);
    // frame_000000 shows 0 s, before the fade, so the middle is still dark.
    EXPECT_LT(before[0], 40) << "at the start the picture has not faded in yet";

    // A second -new into the same folder writes nothing.
    CProgramRun again = RunPlayer(parent.Path(), {"-new", "myshow"});
    EXPECT_TRUE(again.Exited(1)) << again;
    EXPECT_TRUE(Contains(again, "'myshow' already exists and is not an empty folder: nothing written")) << again;
    // The script written by the first -new must be byte for byte unchanged.
    EXPECT_EQ(ReadText(show + "/data/script.txt"), script);
}

// --- capture folders and formats ---------------------------------------------

TEST(PlayerAuthoring, CaptureRefusesAFolderHoldingFramesUnlessToldToOverwrite) {
    CScratchFolder out("overwrite");
    WriteText(out / "frame_000000.tga", "an older frame");
    WriteText(out / "frame_000007.tga", "a frame past the new capture's end");
    WriteText(out / "notes.txt", "the author's notes");
    std::vector<std::string> args = {"-windowed", "-capture", out.Path(), "-fps", "10", "-to", "0.2"};
    CProgramRun refused = RunPlayer(kShows + "capture", args);
    EXPECT_TRUE(refused.Exited(1)) << refused;
    // Only the two frame_ files count; notes.txt is not a frame file.
    EXPECT_TRUE(Contains(refused, "already holds 2 frame files: capture into an empty folder, or give -overwrite"))
        << refused;
    EXPECT_EQ(ReadText(out / "frame_000000.tga"), "an older frame");

    args.push_back("-overwrite");
    // At 10 frames a second to 0.2 s the new capture writes frames 0 and 1, so frame_000007 stays
    // and is reported as the one older frame.
    CProgramRun overwritten = RunPlayer(kShows + "capture", args);
    ASSERT_TRUE(overwritten.Succeeded()) << overwritten;
    EXPECT_NE(ReadText(out / "frame_000000.tga"), "an older frame");
    EXPECT_TRUE(Exists(out / "frame_000001.tga"));
    EXPECT_EQ(ReadText(out / "frame_000007.tga"), "a frame past the new capture's end");
    EXPECT_EQ(ReadText(out / "notes.txt"), "the author's notes");
    EXPECT_TRUE(Contains(overwritten, "1 older frame file in '" + out.Path() + "' is not part of this capture"))
        << overwritten;

    // Other files do not count as frames.
    CScratchFolder notes("notes_only");
    WriteText(notes / "notes.txt", "keep");
    // A folder with only other files needs no -overwrite.
    CProgramRun fine = RunPlayer(kShows + "capture", {"-windowed", "-capture", notes.Path(), "-fps", "10", "-to", "0.1"});
    EXPECT_TRUE(fine.Succeeded()) << fine;
    EXPECT_EQ(ReadText(notes / "notes.txt"), "keep");
}

TEST(PlayerAuthoring, PngFramesHoldTheSamePixelsAsTgaFrames) {
    CScratchFolder tga("format_tga"), png("format_png");
    // -from 1.2 -to 1.3 at 10 frames a second: frame 0 shows 1.2 s, past the switch to ember at 1
    // s.
    CProgramRun a = RunPlayer(kShows + "capture", {"-windowed", "-capture", tga.Path(), "-fps", "10", "-from", "1.2", "-to", "1.3"});
    CProgramRun b = RunPlayer(kShows + "capture",
                       {"-windowed", "-capture", png.Path(), "-fps", "10", "-from", "1.2", "-to", "1.3", "-format", "png"});
    ASSERT_TRUE(a.Succeeded()) << a;
    ASSERT_TRUE(b.Succeeded()) << b;
    // With -format png no TGA frames are written alongside.
    EXPECT_FALSE(Exists(png / "frame_000000.tga"));
    // Called before CImage::Load reads the TGA frame.
    NVorn::RegisterImageFormats();
    NVorn::CImage image;
    ASSERT_TRUE(image.Load((tga / "frame_000000.tga").c_str()));
    // TGA frames hold blue, green, red.
    ASSERT_EQ(image.GetFormat().slot[0], NVorn::CImage::CFormat::SLOT_BLUE);
    CFrame frame = LoadPng(png / "frame_000000.png");
    ASSERT_EQ(frame.width, image.GetWidth());
    ASSERT_EQ(frame.height, image.GetHeight());
    const uint8_t* bgr = image.GetPixels();
    int differing = 0;
    for (int i = 0; i < frame.width * frame.height; ++i) {
        const uint8_t* p = &frame.rgba[size_t(i) * 4];
        // PNG red must equal the TGA's third byte and blue its first, and PNG alpha must be fully
        // opaque.
        if (p[0] != bgr[i * 3 + 2] || p[1] != bgr[i * 3 + 1] || p[2] != bgr[i * 3 + 0] || p[3] != 255) ++differing;
    }
    EXPECT_EQ(differing, 0) << "of " << frame.width * frame.height << " pixels";
    // (5, 5) sits in the corner, where the clear colour shows.
    const uint8_t* ember = frame.At(5, 5);
    EXPECT_TRUE(ember[0] > 240 && ember[1] > 110 && ember[1] < 140 && ember[2] < 10) << "the ember clear after 1 s";
}

} // namespace
