// test_video_export.cpp - the real player's -video mode on a small test show
// written here: black frames with white flashes at 1.0 s and 4.0 s, and a
// WAV soundtrack (under the soundtrack's name; the player goes by content)
// with a click at the same times, 6 s long. The exported files are read back
// with FFmpeg's demuxers and decoders.
//
// A/V sync: the first white frame and the first sample of the click lie
// within one frame of each other, at the start of the range and near its
// end, in both containers. Bad input ends with the usage-error status 2 and
// one line saying why.
#include "support/captured_frame.h"
#include "support/sound_files.h"
#include "support/video_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kWork = "video_export"; // in the build folder, the tests' working directory
const double kFlashes[] = {1.0, 4.0};
const double kSoundtrackSeconds = 6.0;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string LastLines(const std::string& text, int lines) {
    size_t at = text.size();
    for (int i = 0; i <= lines && at != std::string::npos && at > 0; ++i) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

struct CRun {
    int status = -1;
    std::string output;
};

class VideoExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string show = kWork + "/show";
        std::string prepare = "rm -rf '" + kWork + "' && mkdir -p '" + show + "/data/sound'";
        s_prepared = system(prepare.c_str()) == 0;
        if (!s_prepared) return;
        std::ofstream script(show + "/data/script.txt");
        script << "palette {\n  dark (0 0 0 1)\n  light (1 1 1 1)\n}\nchain {\n"
                  "  clear {\n    starttime 0\n    color dark\n  }\n"
                  "  clear {\n    starttime 1.0\n    color light\n  }\n"
                  "  clear {\n    starttime 1.1\n    color dark\n  }\n"
                  "  clear {\n    starttime 4.0\n    color light\n  }\n"
                  "  clear {\n    starttime 4.1\n    color dark\n  }\n}\n";
        script.close();
        const int rate = 44100;
        // 5 ms of a full square wave at each flash, silence elsewhere.
        SoundFiles::Signal clicks = [](long frame, int) {
            for (double at : kFlashes) {
                long start = std::lround(at * rate);
                if (frame >= start && frame < start + rate / 200) return (frame / 20) % 2 ? 0.9 : -0.9;
            }
            return 0.0;
        };
        SoundFiles::WavLayout layout;
        s_prepared = SoundFiles::WriteFile(show + "/data/sound/vello_soundtrack-rc5_q5.ogg",
                                           SoundFiles::MakeWav(layout, std::lround(kSoundtrackSeconds * rate), clicks));
    }
    void SetUp() override { ASSERT_TRUE(s_prepared) << "cannot write the test show into build/" << kWork; }

    // The player in the test show with these arguments after -windowed.
    static CRun Player(const std::string& arguments, const std::string& name) {
        std::string log = "../" + name + ".log";
        std::string command = "cd '" + kWork + "/show' && '" TIDEWATER_BIN "' -windowed " + arguments + " > " + log + " 2>&1";
        CRun run;
        int raw = system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.output = ReadText(kWork + "/" + name + ".log");
        return run;
    }

    static bool s_prepared;
};

bool VideoExport::s_prepared = false;

// Seconds of the first frame (from index from on) whose centre is white.
double FirstWhiteFrame(const CDecodedVideo& v, size_t from = 0) {
    for (size_t i = from; i < v.frames.size(); ++i) {
        const uint8_t* p = &v.frames[i][(static_cast<size_t>(v.height / 2) * v.width + v.width / 2) * 3];
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) return v.frameTimes[i];
    }
    return -1;
}

// Seconds of the first loud sample at or after after seconds.
double FirstClick(const CDecodedVideo& v, double after) {
    for (size_t i = 0; i < v.sound.size(); ++i) {
        double t = v.soundStart + double(i) / v.sampleRate;
        if (t >= after && std::fabs(v.sound[i]) > 0.3) return t;
    }
    return -1;
}

