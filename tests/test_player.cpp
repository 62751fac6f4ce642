// test_player.cpp - the real player binary on small test shows: capture
// writes the expected frames (compared with committed reference frames),
// check mode finds a show's mistakes, Escape and a close request end a run
// with status 0, and a show without its assets or its script behaves.
//
// Reference frames: tests/shows/capture/reference/frame_00000N.png. Every
// pixel must match within 3 levels per channel, except at most 0.1 % of the
// pixels (a driver may rasterise a line's end one pixel differently). Set
// TIDEWATER_UPDATE_REFERENCES=1 to rewrite them from the current player.
#include "support/player_run.h"
#include "support/x11_input.h"

#include <vorn/func/image.h>

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace PlayerRun;

namespace {

const std::string kShows = std::string(TEST_SOURCE_DIR) + "/tests/shows/";
const char* const kTitle = "Morvane - Tidewater";

// The frame file as RGB rows, top first.
bool LoadFrame(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    NVorn::CImage image;
    if (!image.Load(path.c_str())) return false;
    const NVorn::CImage::CFormat& f = image.GetFormat();
    if (f.bitsPerPixel != 24) return false;
    width = image.GetWidth();
    height = image.GetHeight();
    rgb.resize(static_cast<size_t>(width) * height * 3);
    // TGA frames hold blue, green, red.
    bool bgr = f.slot[0] == NVorn::CImage::CFormat::SLOT_BLUE;
    for (int i = 0; i < width * height; ++i) {
        const uint8_t* p = image.GetPixels() + i * 3;
        rgb[i * 3 + 0] = bgr ? p[2] : p[0];
        rgb[i * 3 + 1] = p[1];
        rgb[i * 3 + 2] = bgr ? p[0] : p[2];
    }
    return true;
}

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<uint8_t*>(&rgb[static_cast<size_t>(y) * width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

// The reference as RGB rows; read with libpng, the independent decoder.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    bool ok = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
    if (ok) {
        rgb.resize(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) png_read_row(png, &rgb[static_cast<size_t>(y) * width * 3], nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return ok;
}

std::vector<uint8_t> PixelAt(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
}

bool NearRgb(const std::vector<uint8_t>& got, int r, int g, int b, int tolerance = 2) {
    return std::abs(got[0] - r) <= tolerance && std::abs(got[1] - g) <= tolerance && std::abs(got[2] - b) <= tolerance;
}

TEST(Player, HelpListsEveryOption) {
    CProgramRun run = RunPlayer(kShows + "capture", {"-help"});
    EXPECT_TRUE(run.Succeeded()) << run;
    for (const char* option : {"-windowed", "-seek", "-capture", "-fps", "-from", "-to", "-check", "-json", "-v", "-log", "-help"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
}

TEST(Player, UsageErrorsStopBeforeAnyWindow) {
    CProgramRun run = RunPlayer(kShows + "capture", {"-windowed", "-capture"});
    EXPECT_TRUE(run.Exited(2)) << run;
    EXPECT_NE(run.output.find("-capture needs a folder"), std::string::npos) << LastLines(run.output);
    EXPECT_EQ(run.output.find("Computer:"), std::string::npos);
}

TEST(Player, OutsideAShowFolderItSaysWhereItLooked) {
    CScratchFolder empty("empty");
    CProgramRun run = RunPlayer(empty.Path(), {"-windowed"});
    EXPECT_TRUE(run.Exited(1)) << run;
    EXPECT_NE(run.output.find("Cannot open data/script.txt in the folder '" + empty.Path() + "'"), std::string::npos)
        << LastLines(run.output);
    EXPECT_EQ(run.output.find("Status: Using GLEW"), std::string::npos) << "no window for an empty show";
}

TEST(Player, CaptureMatchesTheReferenceFrames) {
    CScratchFolder scratch("capture");
    std::string out = scratch / "frames";
    CProgramRun run = RunPlayer(kShows + "capture", {"-windowed", "-capture", out, "-fps", "2", "-to", "2"});
    ASSERT_TRUE(run.Succeeded()) << run;
    EXPECT_NE(run.output.find("[CAPTURE] 4 frames written"), std::string::npos) << LastLines(run.output);
    EXPECT_NE(run.output.find("[CAPTURE] frame 4 of 4"), std::string::npos) << "progress line";
    EXPECT_NE(run.output.find("[STATS] 4 frames drawn"), std::string::npos);
    EXPECT_FALSE(Exists(FramePath(out, 4)));
    bool update = getenv("TIDEWATER_UPDATE_REFERENCES") != nullptr;
    for (int frame = 0; frame < 4; ++frame) {
        int width = 0, height = 0;
        std::vector<uint8_t> got;
        ASSERT_TRUE(LoadFrame(FramePath(out, frame), width, height, got)) << frame;
        ASSERT_EQ(width, 640);
        ASSERT_EQ(height, 480);
        char name[64];
        snprintf(name, sizeof(name), "capture/reference/frame_%06d.png", frame);
        std::string reference = kShows + name;
        if (update) WritePng(reference, width, height, got);
        int refWidth = 0, refHeight = 0;
        std::vector<uint8_t> expected;
        ASSERT_TRUE(ReadPng(reference, refWidth, refHeight, expected)) << reference;
        ASSERT_EQ(refWidth, width);
        ASSERT_EQ(refHeight, height);
        int off = 0;
        for (size_t i = 0; i < got.size(); i += 3) {
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(got[i + c] - expected[i + c]) <= 3;
            off += !near;
        }
        EXPECT_LE(off, width * height / 1000) << "frame " << frame << ": " << off << " pixels differ";
        // Independent of the references: sky for the first second, ember after.
        std::vector<uint8_t> corner = PixelAt(got, width, 5, 5);
        if (frame < 2) EXPECT_TRUE(NearRgb(corner, 51, 102, 255)) << frame;
        else EXPECT_TRUE(NearRgb(corner, 255, 128, 0)) << frame;
        // The origin's red axis runs right from the centre of the frame.
        bool red = false;
        for (int x = 321; x < 326 && !red; ++x)
            for (int y = 238; y < 242 && !red; ++y) red = NearRgb(PixelAt(got, width, x, y), 255, 0, 0, 40);
        EXPECT_TRUE(red) << "frame " << frame;
    }
}

TEST(Player, CaptureOfTenSecondsAtThirtyWritesThreeHundredFrames) {
    CScratchFolder scratch("three_hundred");
    std::string out = scratch / "frames";
    CProgramRun run = RunPlayer(kShows + "capture", {"-windowed", "-capture", out, "-fps", "30", "-to", "10"}, 600);
    ASSERT_TRUE(run.Succeeded()) << run;
    for (int frame = 0; frame < 300; ++frame) ASSERT_TRUE(Exists(FramePath(out, frame))) << frame;
    EXPECT_FALSE(Exists(FramePath(out, 300)));
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Frame 29 shows 0.967 s (sky), frame 30 exactly 1 s (ember).
    ASSERT_TRUE(LoadFrame(FramePath(out, 29), width, height, rgb));
    EXPECT_TRUE(NearRgb(PixelAt(rgb, width, 0, 0), 51, 102, 255));
    ASSERT_TRUE(LoadFrame(FramePath(out, 30), width, height, rgb));
    EXPECT_TRUE(NearRgb(PixelAt(rgb, width, 0, 0), 255, 128, 0));
}

TEST(Player, CaptureWithoutASoundtrackRunsSixtySeconds) {
    CScratchFolder scratch("sixty");
    std::string out = scratch / "frames";
    CProgramRun run = RunPlayer(kShows + "bare", {"-windowed", "-capture", out, "-fps", "1", "-from", "55"});
    ASSERT_TRUE(run.Succeeded()) << run;
    // Frames at 55 .. 59 s: five of them.
    EXPECT_NE(run.output.find("[CAPTURE] 5 frames"), std::string::npos) << LastLines(run.output);
    EXPECT_TRUE(Exists(FramePath(out, 4)));
    EXPECT_FALSE(Exists(FramePath(out, 5)));
}

TEST(Player, AShowWithoutFontAndTestImagesUsesTheBuiltInCopies) {
    CScratchFolder scratch("bare");
    std::string out = scratch / "frames";
    // The notes about built-in copies are for the log (-v shows them).
    CProgramRun run = RunPlayer(kShows + "bare", {"-windowed", "-v", "-capture", out, "-fps", "10", "-to", "0.2"});
    ASSERT_TRUE(run.Succeeded()) << run;
    EXPECT_EQ(run.output.find("cannot load"), std::string::npos) << LastLines(run.output);
    EXPECT_NE(run.output.find("The show has no 'data/textures/smallfont.tga': using the player's built-in copy"),
              std::string::npos) << LastLines(run.output);
    EXPECT_NE(run.output.find("The show has no 'data/testdata/negz.tga'"), std::string::npos);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(LoadFrame(FramePath(out, 1), width, height, rgb));
    EXPECT_TRUE(NearRgb(PixelAt(rgb, width, 320, 240), 0, 255, 0)) << "a clear of an unknown colour is green";
}

TEST(Player, CaptureIntoAFileFailsCleanly) {
    std::string file = ::testing::TempDir() + "tidewater_not_a_folder";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    CProgramRun run = RunPlayer(kShows + "capture", {"-windowed", "-capture", file, "-to", "1"});
    EXPECT_TRUE(run.Exited(1)) << run;
    EXPECT_NE(run.output.find("is not a folder"), std::string::npos) << LastLines(run.output);
    remove(file.c_str());
}

TEST(Player, CheckOfACleanShowPasses) {
    CProgramRun run = RunPlayer(kShows + "capture", {"-windowed", "-check"});
    EXPECT_TRUE(run.Succeeded()) << run;
    EXPECT_NE(run.output.find("[CHECK] clean"), std::string::npos) << LastLines(run.output);
}

TEST(Player, CheckFlagsAMisspeltKeyAndAMisspeltEffect) {
    CProgramRun run = RunPlayer(kShows + "misspelt", {"-windowed", "-check"});
    EXPECT_TRUE(run.Exited(2)) << run;
    EXPECT_NE(run.output.find("data/script.txt:6:3: warning: no effect reads 'colr'\n"), std::string::npos)
        << LastLines(run.output);
    EXPECT_NE(run.output.find("data/script.txt:8:1: warning: no effect class has the keyword 'claer'; did you mean "
                              "'clear'?\n"),
              std::string::npos)
        << LastLines(run.output);
    // The bare show lacks its font and test faces: the built-in copies stand in.
    CProgramRun bare = RunPlayer(kShows + "bare", {"-windowed", "-check"});
    EXPECT_TRUE(bare.Succeeded()) << bare;
    EXPECT_NE(bare.output.find("[CHECK] clean"), std::string::npos) << LastLines(bare.output);
}

// Starts a normal windowed run and waits for its window.
// On the private X server: key presses and focus changes reach this
// player's window only. A server that stops answering (seen on heavily
// loaded machines) is replaced once; a player whose window never shows is
// killed, so that no player outlives its test.
pid_t StartWindowed(const std::string& output, const std::vector<std::string>& args = {"-windowed"}) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const char* display = attempt == 0 ? PrivateDisplay() : RestartPrivateDisplay();
        EXPECT_NE(display, nullptr) << "Xvfb did not start: " << PrivateDisplayReport();
        if (!display) return -1;
        CLaunch launch;
        launch.binary = TIDEWATER_BIN;
        launch.args = args;
        launch.folder = kShows + "capture";
        launch.outputFile = output;
        launch.display = display;
        pid_t pid = Start(launch);
        if (WaitForWindow(pid, kTitle, 30)) {
            // A few frames before the input arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return pid;
        }
        Wait(pid, 0, output);
        if (attempt == 1) ADD_FAILURE() << "the player's window never showed:\n"
                                     << LastLines(ReadText(output)) << "\n" << PrivateDisplayReport();
    }
    return -1;
}

// Kills the player when a test ends early (a failed assertion), so that no
// player outlives its test; Release once the player was waited for.
struct CPlayerGuard {
    pid_t pid;
    ~CPlayerGuard() {
        if (pid > 0) Wait(pid, 0, std::string());
    }
    void Release() { pid = -1; }
};

TEST(Player, EscapeEndsTheShowWithStatusZero) {
    std::string output = ::testing::TempDir() + "tidewater_escape.txt";
    pid_t pid = StartWindowed(output);
    ASSERT_GT(pid, 0);
    if (!PressKeyInWindow(pid, kTitle, 0xff1b)) {
        Wait(pid, 0, output);
        FAIL() << "no XTEST or no window";
    }
    CProgramRun run = Wait(pid, 30, output);
    EXPECT_TRUE(run.Succeeded()) << run;
    EXPECT_NE(run.output.find("[STATS]"), std::string::npos) << LastLines(run.output);
    remove(output.c_str());
}

TEST(Player, CloseRequestEndsTheShowWithStatusZero) {
    std::string output = ::testing::TempDir() + "tidewater_close.txt";
    pid_t pid = StartWindowed(output);
    ASSERT_GT(pid, 0);
    if (!RequestWindowClose(pid, kTitle)) {
        Wait(pid, 0, output);
        FAIL() << "no window to close";
    }
    CProgramRun run = Wait(pid, 30, output);
    EXPECT_TRUE(run.Succeeded()) << run;
    EXPECT_NE(run.output.find("[STATS]"), std::string::npos) << LastLines(run.output);
    remove(output.c_str());
}

TEST(Player, FullScreenWithoutAFrameSizedModeScalesOntoTheDesktop) {
    // Xvfb offers only its screen size: the player covers the desktop and
    // shows the 640 x 480 frame scaled between bars; a capture still writes
    // 640 x 480 frames.
    std::string output = ::testing::TempDir() + "tidewater_fullscreen.txt";
    pid_t pid = StartWindowed(output, {});
    ASSERT_GT(pid, 0);
    CPlayerGuard guard{pid};
    int width = 0, height = 0;
    EXPECT_TRUE(GetWindowSize(pid, kTitle, &width, &height));
    EXPECT_GT(width, 640);
    EXPECT_GT(height, 480);
    // The frame keeps its 4:3 shape: centred, with black bars where the
    // desktop's shape differs (top and bottom on Xvfb's 1280 x 1024).
    int outHeight = width * 3 / 4 <= height ? width * 3 / 4 : height;
    int outWidth = outHeight * 4 / 3;
    int r = -1, g = -1, b = -1;
    bool showColour = false;
    // The first frames of a loaded machine may take a while to show.
    for (int attempt = 0; attempt < 50 && !showColour; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(ReadWindowPixel(pid, kTitle, width / 2 - outWidth / 4, height / 2 - outHeight / 4, &r, &g, &b));
        showColour = (std::abs(r - 51) <= 3 && std::abs(g - 102) <= 3 && std::abs(b - 255) <= 3) ||
                     (std::abs(r - 255) <= 3 && std::abs(g - 128) <= 3 && std::abs(b) <= 3);
    }
    EXPECT_TRUE(showColour) << r << " " << g << " " << b;
    if (outHeight < height) {
        ASSERT_TRUE(ReadWindowPixel(pid, kTitle, width / 2, 2, &r, &g, &b));
        EXPECT_EQ(r + g + b, 0) << "top bar";
        ASSERT_TRUE(ReadWindowPixel(pid, kTitle, width / 2, height - 3, &r, &g, &b));
        EXPECT_EQ(r + g + b, 0) << "bottom bar";
    }
    if (outWidth < width) {
        ASSERT_TRUE(ReadWindowPixel(pid, kTitle, 2, height / 2, &r, &g, &b));
        EXPECT_EQ(r + g + b, 0) << "left bar";
    }
    ASSERT_TRUE(PressKeyInWindow(pid, kTitle, 0xff1b));
    CProgramRun run = Wait(pid, 30, output);
    guard.Release();
    EXPECT_TRUE(run.Succeeded()) << run;
    EXPECT_NE(run.output.find("[OPENGL] The display offers no 640 x 480 32-bit mode"), std::string::npos)
        << LastLines(run.output);
    remove(output.c_str());

    CScratchFolder scratch("fullscreen");
    std::string out = scratch / "frames";
    CProgramRun capture = RunPlayer(kShows + "capture", {"-capture", out, "-fps", "1", "-to", "2"});
    ASSERT_TRUE(capture.Succeeded()) << capture;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(LoadFrame(FramePath(out, 1), width, height, rgb));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(NearRgb(PixelAt(rgb, width, 0, 0), 255, 128, 0));
}

} // namespace
