// test_show_capture.cpp - the bundled show, played whole by the real player.
// The assets are generated into a scratch copy of the show (so a fresh clone,
// where show/data holds only the committed files, works the same), the whole
// show is captured at 10 frames per second, and the run is checked: the
// player exits 0, its check of the show is clean, no log line reports an
// error or a missing file, every captured second differs from the one before,
// and frames at chosen times match the committed reference frames.
//
// Reference frames: tests/data/show/frame_NNNNNN.png (frame N of the capture,
// N / 10 seconds into the show). Tolerance: llvmpipe gives the same pixels on
// the same Debian release, but its rounding may differ by a level or two with
// the processor's vector width, so a frame matches when at most 1 % of its
// pixels have a channel more than 6 levels away and the mean difference over
// all channels is below 1 level. After a deliberate change to the show (or
// its assets), rewrite the references and the README screenshot
// (docs/show.png) from the current player with
//     cd build && TIDEWATER_UPDATE_REFERENCES=1 xvfb-run -a -s "-screen 0 1280x1024x24" ./test_show_capture
// (in the build folder, the working directory CTest gives the tests), and
// look at them before committing.
//
// The capture takes about 40 s of processor time on llvmpipe (half a minute
// to three minutes of wall time on two cores, depending on load) and needs
// about 750 MB for its frames, which it writes into the build folder and
// removes at the end.
#include "support/player_run.h"
#include "support/refdecode.h"
#include "support/video_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace PlayerRun;

namespace {

const int kFps = 10;
// Chosen frames (index = seconds x 10): the title, the knot under the drop's
// caption, the blobs with the credits, the tentacles and the end card.
const int kReferenceFrames[] = {65, 240, 440, 500, 760};
// The README's screenshot is this frame.
const int kScreenshotFrame = 240;

const std::string kWork = "show_capture"; // relative to the build folder, the tests' working directory

std::string FramePath(int frame) { return PlayerRun::FramePath(kWork + "/frames", frame); }

// A captured frame as RGB rows, top row first, decoded by the test's own
// plain TGA reader.
bool LoadFrame(int frame, RefImage& rgb) {
    RefImage stored;
    if (!RefDecodeTGA(ReadFileBytes(FramePath(frame)), stored) || stored.channels != 3) return false;
    rgb = stored;
    for (size_t i = 0; i + 2 < rgb.pixels.size(); i += 3) std::swap(rgb.pixels[i], rgb.pixels[i + 2]); // BGR -> RGB
    return true;
}

bool LoadPng(const std::string& path, RefImage& rgb) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    return !bytes.empty() && RefDecodePNG(bytes, rgb) && rgb.channels == 3;
}

// Share of pixels (0..1) whose largest channel difference exceeds a level.
double ShareDiffering(const RefImage& a, const RefImage& b, int level) {
    size_t pixels = a.pixels.size() / 3, differing = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.pixels[i * 3 + c] - b.pixels[i * 3 + c]));
        differing += worst > level;
    }
    return pixels ? double(differing) / double(pixels) : 0.0;
}

double MeanDifference(const RefImage& a, const RefImage& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
    return a.pixels.empty() ? 0.0 : sum / double(a.pixels.size());
}

