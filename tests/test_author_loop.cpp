// test_author_loop.cpp - the author's loop on the real player in a window of
// a private X server: a show is edited while it plays (script, include and
// shader; saved in place, renamed over, deleted and recreated) and the window
// follows within a second without restarting the music; broken edits keep
// the last good show on screen under an error bar naming the file and line;
// pause, -loop, -seek by name and Page Down move show time; F1 shows the
// effect overlay, which a capture never contains.
//
// Each test writes its show into a scratch folder: a script of clears in
// named palette colours, the small font, and a 30-second WAV soundtrack
// (under the soundtrack's fixed name), so that show time is the music's
// position on SDL's dummy audio device.
#include "support/sound_files.h"
#include "support/x11_input.h"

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

const char* const kTitle = "Morvane - Tidewater";
const char* const kScript = "data/script.txt";
// The error bar's colour (0.45, 0.04, 0.04) as the window shows it.
const int kBar[3] = {115, 10, 10};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The script: a palette (or an INCLUDE of one) and clears in its colours.
std::string Palette() {
    return "palette {\n"
           "  red (1 0 0 1)\n"
           "  green (0 1 0 1)\n"
           "  blue (0 0 1 1)\n"
           "  grey (0.5 0.5 0.5 1)\n"
           "}\n";
}

std::string ClearScript(const std::string& colour, const std::string& extra = "") {
    return Palette() + "clear {\n  name back\n  color " + colour + "\n}\n" + extra;
}

// A scratch show folder that removes itself.
struct CShowFolder {
    std::string path;
    explicit CShowFolder(const std::string& name) {
        path = ::testing::TempDir() + "tidewater_author_" + name + "_" + std::to_string(getpid());
        std::string command = "rm -rf '" + path + "' && mkdir -p '" + path + "/data/textures' '" + path +
                              "/data/sound' '" + path + "/data/shaders' && cp '" TEST_SOURCE_DIR
                              "/tests/shows/capture/data/textures/smallfont.tga' '" + path + "/data/textures/'";
        EXPECT_EQ(system(command.c_str()), 0);
        SoundFiles::WavLayout mono;
        mono.channels = 1;
        mono.rate = 22050;
        SoundFiles::WriteFile(path + "/data/sound/vello_soundtrack-rc5_q5.ogg",
                              SoundFiles::MakeWav(mono, 30L * 22050, SoundFiles::Sine(220, 22050, 0.05)));
    }
    ~CShowFolder() {
        std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path;
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    void Write(const std::string& name, const std::string& text) const { WriteFile(File(name), text); }
};

// The player in a window of the private X server, killed at the end of the
// test whatever happens.
class CPlayer {
public:
    CPlayer(const CShowFolder& show, const std::vector<std::string>& args) {
        m_log = show.path + ".log";
        for (int attempt = 0; attempt < 2 && m_pid <= 0; ++attempt) {
            const char* display = attempt == 0 ? PrivateDisplay() : RestartPrivateDisplay();
            if (!display) continue;
            pid_t pid = Start(show.path, args, display);
            if (WaitForWindow(pid, kTitle, 30)) {
                m_pid = pid;
            } else {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~CPlayer() {
        Stop();
        remove(m_log.c_str());
    }
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    std::string Log() const { return ReadFile(m_log); }

    // Escape, then the exit status (-1000 when it had to be killed).
    int Quit() {
        if (m_pid <= 0) return -1000;
        PressKeyInWindow(m_pid, kTitle, 0xff1b);
        int status = -1000;
        for (int i = 0; i < 1500; ++i) {
            int raw = 0;
            if (waitpid(m_pid, &raw, WNOHANG) == m_pid) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
                m_pid = -1;
                return status;
            }
            Sleep(0.02);
        }
        Stop();
        return status;
    }

    // The colour at (x, y) of the window.
    bool Pixel(int x, int y, int rgb[3]) const { return ReadWindowPixel(m_pid, kTitle, x, y, &rgb[0], &rgb[1], &rgb[2]); }

    // Seconds until the pixel shows the colour (within 4 levels), < 0 when
    // it does not within the timeout.
    double WaitForColour(int x, int y, int r, int g, int b, double timeout) const {
        Clock::time_point start = Clock::now();
        while (SecondsSince(start) < timeout) {
            int got[3];
            if (Pixel(x, y, got) && std::abs(got[0] - r) <= 4 && std::abs(got[1] - g) <= 4 && std::abs(got[2] - b) <= 4)
                return SecondsSince(start);
            Sleep(0.01);
        }
        return -1;
    }

    // Waits until the log holds text after position from; returns where it
    // starts, npos after the timeout.
    size_t WaitForLog(const std::string& text, double timeout, size_t from = 0) const {
        Clock::time_point start = Clock::now();
        do {
            size_t at = Log().find(text, from);
            if (at != std::string::npos) return at;
            Sleep(0.02);
        } while (SecondsSince(start) < timeout);
        return std::string::npos;
    }

    // What a failed expectation shows: the log's last 20 lines.
    std::string Tail() const {
        std::string log = Log();
        size_t at = log.size();
        for (int lines = 0; lines < 21 && at != std::string::npos && at > 0; ++lines) at = log.rfind('\n', at - 1);
        std::string tail = "\n--- last lines of the log ---\n" + (at == std::string::npos ? log : log.substr(at + 1));
        return m_pid > 0 ? tail : tail + "\n" + PrivateDisplayReport();
    }

private:
    pid_t Start(const std::string& folder, const std::vector<std::string>& args, const char* display) {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display, 1);
            FILE* out = freopen(m_log.c_str(), "w", stdout);
            if (out) dup2(fileno(stdout), fileno(stderr));
            if (chdir(folder.c_str()) != 0) _exit(126);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(TIDEWATER_BIN));
            argv.push_back(const_cast<char*>("-windowed"));
            // The test follows the player's verbose lines (reloads, keys, overlay).
            argv.push_back(const_cast<char*>("-v"));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(TIDEWATER_BIN, argv.data());
            _exit(127);
        }
        return pid;
    }
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    pid_t m_pid = -1;
    std::string m_log;
};

