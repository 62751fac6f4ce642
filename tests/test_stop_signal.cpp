// test_stop_signal.cpp - SIGTERM and SIGINT stop the real player cleanly: a
// playing show ends its frame loop and closes its window (exit 0, as with
// Escape), a capture finishes the frame file it is writing and stops with
// 128 + the signal's number (its output is incomplete); both log the stop.
// Every frame file a stopped capture leaves is whole.
#include "support/player_process.h"

#include <vorn/func/image.h>
#include <vorn/func/imageformat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

const std::string kShow = std::string(TEST_SOURCE_DIR) + "/tests/shows/capture";
// Time for a run to end on its own after the signal before it counts as a
// hang; the loop polls the flag every frame, far more often than this.
const double kStopLimit = 20;

std::vector<std::string> FrameFiles(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.rfind("frame_", 0) == 0) files.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    return files;
}

long long FileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Waits until the output file holds text (the player is up), at most limit seconds.
bool WaitForText(const std::string& file, const std::string& text, double limit) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadWholeText(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(StopSignal, APlayingShowStopsCleanly) {
    const int signals[] = {SIGTERM, SIGINT};
    for (int sig : signals) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        std::string output = ScratchFolder("stop_play") + "/output.txt";
        pid_t pid = StartPlayer(kShow, {"-windowed"}, output);
        // The show is loaded once it says it plays; let it play a little.
        ASSERT_TRUE(WaitForText(output, "[DEMOSYS] Playing", 60)) << LastLines(ReadWholeText(output));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, sig);
        double seconds = 0;
        int status = WaitPlayer(pid, kStopLimit, &seconds);
        std::string log = ReadWholeText(output);
        EXPECT_EQ(status, 0) << LastLines(log);
        EXPECT_NE(log.find("[PLAYER] Stopped by signal " + std::to_string(sig)), std::string::npos) << LastLines(log);
        // The frame statistics come after the loop: it ended, not the process.
        EXPECT_NE(log.find("Leaked memory"), std::string::npos) << LastLines(log);
        RemoveTree(output.substr(0, output.rfind('/')));
    }
}

TEST(StopSignal, ARunningCaptureFinishesItsFrameAndStops) {
    std::string scratch = ScratchFolder("stop_capture");
    std::string frames = scratch + "/frames";
    std::string output = scratch + "/output.txt";
    // Ten minutes at 25 frames/s: far more than the test waits for.
    pid_t pid = StartPlayer(kShow, {"-windowed", "-capture", frames, "-fps", "25", "-to", "600"}, output);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FrameFiles(frames).size() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(FrameFiles(frames).size(), 5u) << LastLines(ReadWholeText(output));
    kill(pid, SIGTERM);
    double seconds = 0;
    int status = WaitPlayer(pid, kStopLimit, &seconds);
    std::string log = ReadWholeText(output);
    EXPECT_EQ(status, 128 + SIGTERM) << LastLines(log);
    EXPECT_NE(log.find("[CAPTURE] Stopped after"), std::string::npos) << LastLines(log);
    // Every frame file is whole: the same size, and each decodes.
    std::vector<std::string> files = FrameFiles(frames);
    ASSERT_FALSE(files.empty());
    NVorn::RegisterImageFormats();
    long long size = FileSize(files[0]);
    EXPECT_GT(size, 640 * 480 * 3);
    for (const std::string& f : files) {
        EXPECT_EQ(FileSize(f), size) << f;
        NVorn::CImage image;
        EXPECT_TRUE(image.Load(f.c_str())) << f;
    }
    EXPECT_LT(files.size(), 600u * 25u);
    RemoveTree(scratch);
}

} // namespace