class ShowCapture : public ::testing::Test {
protected:
    // Generates the assets into a scratch show folder, adds the committed
    // script, captures the whole show and checks it; once for all tests.
    static void SetUpTestSuite() {
        std::string show = kWork + "/show";
        // The committed part of show/data is the script and its parts; data/robot
        // must exist for the joint-usage cache the player writes there.
        std::string prepare = "rm -rf '" + kWork + "' && mkdir -p '" + show + "/data/robot' && '" SHOWGEN_BIN "' '" +
                              show + "' > '" + kWork + "/showgen.log' 2>&1 && cp '" TEST_SOURCE_DIR
                              "/show/data/script.txt' '" + show + "/data/' && cp -r '" TEST_SOURCE_DIR
                              "/show/data/parts' '" + show + "/data/'";
        s_prepared = system(prepare.c_str()) == 0;
        if (!s_prepared) return;
        char here[4096];
        std::string work = std::string(getcwd(here, sizeof here) ? here : ".") + "/" + kWork;
        CCapture capture;
        capture.show = show;
        capture.frames = work + "/frames"; // the log goes to frames.log beside them
        capture.fps = kFps;
        capture.timeoutSeconds = 850;
        s_capture = RunCapture(capture);
        s_check = RunCheck(show);
    }
    // The frames are large; the logs stay for a look after a failure.
    static void TearDownTestSuite() {
        std::string command = "rm -rf '" + kWork + "/frames'";
        if (system(command.c_str()) != 0) fprintf(stderr, "cannot remove the frames in %s\n", kWork.c_str());
    }
    void SetUp() override {
        ASSERT_TRUE(s_prepared) << "the asset generator or the copy failed; see build/" << kWork << "/showgen.log";
    }

    // Frames written, from the capture's closing line; 0 when absent.
    static int FramesWritten() {
        const std::string& log = s_capture.log;
        size_t at = log.find("] ", log.rfind("[CAPTURE] "));
        int frames = 0;
        if (at == std::string::npos || sscanf(log.c_str() + at + 2, "%d frames written", &frames) != 1) return 0;
        return frames;
    }

    static bool s_prepared;
    static CProgramRun s_capture, s_check;
};

bool ShowCapture::s_prepared = false;
CProgramRun ShowCapture::s_capture;
CProgramRun ShowCapture::s_check;

// The player plays the show to the end of its soundtrack (81.23 s) and exits 0.
TEST_F(ShowCapture, PlayerCapturesTheWholeShowAndExitsCleanly) {
    EXPECT_TRUE(s_capture.Succeeded()) << s_capture;
    int frames = FramesWritten();
    EXPECT_GE(frames, 81 * kFps) << "the show ends early or the capture did not finish: " << s_capture;
    EXPECT_TRUE(Exists(FramePath(frames - 1))) << frames;
    EXPECT_FALSE(Exists(FramePath(frames))) << frames;
}

// The whole show's console: what plays, the capture's progress, the frame
// statistics and the leak report's summary, which finds nothing; every other
// line goes to the log file.
TEST_F(ShowCapture, ConsoleIsShortAndTheLeakReportIsEmpty) {
    const std::string& console = s_capture.output;
    int lines = 0;
    for (char c : console) lines += c == '\n';
    EXPECT_LT(lines, 30) << console;
    EXPECT_NE(console.find("\nLeaked memory: 0 KiB, 0 blocks\n"), std::string::npos) << console;
    EXPECT_NE(s_capture.log.find("\nLeaked memory: 0 KiB, 0 blocks\n"), std::string::npos) << s_capture;
    EXPECT_NE(s_capture.log.find("[DEMOSYS] "), std::string::npos) << s_capture;
}

TEST_F(ShowCapture, PlayerCheckOfTheShowIsClean) {
    EXPECT_TRUE(s_check.Succeeded()) << s_check;
    EXPECT_NE(s_check.output.find("[CHECK] clean"), std::string::npos) << s_check;
}