// The show time of a "[RELOAD] ... reloaded at show time T s" line at or
// after from; < 0 when there is none.
double ReloadShowTime(const std::string& log, size_t from) {
    size_t at = log.find("reloaded at show time ", from);
    if (at == std::string::npos) return -1;
    return atof(log.c_str() + at + strlen("reloaded at show time "));
}

double TimeAfter(const std::string& log, const std::string& text, size_t from = 0) {
    size_t at = log.find(text, from);
    return at == std::string::npos ? -1 : atof(log.c_str() + at + text.size());
}

bool IsBar(const int rgb[3]) {
    return std::abs(rgb[0] - kBar[0]) <= 4 && std::abs(rgb[1] - kBar[1]) <= 4 && std::abs(rgb[2] - kBar[2]) <= 4;
}

// Writes the file the way an editor saves it.
enum class ESave { InPlace, RenameOver, DeleteAndRecreate };

void Save(const CShowFolder& show, const std::string& name, const std::string& text, ESave how) {
    std::string path = show.File(name);
    switch (how) {
    case ESave::InPlace: WriteFile(path, text); break;
    case ESave::RenameOver:
        WriteFile(path + ".swp", text);
        ASSERT_EQ(rename((path + ".swp").c_str(), path.c_str()), 0);
        break;
    case ESave::DeleteAndRecreate:
        ASSERT_EQ(remove(path.c_str()), 0);
        Sleep(0.15); // the player looks while the file is gone
        WriteFile(path, text);
        break;
    }
}

const char* const kGoodShader = "#version 110\n"
                                "#vertexshader\n"
                                "void main() { gl_Position = ftransform(); }\n"
                                "#fragmentshader\n"
                                "void main() { gl_FragColor = vec4(1.0); }\n";
// Line 5 holds the mistake.
const char* const kBadShader = "#version 110\n"
                               "#vertexshader\n"
                               "void main() { gl_Position = ftransform(); }\n"
                               "#fragmentshader\n"
                               "void main() { gl_FragColor = undeclared_thing; }\n";

