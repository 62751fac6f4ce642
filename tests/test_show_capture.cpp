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

#include <gtest/gtest.h>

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

} // namespace