// No line up to the leak report (whose memory dumps hold arbitrary bytes)
// reports an error, a failure or a file that is not there.
TEST_F(ShowCapture, LogHasNoErrorOrMissingFileLine) {
    ASSERT_FALSE(s_capture.log.empty()) << s_capture;
    std::string text = s_capture.log.substr(0, s_capture.log.find("Leaked memory"));
    std::string lower = text;
    for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    const char* const kBad[] = {"error", "couldn't", "missing", "fatal", "cannot", "failed", "not found", "no such"};
    size_t start = 0;
    while (start < lower.size()) {
        size_t end = lower.find_first_of("\r\n", start);
        if (end == std::string::npos) end = lower.size();
        std::string line = lower.substr(start, end - start);
        for (const char* bad : kBad)
            EXPECT_EQ(line.find(bad), std::string::npos) << "log line: " << text.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_NE(text.find("[CAPTURE]"), std::string::npos);
}

// The show never stands still: every captured second (frame 10 s) differs
// from the second before it in at least 0.5 % of its pixels by more than 8
// levels in some channel.
TEST_F(ShowCapture, EverySecondDiffersFromTheOneBefore) {
    int frames = FramesWritten();
    ASSERT_GE(frames, 2 * kFps) << s_capture;
    RefImage previous, current;
    ASSERT_TRUE(LoadFrame(0, previous));
    for (int second = 1; second * kFps < frames; ++second) {
        ASSERT_TRUE(LoadFrame(second * kFps, current)) << second;
        ASSERT_EQ(current.pixels.size(), previous.pixels.size());
        double share = ShareDiffering(previous, current, 8);
        EXPECT_GE(share, 0.005) << "second " << second << " looks like second " << second - 1 << " (" << share * 100
                                << " % of the pixels differ)";
        previous = std::move(current);
    }
}

TEST_F(ShowCapture, ChosenFramesMatchTheReferenceFrames) {
    bool update = getenv("TIDEWATER_UPDATE_REFERENCES") != nullptr;
    for (int frame : kReferenceFrames) {
        RefImage got;
        ASSERT_TRUE(LoadFrame(frame, got)) << frame;
        ASSERT_EQ(got.width, 640);
        ASSERT_EQ(got.height, 480);
        char name[64];
        snprintf(name, sizeof name, "/show/frame_%06d.png", frame);
        std::string reference = std::string(TEST_DATA_DIR) + name;
        if (update) {
            WriteFileBytes(reference, RefEncodePNG(got, -1, 9));
            if (frame == kScreenshotFrame)
                WriteFileBytes(TEST_SOURCE_DIR "/docs/show.png", RefEncodePNG(got, -1, 9));
        }
        RefImage expected;
        ASSERT_TRUE(LoadPng(reference, expected))
            << reference << " is missing or not an RGB PNG (TIDEWATER_UPDATE_REFERENCES=1 writes it)";
        ASSERT_EQ(expected.width, got.width);
        ASSERT_EQ(expected.height, got.height);
        double share = ShareDiffering(got, expected, 6), mean = MeanDifference(got, expected);
        EXPECT_LE(share, 0.01) << "frame " << frame << ": " << share * 100 << " % of the pixels differ";
        EXPECT_LT(mean, 1.0) << "frame " << frame << ": mean difference " << mean;
    }
}

// Deterministic time, one row per effect whose look depends on the past,
// at a time in the bundled show where it is on screen: the frame at t from a
// capture that starts at t (the player re-simulates the effects' history on
// its fixed step and pre-rolls frames for the motion blurs) matches frame t
// of the capture from 0, within the reference frames' tolerance.
TEST_F(ShowCapture, FrameAtAnyTimeIsTheSameFromASeek) {
    struct CSeekCase {
        const char* what;
        int frame; // tenths of a second of show time
    };
    const CSeekCase kCases[] = {
        {"intro: monitor static (random per frame)", 20},
        {"intro: star particles", 60},
        {"build: midi cubes, particles", 190},
        {"build: motion blur over the cubes", 215},
        {"drop: knot line mesh travelers", 290},
        {"drop: beams in the tunnel, motion blur", 350},
        {"drop: particles round the blobs", 420},
        {"drop: tentacles (bones), particles", 490},
        {"breakdown: greetings typed (gitstext), particles, motion blur", 600},
        {"second drop: line mesh travelers", 640},
        {"second drop: blob smear (motion blur)", 660},
        {"second drop: tentacles, stem smear", 680},
        {"outro: the crumbling road", 760},
    };
    ASSERT_GT(FramesWritten(), 760) << s_capture;
    for (const CSeekCase& c : kCases) {
        std::string folder = "seek_" + std::to_string(c.frame);
        std::string from = std::to_string(c.frame / kFps) + "." + std::to_string(c.frame % kFps);
        std::string to = std::to_string(c.frame / kFps) + "." + std::to_string(c.frame % kFps) + "5";
        std::string command = "cd '" + kWork + "/show' && '" TIDEWATER_BIN "' -windowed -capture ../" + folder +
                              " -fps " + std::to_string(kFps) + " -from " + from + " -to " + to + " -log ../" + folder +
                              ".log > /dev/null 2>&1";
        ASSERT_EQ(system(command.c_str()), 0) << c.what << ": " << PlayerRun::ReadText(kWork + "/" + folder + ".log").substr(0, 2000);
        RefImage seeked, played;
        char name[64];
        snprintf(name, sizeof name, "/frame_%06d.tga", 0);
        ASSERT_TRUE(RefDecodeTGA(ReadFileBytes(kWork + "/" + folder + name), seeked)) << c.what;
        ASSERT_TRUE(LoadFrame(c.frame, played)) << c.what;
        for (size_t i = 0; i + 2 < seeked.pixels.size(); i += 3) std::swap(seeked.pixels[i], seeked.pixels[i + 2]);
        ASSERT_EQ(seeked.pixels.size(), played.pixels.size()) << c.what;
        double share = ShareDiffering(seeked, played, 6), mean = MeanDifference(seeked, played);
        EXPECT_LE(share, 0.01) << c.what << " at " << from << " s: " << share * 100 << " % of the pixels differ";
        EXPECT_LT(mean, 1.0) << c.what << " at " << from << " s: mean difference " << mean;
        std::string remove = "rm -rf '" + kWork + "/" + folder + "'";
        EXPECT_EQ(system(remove.c_str()), 0);
    }
}

// The export of a stretch of the show: the file holds what was asked (size,
// rate, frames, duration), its decoded frames are the captured frames of the
// same times up to the H.264 encoding (bound below), and an export in two
// processes gives the same frames (decoded, pixel for pixel) and the same
// sound as one.
//
// Codec bound: x264 at constant quantiser 20 with the colour planes halved
// (4:2:0) keeps the mean difference per channel below 3 levels and leaves
// at most 3 % of the pixels more than 24 levels away (thin coloured lines
// lose most); the test prints what it measured.
TEST_F(ShowCapture, ExportedVideoMatchesTheCaptureAndJobsAgree) {
    // 42.0 s to 46.0 s: blobs, particles, credits; two groups of frames
    // (key frame to key frame), so -jobs 2 makes two parts.
    const int first = 420, count = 40;
    std::string range = " -fps " + std::to_string(kFps) + " -from 42 -to 46";
    for (int jobs : {1, 2}) {
        std::string name = "export" + std::to_string(jobs);
        std::string command = "cd '" + kWork + "/show' && '" TIDEWATER_BIN "' -windowed -video ../" + name + ".mp4" +
                              range + " -jobs " + std::to_string(jobs) + " > ../" + name + ".log 2>&1";
        ASSERT_EQ(system(command.c_str()), 0) << PlayerRun::ReadText(kWork + "/" + name + ".log").substr(0, 3000);
    }
    CDecodedVideo one = ReadVideoFile(kWork + "/export1.mp4"), two = ReadVideoFile(kWork + "/export2.mp4");
    ASSERT_TRUE(one.error.empty()) << one.error;
    ASSERT_TRUE(two.error.empty()) << two.error;
    EXPECT_EQ(one.width, 640);
    EXPECT_EQ(one.height, 480);
    EXPECT_NEAR(one.frameRate, kFps, 1e-9);
    EXPECT_NEAR(one.duration, 4.0, 0.05);
    ASSERT_EQ(static_cast<int>(one.frames.size()), count);
    double worstShare = 0, worstMean = 0;
    for (int i = 0; i < count; ++i) {
        RefImage captured, decoded;
        ASSERT_TRUE(LoadFrame(first + i, captured)) << first + i;
        decoded.width = one.width;
        decoded.height = one.height;
        decoded.channels = 3;
        decoded.pixels.assign(one.frames[i].begin(), one.frames[i].end());
        double share = ShareDiffering(decoded, captured, 24), mean = MeanDifference(decoded, captured);
        EXPECT_LE(share, 0.03) << "frame " << i << ": " << share * 100 << " % of the pixels differ";
        EXPECT_LT(mean, 3.0) << "frame " << i << ": mean difference " << mean;
        EXPECT_NEAR(one.frameTimes[i], i / double(kFps), 1e-6) << i;
        worstShare = std::max(worstShare, share);
        worstMean = std::max(worstMean, mean);
    }
    printf("decoded against captured frames: worst mean difference %.2f levels, worst share over 24 levels %.2f %%\n",
           worstMean, worstShare * 100);
    // Two processes: the same frames at the same times, the same sound.
    ASSERT_EQ(two.frames.size(), one.frames.size());
    for (size_t i = 0; i < one.frames.size(); ++i) {
        EXPECT_NEAR(two.frameTimes[i], one.frameTimes[i], 1e-6) << i;
        EXPECT_TRUE(two.frames[i] == one.frames[i]) << "frame " << i << " differs between -jobs 1 and -jobs 2";
    }
    ASSERT_EQ(two.sound.size(), one.sound.size());
    EXPECT_NEAR(two.soundStart, one.soundStart, 1e-9);
    double worst = 0;
    for (size_t i = 0; i < one.sound.size(); ++i) worst = std::max(worst, double(std::fabs(two.sound[i] - one.sound[i])));
    EXPECT_LT(worst, 1e-4) << "the sound of -jobs 2 differs from -jobs 1";
}

// -size: effects that copy the frame (bloom, motion blur, the generated cube
// map, the terminal's screen) work at any frame size. A 1280 x 960 capture
// halved (2 x 2 boxes) matches the 640 x 480 frame of the same time: the
// mean difference stays under 6 levels (one-pixel lines and points are
// thinner at twice the size), where a copy of the wrong size or place
// leaves tens of levels.
TEST_F(ShowCapture, FrameCopyingEffectsWorkAtAnySize) {
    struct CSizeCase {
        const char* what;
        int frame;
    };
    const CSizeCase kCases[] = {
        {"intro: the terminal (a texture drawn from the frame)", 20},
        {"drop: tunnel with bloom and motion blur", 350},
        {"drop: metaballs with the generated cube map", 440},
        {"second drop: blob smear", 660},
    };
    for (const CSizeCase& c : kCases) {
        std::string folder = "size_" + std::to_string(c.frame);
        std::string from = std::to_string(c.frame / kFps) + "." + std::to_string(c.frame % kFps);
        std::string command = "cd '" + kWork + "/show' && '" TIDEWATER_BIN "' -windowed -capture ../" + folder +
                              " -size 1280x960 -fps " + std::to_string(kFps) + " -from " + from + " -to " + from +
                              "5 -log ../" + folder + ".log > /dev/null 2>&1";
        ASSERT_EQ(system(command.c_str()), 0) << c.what << ": " << PlayerRun::ReadText(kWork + "/" + folder + ".log").substr(0, 2000);
        RefImage big, small, halved;
        ASSERT_TRUE(RefDecodeTGA(ReadFileBytes(kWork + "/" + folder + "/frame_000000.tga"), big)) << c.what;
        ASSERT_EQ(big.width, 1280);
        ASSERT_EQ(big.height, 960);
        ASSERT_TRUE(LoadFrame(c.frame, small)) << c.what;
        halved.width = 640;
        halved.height = 480;
        halved.channels = 3;
        halved.pixels.resize(small.pixels.size());
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                for (int k = 0; k < 3; ++k) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) sum += big.pixels[((y * 2 + dy) * 1280 + x * 2 + dx) * 3 + k];
                    halved.pixels[(y * 640 + x) * 3 + (2 - k)] = static_cast<uint8_t>((sum + 2) / 4); // BGR -> RGB
                }
        double mean = MeanDifference(halved, small);
        EXPECT_LT(mean, 6.0) << c.what << ": mean difference " << mean;
        printf("%s: 1280 x 960 halved against 640 x 480: mean difference %.2f levels\n", c.what, mean);
        std::string remove = "rm -rf '" + kWork + "/" + folder + "'";
        EXPECT_EQ(system(remove.c_str()), 0);
    }
}

} // namespace