TEST(AuthorLoop, EditsShowWithinASecondAndBrokenEditsKeepTheLastGoodShowUnderAnErrorBar) {
    CShowFolder show("edits");
    show.Write(kScript, ClearScript("red"));
    CPlayer player(show, {});
    ASSERT_TRUE(player.Running()) << "the player's window never showed" << player.Tail();
    ASSERT_GE(player.WaitForColour(320, 240, 255, 0, 0, 10), 0) << player.Tail();
    ASSERT_NE(player.WaitForLog("[RELOAD] watching", 5), std::string::npos) << player.Tail();
    Sleep(0.5);

    // A good edit shows within a second, and the music went on: the show
    // time of the reload is past the time already played.
    show.Write(kScript, ClearScript("blue"));
    double latency = player.WaitForColour(320, 240, 0, 0, 255, 5);
    ASSERT_GE(latency, 0) << "the edit never showed" << player.Tail();
    printf("[ LATENCY  ] script saved to window blue: %.0f ms\n", latency * 1000);
    EXPECT_LT(latency, 1.0) << player.Tail();
    std::string log = player.Log();
    double first = ReloadShowTime(log, 0);
    EXPECT_GE(first, 0.5) << "the show time restarted" << player.Tail();

    struct CBadEdit {
        const char* what;
        std::string file;
        std::string text;
        std::string barLine; // the start of the error bar's first line
    };
    std::string script = ClearScript("green");
    std::vector<CBadEdit> edits = {
        {"a parse error", kScript, Palette() + "clear {\n  color \"blue\n}\n", "[ERRORBAR] data/script.txt:8:"},
        {"an unknown effect", kScript, ClearScript("blue", "sparkles {\n  size 3\n}\n"),
         "[ERRORBAR] data/script.txt:11: error: unknown effect 'sparkles'"},
        {"a shader that does not compile", "data/shaders/flat.glsl", kBadShader, "[ERRORBAR] data/shaders/flat.glsl:5:"},
        {"a script truncated to half", kScript, script.substr(0, script.rfind('\n', script.size() / 2) + 1),
         "[ERRORBAR] data/script.txt:1: warning: block of 'palette' is not closed"},
        // An empty file is what an editor leaves between truncating and
        // writing: the last good show stays.
        {"an empty script", kScript, "", "[ERRORBAR] data/script.txt: warning: the script is empty"},
        {"binary junk", kScript, std::string("\x7f\x45LF\x02\x01\x01\x00\x00\xff{{{\"\x01", 16), ""},
    };
    std::string shaderScript = ClearScript("blue", "shader {\n  name flat\n  shaderfile \"shaders/flat.glsl\"\n}\n");
    show.Write("data/shaders/flat.glsl", kGoodShader);
    show.Write(kScript, shaderScript);
    ASSERT_NE(player.WaitForLog("show 2 reloaded", 5), std::string::npos) << player.Tail();

    int good = 3;
    for (const CBadEdit& edit : edits) {
        SCOPED_TRACE(edit.what);
        size_t mark = player.Log().size();
        int shown[3];
        ASSERT_TRUE(player.Pixel(320, 240, shown));
        show.Write(edit.file, edit.text);
        size_t failed = player.WaitForLog("did not load", 5, mark);
        {
            ASSERT_NE(failed, std::string::npos) << player.Tail();
            Sleep(0.3);
            int centre[3], bar[3];
            ASSERT_TRUE(player.Pixel(320, 240, centre));
            ASSERT_TRUE(player.Pixel(3, 477, bar));
            EXPECT_TRUE(centre[0] == shown[0] && centre[1] == shown[1] && centre[2] == shown[2])
                << "the last good show left the window" << player.Tail();
            EXPECT_TRUE(IsBar(bar)) << bar[0] << " " << bar[1] << " " << bar[2] << player.Tail();
            if (!edit.barLine.empty()) {
                size_t at = player.Log().find(edit.barLine, mark);
                EXPECT_NE(at, std::string::npos) << player.Tail();
                // One line per finding, however many ways it was reported.
                size_t end = player.Log().find('\n', at);
                std::string line = player.Log().substr(at, end == std::string::npos ? end : end - at + 1);
                EXPECT_EQ(player.Log().find(line, at + 1), std::string::npos) << "shown twice: " << line << player.Tail();
            }
        }
        // Fixing the file brings the new version and takes the bar away.
        mark = player.Log().size();
        if (edit.file != kScript) show.Write(edit.file, kGoodShader);
        std::string fixed = ClearScript(good % 2 ? "blue" : "grey",
                                        "shader {\n  name flat\n  shaderfile \"shaders/flat.glsl\"\n}\n");
        show.Write(kScript, fixed);
        ASSERT_NE(player.WaitForLog(" reloaded at show time", 5, mark), std::string::npos) << player.Tail();
        bool blue = good % 2;
        ASSERT_GE(player.WaitForColour(320, 240, blue ? 0 : 128, blue ? 0 : 128, blue ? 255 : 128, 5), 0) << player.Tail();
        ASSERT_GE(player.WaitForColour(3, 477, blue ? 0 : 128, blue ? 0 : 128, blue ? 255 : 128, 2), 0)
            << "the error bar stayed" << player.Tail();
        ++good;
    }
    // The compiler's located message is in the log as well.
    log = player.Log();
    EXPECT_NE(log.find("0:5("), std::string::npos) << player.Tail();
    EXPECT_NE(log.find("SCRIPT: data/script.txt:8:"), std::string::npos) << player.Tail();
    double last = ReloadShowTime(log, log.rfind("[RELOAD]"));
    EXPECT_GT(last, first + 2.0) << "show time did not keep running through the reloads" << player.Tail();
    EXPECT_EQ(player.Quit(), 0) << player.Tail();
}

