// test_effect_particles_capture.cpp - the particles test show run by the real
// programs: captured by the player, each particle effect lights its own part
// of the frame at the time the script gives it and nothing else; a second
// capture is the same to the byte (the one random sequence starts afresh in
// every run); the player's check finds nothing; vorntool builds the tree
// without a display.
#include <vorn/func/image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kShow = TEST_SOURCE_DIR "/tests/shows/particles";
const int kFps = 4;
const int kSeconds = 6;

// One captured frame, top row first, as RGB.
struct CShot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool Load(const std::string& path) {
        NVorn::CImage image;
        if (!image.Load(path.c_str()) || !image.GetPixels()) return false;
        const NVorn::CImage::CFormat& f = image.GetFormat();
        width = image.GetWidth();
        height = image.GetHeight();
        rgb.assign(static_cast<size_t>(width) * height * 3, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = image.GetPixels() + y * f.rowBytes + x * (f.bitsPerPixel / 8);
                for (int i = 0; i < 3; ++i)
                    if (f.slot[i] < 3) rgb[(static_cast<size_t>(y) * width + x) * 3 + f.slot[i]] = p[i];
            }
        return true;
    }
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// What lies inside and outside a box of the frame: lit pixels (a channel
// above 30), the mean colour of the lit ones, and anything at all outside.
struct CLight {
    int inside = 0;
    int strayOutside = 0; // pixels above 1 outside the box
    double mean[3] = {0, 0, 0};
};

CLight Measure(const CShot& shot, int x0, int y0, int x1, int y1) {
    CLight light;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            int top = std::max({p[0], p[1], p[2]});
            bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            if (!in) {
                light.strayOutside += top > 1;
            } else if (top > 30) {
                ++light.inside;
                for (int i = 0; i < 3; ++i) light.mean[i] += p[i];
            }
        }
    for (double& m : light.mean) m /= light.inside > 0 ? light.inside : 1;
    return light;
}

class ParticlesCaptureTest : public ::testing::Test {
protected:
    static int Capture(const std::string& folder, std::string& logText) {
        std::string command = "cd '" + kShow + "' && '" TIDEWATER_BIN "' -windowed -capture '" + folder + "' -fps " +
                              std::to_string(kFps) + " -to " + std::to_string(kSeconds) + " -log '" + folder +
                              ".log' > /dev/null 2>&1";
        int status = system(command.c_str());
        std::ifstream log(folder + ".log");
        std::stringstream text;
        text << log.rdbuf();
        logText = text.str();
        return status;
    }
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/tidewater_particles_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_folder = pattern;
        s_status = Capture(s_folder + "/first", s_log);
    }
    static void TearDownTestSuite() {
        std::string command = "rm -rf '" + s_folder + "'";
        if (!s_folder.empty() && system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", s_folder.c_str());
    }
    void SetUp() override { ASSERT_EQ(s_status, 0) << "the player failed; its log:\n" << s_log; }

    static std::string FrameName(int frame) {
        char name[64];
        snprintf(name, sizeof name, "/frame_%06d.tga", frame);
        return name;
    }
    CShot At(float seconds, const std::string& run = "/first") {
        CShot shot;
        EXPECT_TRUE(shot.Load(s_folder + run + FrameName(static_cast<int>(seconds * kFps + 0.5f)))) << seconds;
        return shot;
    }

    static std::string s_folder;
    static std::string s_log;
    static int s_status;
};

std::string ParticlesCaptureTest::s_folder;
std::string ParticlesCaptureTest::s_log;
int ParticlesCaptureTest::s_status = -1;

// The emission clock starts with the first frame: nothing at 0 or 0.25 s.
TEST_F(ParticlesCaptureTest, TheFirstFramesAreEmpty) {
    for (float t : {0.0f, 0.25f}) {
        CLight light = Measure(At(t), 0, 0, 0, 0);
        EXPECT_EQ(light.strayOutside, 0) << t;
    }
    EXPECT_GT(Measure(At(0.5f), 60, 180, 300, 420).inside, 10);
}

// Each slot lights its own box in its own colour and nothing else.
TEST_F(ParticlesCaptureTest, EachEffectLightsItsPartOfTheFrameInItsColour) {
    struct CSlot {
        const char* name;
        float t;
        int x0, y0, x1, y1;
        int hue; // the channel that dominates
        int weak; // the channel it dominates
    };
    const CSlot slots[] = {
        {"fountain", 1.5f, 60, 180, 300, 420, 0, 2},
        {"fountain", 1.75f, 60, 180, 300, 420, 0, 2},
        {"dots", 3.0f, 310, 90, 570, 340, 2, 0},
        {"dots", 3.5f, 310, 90, 570, 340, 2, 0},
        {"sparks", 5.0f, 190, 200, 450, 340, 0, 1},
        {"sparks", 5.5f, 190, 150, 450, 340, 0, 1},
    };
    for (const CSlot& s : slots) {
        CLight light = Measure(At(s.t), s.x0, s.y0, s.x1, s.y1);
        EXPECT_GT(light.inside, 150) << s.name << " at " << s.t;
        EXPECT_EQ(light.strayOutside, 0) << s.name << " at " << s.t;
        EXPECT_GT(light.mean[s.hue], 1.5 * light.mean[s.weak])
            << s.name << " at " << s.t << ": " << light.mean[0] << " " << light.mean[1] << " " << light.mean[2];
    }
}

// Every random pattern follows from the one fixed sequence: a second run of
// the player captures the same frames to the byte.
TEST_F(ParticlesCaptureTest, ASecondCaptureIsTheSame) {
    std::string log;
    ASSERT_EQ(Capture(s_folder + "/second", log), 0) << log;
    for (int frame = 0; frame < kSeconds * kFps; ++frame) {
        CShot a, b;
        ASSERT_TRUE(a.Load(s_folder + "/first" + FrameName(frame)));
        ASSERT_TRUE(b.Load(s_folder + "/second" + FrameName(frame)));
        EXPECT_TRUE(a.rgb == b.rgb) << "frame " << frame;
    }
}

TEST_F(ParticlesCaptureTest, PlayerCheckOfTheShowIsClean) {
    std::string command = "cd '" + kShow + "' && '" TIDEWATER_BIN "' -windowed -check > '" + s_folder + "/check.log' 2>&1";
    int status = system(command.c_str());
    std::ifstream log(s_folder + "/check.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
}

TEST_F(ParticlesCaptureTest, ToolBuildsTheTreeWithoutADisplay) {
    std::string command = "cd '" + kShow + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" VORNTOOL_BIN
                          "' timeline data/script.txt > '" + s_folder + "/timeline.txt' 2> /dev/null";
    int status = system(command.c_str());
    std::ifstream out(s_folder + "/timeline.txt");
    std::stringstream text;
    text << out.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    for (const char* line : {"particles \"\" prio 100 start 0.000 end end", "beam \"\" prio 100 start 0.000"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << "\n" << text.str();
}

} // namespace
