// test_player.cpp - the real player binary on small test shows: capture
// writes the expected frames (compared with committed reference frames),
// check mode finds a show's mistakes, Escape and a close request end a run
// with status 0, and a show without its assets or its script behaves.
//
// Reference frames: tests/shows/capture/reference/frame_00000N.png. Every
// pixel must match within 3 levels per channel, except at most 0.1 % of the
// pixels (a driver may rasterise a line's end one pixel differently). Set
// TIDEWATER_UPDATE_REFERENCES=1 to rewrite them from the current player.
#include "support/x11_input.h"

#include <vorn/func/image.h>

#include <gtest/gtest.h>
#include <png.h>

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

const std::string kShows = std::string(TEST_SOURCE_DIR) + "/tests/shows/";
const char* const kTitle = "Morvane - Tidewater";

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

std::string TempFolder(const std::string& name) {
    std::string path = ::testing::TempDir() + "tidewater_" + name + "_" + std::to_string(getpid());
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) return path;
    return path;
}

void RemoveFolder(const std::string& path) {
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path;
}

// Starts the player in a folder; its output goes to a file.
// With a display name, the player runs on that X server.
pid_t Start(const std::string& folder, const std::vector<std::string>& args, const std::string& outputFile,
            const char* display = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
        if (display) setenv("DISPLAY", display, 1);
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

// Waits for the player; kills it after the timeout.
int Wait(pid_t pid, double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1000;
}

CRun RunPlayer(const std::string& folder, const std::vector<std::string>& args, double timeoutSeconds = 120) {
    std::string output = ::testing::TempDir() + "tidewater_run_" + std::to_string(getpid()) + ".txt";
    pid_t pid = Start(folder, args, output);
    CRun run;
    run.status = Wait(pid, timeoutSeconds);
    run.output = ReadFile(output);
    remove(output.c_str());
    return run;
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string FramePath(const std::string& folder, int frame) {
    char name[32];
    snprintf(name, sizeof(name), "/frame_%06d.tga", frame);
    return folder + name;
}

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
    CRun run = RunPlayer(kShows + "capture", {"-help"});
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* option : {"-windowed", "-seek", "-capture", "-fps", "-from", "-to", "-check", "-json", "-v", "-log", "-help"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
}

TEST(Player, UsageErrorsStopBeforeAnyWindow) {
    CRun run = RunPlayer(kShows + "capture", {"-windowed", "-capture"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("-capture needs a folder"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Computer:"), std::string::npos);
}

TEST(Player, OutsideAShowFolderItSaysWhereItLooked) {
    std::string empty = TempFolder("empty");
    mkdir(empty.c_str(), 0755);
    CRun run = RunPlayer(empty, {"-windowed"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Cannot open data/script.txt in the folder '" + empty + "'"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Status: Using GLEW"), std::string::npos) << "no window for an empty show";
    RemoveFolder(empty);
}

TEST(Player, CaptureMatchesTheReferenceFrames) {
    std::string out = TempFolder("capture");
    CRun run = RunPlayer(kShows + "capture", {"-windowed", "-capture", out, "-fps", "2", "-to", "2"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[CAPTURE] 4 frames written"), std::string::npos) << run.output;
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
    RemoveFolder(out);
}

TEST(Player, CaptureOfTenSecondsAtThirtyWritesThreeHundredFrames) {
    std::string out = TempFolder("three_hundred");
    CRun run = RunPlayer(kShows + "capture", {"-windowed", "-capture", out, "-fps", "30", "-to", "10"}, 600);
    ASSERT_EQ(run.status, 0) << run.output;
    for (int frame = 0; frame < 300; ++frame) ASSERT_TRUE(Exists(FramePath(out, frame))) << frame;
    EXPECT_FALSE(Exists(FramePath(out, 300)));
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Frame 29 shows 0.967 s (sky), frame 30 exactly 1 s (ember).
    ASSERT_TRUE(LoadFrame(FramePath(out, 29), width, height, rgb));
    EXPECT_TRUE(NearRgb(PixelAt(rgb, width, 0, 0), 51, 102, 255));
    ASSERT_TRUE(LoadFrame(FramePath(out, 30), width, height, rgb));
    EXPECT_TRUE(NearRgb(PixelAt(rgb, width, 0, 0), 255, 128, 0));
    RemoveFolder(out);
}

TEST(Player, CaptureWithoutASoundtrackRunsSixtySeconds) {
    std::string out = TempFolder("sixty");
    CRun run = RunPlayer(kShows + "bare", {"-windowed", "-capture", out, "-fps", "1", "-from", "55"});
    ASSERT_EQ(run.status, 0) << run.output;
    // Frames at 55 .. 59 s: five of them.
    EXPECT_NE(run.output.find("[CAPTURE] 5 frames"), std::string::npos) << run.output;
    EXPECT_TRUE(Exists(FramePath(out, 4)));
    EXPECT_FALSE(Exists(FramePath(out, 5)));
    RemoveFolder(out);
}

TEST(Player, MissingFontAndTestImagesDoNotStopTheShow) {
    std::string out = TempFolder("bare");
    CRun run = RunPlayer(kShows + "bare", {"-windowed", "-capture", out, "-fps", "10", "-to", "0.2"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("cannot load the small font"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cannot load the test texture"), std::string::npos);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(LoadFrame(FramePath(out, 1), width, height, rgb));
    EXPECT_TRUE(NearRgb(PixelAt(rgb, width, 320, 240), 0, 255, 0)) << "a clear of an unknown colour is green";
    RemoveFolder(out);
}

TEST(Player, CaptureIntoAFileFailsCleanly) {
    std::string file = ::testing::TempDir() + "tidewater_not_a_folder";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    CRun run = RunPlayer(kShows + "capture", {"-windowed", "-capture", file, "-to", "1"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("is not a folder"), std::string::npos) << run.output;
    remove(file.c_str());
}

TEST(Player, CheckOfACleanShowPasses) {
    CRun run = RunPlayer(kShows + "capture", {"-windowed", "-check"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[CHECK] clean"), std::string::npos) << run.output;
}

TEST(Player, CheckFlagsAMisspeltKeyAndAMisspeltEffect) {
    CRun run = RunPlayer(kShows + "misspelt", {"-windowed", "-check"});
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("data/script.txt:6:3: warning: no effect reads 'colr'\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("data/script.txt:8:1: warning: no effect class has the keyword 'claer'; did you mean "
                              "'clear'?\n"),
              std::string::npos)
        << run.output;
    // The bare show lacks its font: a warning of the load.
    CRun bare = RunPlayer(kShows + "bare", {"-windowed", "-check"});
    EXPECT_EQ(bare.status, 2) << bare.output;
    EXPECT_NE(bare.output.find("data/textures/smallfont.tga: warning: cannot load the small font"), std::string::npos)
        << bare.output;
}

// Starts a normal windowed run and waits for its window.
// On the private X server: key presses and focus changes reach this
// player's window only. A server that stops answering (seen on heavily
// loaded machines) is replaced once; a player whose window never shows is
// killed, so that no player outlives its test.
pid_t StartWindowed(const std::string& output, const std::vector<std::string>& args = {"-windowed"}) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const char* display = attempt == 0 ? PrivateDisplay() : RestartPrivateDisplay();
        EXPECT_NE(display, nullptr) << "Xvfb did not start";
        if (!display) return -1;
        pid_t pid = Start(kShows + "capture", args, output, display);
        if (WaitForWindow(pid, kTitle, 30)) {
            // A few frames before the input arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return pid;
        }
        Wait(pid, 0);
        if (attempt == 1) ADD_FAILURE() << "the player's window never showed:\n" << ReadFile(output);
    }
    return -1;
}

// Kills the player when a test ends early (a failed assertion), so that no
// player outlives its test; Release once the player was waited for.
struct CPlayerGuard {
    pid_t pid;
    ~CPlayerGuard() {
        if (pid > 0) Wait(pid, 0);
    }
    void Release() { pid = -1; }
};

TEST(Player, EscapeEndsTheShowWithStatusZero) {
    std::string output = ::testing::TempDir() + "tidewater_escape.txt";
    pid_t pid = StartWindowed(output);
    ASSERT_GT(pid, 0);
    if (!PressKeyInWindow(pid, kTitle, 0xff1b)) {
        Wait(pid, 0);
        FAIL() << "no XTEST or no window";
    }
    int status = Wait(pid, 30);
    std::string log = ReadFile(output);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("[STATS]"), std::string::npos) << log;
    remove(output.c_str());
}

TEST(Player, CloseRequestEndsTheShowWithStatusZero) {
    std::string output = ::testing::TempDir() + "tidewater_close.txt";
    pid_t pid = StartWindowed(output);
    ASSERT_GT(pid, 0);
    if (!RequestWindowClose(pid, kTitle)) {
        Wait(pid, 0);
        FAIL() << "no window to close";
    }
    int status = Wait(pid, 30);
    std::string log = ReadFile(output);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("[STATS]"), std::string::npos) << log;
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
    int status = Wait(pid, 30);
    guard.Release();
    std::string log = ReadFile(output);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("[OPENGL] The display offers no 640 x 480 32-bit mode"), std::string::npos) << log;
    remove(output.c_str());

    std::string out = TempFolder("fullscreen");
    CRun run = RunPlayer(kShows + "capture", {"-capture", out, "-fps", "1", "-to", "2"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(LoadFrame(FramePath(out, 1), width, height, rgb));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(NearRgb(PixelAt(rgb, width, 0, 0), 255, 128, 0));
    RemoveFolder(out);
}

} // namespace