TEST(AuthorLoop, EverySaveStyleAndIncludedFilesAreFollowedAndNoReloadTurnsItOff) {
    CShowFolder show("saves");
    show.Write("data/colours.txt", Palette());
    show.Write(kScript, "INCLUDE \"data/colours.txt\"\nclear {\n  color red\n}\n");
    {
        CPlayer player(show, {});
        ASSERT_TRUE(player.Running()) << player.Tail();
        ASSERT_GE(player.WaitForColour(320, 240, 255, 0, 0, 10), 0) << player.Tail();
        ASSERT_NE(player.WaitForLog("[RELOAD] watching", 5), std::string::npos) << player.Tail();
        struct CStep {
            ESave how;
            const char* colour;
            int rgb[3];
        };
        const CStep steps[] = {
            {ESave::InPlace, "blue", {0, 0, 255}},
            {ESave::RenameOver, "green", {0, 255, 0}},
            {ESave::DeleteAndRecreate, "grey", {128, 128, 128}},
        };
        for (const CStep& step : steps) {
            SCOPED_TRACE(step.colour);
            Save(show, kScript, std::string("INCLUDE \"data/colours.txt\"\nclear {\n  color ") + step.colour + "\n}\n",
                 step.how);
            EXPECT_GE(player.WaitForColour(320, 240, step.rgb[0], step.rgb[1], step.rgb[2], 3), 0) << player.Tail();
        }
        // An edit of the included palette: grey becomes dark red.
        Save(show, "data/colours.txt", "palette {\n  grey (0.5 0 0 1)\n}\n", ESave::RenameOver);
        EXPECT_GE(player.WaitForColour(320, 240, 128, 0, 0, 3), 0) << player.Tail();
        EXPECT_EQ(player.Quit(), 0) << player.Tail();
    }
    {
        show.Write(kScript, ClearScript("red"));
        CPlayer player(show, {"-noreload"});
        ASSERT_TRUE(player.Running()) << player.Tail();
        ASSERT_GE(player.WaitForColour(320, 240, 255, 0, 0, 10), 0) << player.Tail();
        show.Write(kScript, ClearScript("blue"));
        Sleep(1.5);
        int rgb[3];
        ASSERT_TRUE(player.Pixel(320, 240, rgb));
        EXPECT_EQ(rgb[0], 255) << player.Tail();
        EXPECT_EQ(player.Log().find("[RELOAD]"), std::string::npos) << player.Tail();
        EXPECT_EQ(player.Quit(), 0) << player.Tail();
    }
}