// Both containers, and three processes joined: the range starts on the
// first flash, the second one lies near its end. The picture is 4:3 in a wider frame: black bars at the sides.
TEST_F(VideoExport, WhiteFrameAndClickTogetherAtTheStartAndNearTheEnd) {
    struct CCase {
        const char* file;
        const char* container; // as the demuxer names it
        double fps;
        int jobs;
    };
    const CCase kCases[] = {{"sync.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 30, 1},
                            {"sync.mkv", "matroska,webm", 25, 1},
                            {"sync_jobs.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 30, 3}};
    for (const CCase& c : kCases) {
        char arguments[256];
        snprintf(arguments, sizeof arguments, "-video ../%s -size 160x90 -fps %g -from 1.0 -to 4.5 -jobs %d", c.file,
                 c.fps, c.jobs);
        CRun run = Player(arguments, c.file);
        ASSERT_EQ(run.status, 0) << c.file << ":\n" << LastLines(run.output, 8);
        CDecodedVideo v = ReadVideoFile(kWork + "/" + c.file);
        ASSERT_TRUE(v.error.empty()) << v.error;
        EXPECT_EQ(v.container, c.container);
        EXPECT_EQ(v.videoCodec, "h264");
        EXPECT_EQ(v.audioCodec, "aac");
        EXPECT_EQ(v.width, 160);
        EXPECT_EQ(v.height, 90);
        EXPECT_NEAR(v.frameRate, c.fps, 1e-6) << c.file;
        int expected = static_cast<int>(std::lround(3.5 * c.fps));
        EXPECT_EQ(static_cast<int>(v.frames.size()), expected) << c.file;
        EXPECT_NEAR(v.duration, 3.5, 1.5 / c.fps + 0.03) << c.file;
        EXPECT_EQ(v.sampleRate, 44100);
        EXPECT_EQ(v.channels, 2);
        ASSERT_FALSE(v.frames.empty());
        ASSERT_FALSE(v.sound.empty());
        double frame = 1.0 / c.fps;
        // The range starts at 1.0 s of show time: the first frame is the
        // first flash. (Matroska starts both streams 1024 samples late, the
        // AAC encoder's delay, where MP4 has an edit list.)
        double start = v.frameTimes[0];
        EXPECT_LT(start, 0.03) << c.file;
        double white0 = FirstWhiteFrame(v), click0 = FirstClick(v, -1.0);
        EXPECT_NEAR(white0, start, 1e-6) << c.file << ": the range's first frame is the first flash";
        EXPECT_LE(std::fabs(white0 - click0), frame) << c.file << ": white at " << white0 << " s, click at " << click0;
        size_t later = static_cast<size_t>(std::lround(2.0 * c.fps)); // past the first flash
        double white1 = FirstWhiteFrame(v, later), click1 = FirstClick(v, 2.0);
        EXPECT_NEAR(white1 - start, 3.0, frame + 1e-6) << c.file;
        EXPECT_LE(std::fabs(white1 - click1), frame) << c.file << ": white at " << white1 << " s, click at " << click1;
        // Bars: 20 pixels each side of the 120 x 90 picture.
        const std::vector<uint8_t>& first = v.frames[0];
        for (int x : {2, 17, 142, 157}) EXPECT_LT(first[(45 * 160 + x) * 3], 40) << c.file << ": bar at x " << x;
        for (int x : {24, 80, 135}) EXPECT_GT(first[(45 * 160 + x) * 3], 200) << c.file << ": picture at x " << x;
    }
}

// A range past the soundtrack ends where the music ends, with a warning.
TEST_F(VideoExport, RangePastTheSoundtrackEndsWithTheMusic) {
    CRun run = Player("-video ../long.mp4 -fps 10 -from 5 -to 9", "long");
    ASSERT_EQ(run.status, 0) << LastLines(run.output, 8);
    EXPECT_NE(run.output.find("Warning: the soundtrack ends at 6.000 s"), std::string::npos) << LastLines(run.output, 8);
    CDecodedVideo v = ReadVideoFile(kWork + "/long.mp4", false);
    ASSERT_TRUE(v.error.empty()) << v.error;
    EXPECT_EQ(v.frameTimes.size(), 10u);
    EXPECT_NEAR(v.duration, 1.0, 0.05);
}

// Without -to the range ends with the music the script names, also when
// -jobs splits it (the parent sizes the parts before any worker reads the
// script): 2.5 s at 10 frames/s, not the 60 s of a show without music.
TEST_F(VideoExport, JobsEndWithTheSoundtrackTheScriptNames) {
    std::string show = kWork + "/named";
    ASSERT_EQ(system(("mkdir -p '" + show + "/data/music'").c_str()), 0);
    std::ofstream(show + "/data/script.txt") << "soundtrack \"music/short.wav\"\n"
                                                "palette {\n  dark (0 0 0 1)\n}\n"
                                                "clear {\n  starttime 0\n  color dark\n}\n";
    SoundFiles::WavLayout layout;
    ASSERT_TRUE(SoundFiles::WriteFile(show + "/data/music/short.wav",
                                      SoundFiles::MakeWav(layout, 44100 * 5 / 2, [](long, int) { return 0.0; })));
    std::string log = kWork + "/named.log";
    std::string command = "cd '" + show + "' && '" TIDEWATER_BIN "' -windowed -video ../named.mp4 -size 160x120 -fps 10 "
                          "-jobs 2 > ../named.log 2>&1";
    int raw = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << LastLines(ReadText(log), 8);
    CDecodedVideo v = ReadVideoFile(kWork + "/named.mp4", false);
    ASSERT_TRUE(v.error.empty()) << v.error;
    EXPECT_EQ(v.frameTimes.size(), 25u) << LastLines(ReadText(log), 8);
    EXPECT_NEAR(v.duration, 2.5, 0.05);
}

// Each mistake: status 2, nothing written, and the reason in one line.
TEST_F(VideoExport, BadInputIsAOneLineUsageError) {
    struct CCase {
        const char* arguments;
        const char* says;
    };
    const CCase kCases[] = {
        {"-video ../bad.avi", "unknown video file extension in '../bad.avi'"},
        {"-video ../bad", "unknown video file extension"},
        {"-video ../no/such/folder/bad.mp4", "Cannot write '../no/such/folder/bad.mp4'"},
        {"-video ../bad.mp4 -size 641x480", "-size needs WxH with even numbers from 64 to 7680, not '641x480'"},
        {"-video ../bad.mp4 -size 62x480", "-size needs WxH"},
        {"-video ../bad.mp4 -size 7682x480", "-size needs WxH"},
        {"-video ../bad.mp4 -size 640", "-size needs WxH"},
        {"-video ../bad.mp4 -size 640x480x2", "-size needs WxH"},
        {"-video ../bad.mp4 -from 3 -to 2", "-to must lie after -from"},
        {"-video ../bad.mp4 -from 2 -to 2", "-to must lie after -from"},
        {"-video ../bad.mp4 -from 7", "Nothing to export between 7.000 s"},
        {"-size 800x600", "-size belongs to -capture and -video"},
        {"-jobs 2", "-jobs belongs to -video"},
    };
    int i = 0;
    for (const CCase& c : kCases) {
        std::string name = "bad" + std::to_string(i++);
        CRun run = Player(c.arguments, name);
        EXPECT_EQ(run.status, 2) << c.arguments << ":\n" << LastLines(run.output, 6);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ":\n" << LastLines(run.output, 6);
        struct stat info;
        EXPECT_NE(stat((kWork + "/bad.mp4").c_str(), &info), 0) << c.arguments << " left a file";
    }
}

// -capture takes -size: the picture in the middle, black bars at the sides.
TEST_F(VideoExport, CaptureTakesTheFrameSize) {
    CRun run = Player("-capture ../sized -size 200x100 -fps 20 -from 1.0 -to 1.05", "sized");
    ASSERT_EQ(run.status, 0) << LastLines(run.output, 8);
    CCapturedFrame frame;
    ASSERT_TRUE(frame.Load(kWork + "/sized/frame_000000.tga"));
    ASSERT_EQ(frame.Width(), 200);
    ASSERT_EQ(frame.Height(), 100);
    // The 132 x 100 picture starts at x 34.
    for (int x : {0, 30, 169, 199}) EXPECT_TRUE(Near(frame.At(x, 50), 0, 0, 0)) << x << ": " << Describe(frame.At(x, 50));
    for (int x : {36, 100, 164}) EXPECT_TRUE(Near(frame.At(x, 50), 255, 255, 255)) << x << ": " << Describe(frame.At(x, 50));
}

// Control-C during an export: the player stops within a frame or two, says
// so, and the file it leaves plays (what was written decodes).
TEST_F(VideoExport, ControlCLeavesAPlayableFile) {
    std::string log = kWork + "/stopped.log";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir((kWork + "/show").c_str()) != 0) _exit(127);
        FILE* out = freopen("../stopped.log", "w", stderr);
        if (!out || dup2(fileno(stderr), 1) < 0) _exit(127);
        execl(TIDEWATER_BIN, TIDEWATER_BIN, "-windowed", "-video", "../stopped.mkv", "-fps", "60", "-from", "0", nullptr);
        _exit(127);
    }
    // Once some frames are done (the plain progress line), Control-C.
    bool progressed = false;
    for (int i = 0; i < 600 && !progressed; ++i) {
        usleep(50000);
        progressed = ReadText(log).find("[VIDEO] 10 %") != std::string::npos;
    }
    kill(pid, SIGINT);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    std::string output = ReadText(log);
    ASSERT_TRUE(progressed) << LastLines(output, 8);
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal:\n" << LastLines(output, 8);
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_NE(output.find("[VIDEO] Stopped after"), std::string::npos) << LastLines(output, 8);
    EXPECT_NE(output.find("holds"), std::string::npos) << LastLines(output, 8);
    CDecodedVideo v = ReadVideoFile(kWork + "/stopped.mkv", false);
    ASSERT_TRUE(v.error.empty()) << v.error;
    EXPECT_GE(v.frameTimes.size(), 36u);
    EXPECT_LT(v.frameTimes.size(), 360u);
}

} // namespace