// Red until 3 s, blue until 4 s, green after: the loop 2..4 never shows green.
std::string TimelineScript() {
    return Palette() +
           "clear {\n  name intro\n  starttime 0\n  endtime 3\n  color red\n}\n"
           "clear {\n  name middle\n  starttime 3\n  endtime 4\n  color blue\n}\n"
           "clear {\n  name drop\n  starttime 4\n  color green\n}\n";
}

TEST(AuthorLoop, PauseHoldsShowTimeAndMusicWhileTheFrameIsStillDrawn) {
    CShowFolder show("pause");
    show.Write(kScript, TimelineScript());
    CPlayer player(show, {});
    ASSERT_TRUE(player.Running()) << player.Tail();
    ASSERT_GE(player.WaitForColour(320, 240, 255, 0, 0, 10), 0) << player.Tail();
    Sleep(1.0);
    ASSERT_TRUE(PressKeyInWindow(player.Pid(), kTitle, ' '));
    ASSERT_NE(player.WaitForLog("[PLAYER] paused at ", 5), std::string::npos) << player.Tail();
    // Long enough to leave red if the show ran on; the window keeps
    // answering (it is redrawn, and takes a reload) meanwhile.
    Sleep(2.5);
    show.Write(kScript, TimelineScript() + "/ an edit while paused\n");
    ASSERT_NE(player.WaitForLog("reloaded at show time", 5), std::string::npos) << player.Tail();
    int rgb[3];
    ASSERT_TRUE(player.Pixel(320, 240, rgb));
    EXPECT_EQ(rgb[0], 255) << "the show moved on while paused" << player.Tail();
    ASSERT_TRUE(PressKeyInWindow(player.Pid(), kTitle, ' '));
    ASSERT_NE(player.WaitForLog("[PLAYER] playing at ", 5), std::string::npos) << player.Tail();
    std::string log = player.Log();
    double paused = TimeAfter(log, "[PLAYER] paused at ");
    double resumed = TimeAfter(log, "[PLAYER] playing at ");
    double reloaded = ReloadShowTime(log, 0);
    EXPECT_LT(std::fabs(resumed - paused), 0.05) << player.Tail();
    EXPECT_LT(std::fabs(reloaded - paused), 0.05) << player.Tail();
    // Playing again, the music (and so the show) runs on from there.
    EXPECT_GE(player.WaitForColour(320, 240, 0, 0, 255, 5), 0) << player.Tail();
    EXPECT_EQ(player.Quit(), 0) << player.Tail();
}

TEST(AuthorLoop, LoopWrapsSeekByNameAndPageDownJumpToTheNextEffect) {
    CShowFolder show("loop");
    show.Write(kScript, TimelineScript());
    {
        CPlayer player(show, {"-loop", "2", "4"});
        ASSERT_TRUE(player.Running()) << player.Tail();
        // Starts at 2 s: red, then blue from 3 s, then red again; never green.
        bool sawGreen = false, sawBlue = false, redAfterBlue = false;
        Clock::time_point start = Clock::now();
        while (SecondsSince(start) < 5.0) {
            int rgb[3];
            if (!player.Pixel(320, 240, rgb)) break;
            sawGreen |= rgb[1] > 200;
            if (rgb[2] > 200) sawBlue = true;
            if (sawBlue && rgb[0] > 200) redAfterBlue = true;
            Sleep(0.03);
        }
        std::string log = player.Log();
        EXPECT_FALSE(sawGreen) << player.Tail();
        EXPECT_TRUE(redAfterBlue) << player.Tail();
        EXPECT_NE(log.find("[PLAYER] loop: to 2.000 s"), std::string::npos) << player.Tail();
        EXPECT_EQ(player.Quit(), 0) << player.Tail();
    }
    {
        CPlayer player(show, {"-seek", "drop"});
        ASSERT_TRUE(player.Running()) << player.Tail();
        EXPECT_GE(player.WaitForColour(320, 240, 0, 255, 0, 5), 0) << player.Tail();
        EXPECT_NE(player.Log().find("[PLAYER] -seek drop: the effect starts at 4.000 s"), std::string::npos) << player.Tail();
        EXPECT_EQ(player.Quit(), 0) << player.Tail();
    }
    {
        CPlayer player(show, {});
        ASSERT_TRUE(player.Running()) << player.Tail();
        ASSERT_GE(player.WaitForColour(320, 240, 255, 0, 0, 10), 0) << player.Tail();
        ASSERT_TRUE(PressKeyInWindow(player.Pid(), kTitle, 0xff56)); // Page Down
        EXPECT_NE(player.WaitForLog("[PLAYER] next effect: to 3.000 s", 5), std::string::npos) << player.Tail();
        EXPECT_GE(player.WaitForColour(320, 240, 0, 0, 255, 2), 0) << player.Tail();
        EXPECT_EQ(player.Quit(), 0) << player.Tail();
    }
}

TEST(AuthorLoop, F1OverlayListsTheActiveEffectsAndNeverReachesACapture) {
    CShowFolder show("overlay");
    show.Write(kScript, TimelineScript());
    {
        CPlayer player(show, {});
        ASSERT_TRUE(player.Running()) << player.Tail();
        ASSERT_GE(player.WaitForColour(320, 240, 255, 0, 0, 10), 0) << player.Tail();
        int before[3];
        ASSERT_TRUE(player.Pixel(320, 3, before));
        ASSERT_TRUE(PressKeyInWindow(player.Pid(), kTitle, 0xffbe)); // F1
        ASSERT_NE(player.WaitForLog("[OVERLAY] on", 5), std::string::npos) << player.Tail();
        std::string on = player.Log().substr(player.Log().find("[OVERLAY] on"));
        EXPECT_NE(on.substr(0, on.find('\n')).find("intro (clear)"), std::string::npos) << player.Tail();
        // The shade behind the overlay's text darkens the top of the frame,
        // and the tree's line of "intro" puts light glyphs on it.
        ASSERT_GE(player.WaitForColour(320, 3, 115, 0, 0, 3), 0) << player.Tail();
        std::vector<uint8_t> band;
        ASSERT_TRUE(ReadWindowImage(player.Pid(), kTitle, 0, 40, 640, 10, band));
        int light = 0;
        for (size_t i = 0; i < band.size(); i += 3) light += band[i + 1] > 150 && band[i + 2] > 150;
        EXPECT_GT(light, 20) << "no text in the overlay's tree" << player.Tail();
        // Under a loaded X server a second synthetic press of the same key
        // now and then never reaches the window: one more press is allowed.
        Sleep(0.5);
        ASSERT_TRUE(PressKeyInWindow(player.Pid(), kTitle, 0xffbe));
        if (player.WaitForLog("[OVERLAY] off", 3) == std::string::npos) {
            ASSERT_EQ(player.Log().find("[OVERLAY] on", player.Log().find("[OVERLAY] on") + 1), std::string::npos);
            ASSERT_TRUE(PressKeyInWindow(player.Pid(), kTitle, 0xffbe));
        }
        ASSERT_NE(player.WaitForLog("[OVERLAY] off", 5), std::string::npos) << player.Tail();
        EXPECT_GE(player.WaitForColour(320, 3, before[0], before[1], before[2], 3), 0) << player.Tail();
        EXPECT_EQ(player.Quit(), 0) << player.Tail();
    }
    // A capture has no overlay, no error bar, no key handling: its frames
    // are the show's colour edge to edge.
    std::string frames = show.path + "/frames";
    std::string command = "cd '" + show.path + "' && '" TIDEWATER_BIN "' -capture frames -fps 2 -to 1 > capture.log 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << ReadFile(show.path + "/capture.log");
    std::string frame = ReadFile(frames + "/frame_000001.tga");
    ASSERT_GE(frame.size(), 18u + 640 * 480 * 3);
    // 24-bit TGA, top row first, BGR.
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(frame.data()) + 18 +
                                  static_cast<unsigned char>(frame[0]);
    int mismatched = 0;
    for (int i = 0; i < 640 * 480; ++i) mismatched += !(pixels[i * 3] == 0 && pixels[i * 3 + 1] == 0 && pixels[i * 3 + 2] == 255);
    EXPECT_EQ(mismatched, 0);
    EXPECT_EQ(ReadFile(show.path + "/capture.log").find("[RELOAD]"), std::string::npos);
}

} // namespace
