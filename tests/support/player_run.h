// player_run.h - running the real player and vorntool on show folders, for
// the tests that capture, check or inspect a show: a self-deleting scratch
// folder, one run of a program with a time limit and its decoded status,
// captures over a time range, the player's -check, "vorntool timeline"
// without a display, and the paths of captured frames.
//
// A failed run reads well in a test's message: stream the CProgramRun
// (`<< run`) for the decoded status, the log's error lines and its last 20
// lines, never the whole log.
// Depends on: the player and vorntool binaries (TIDEWATER_BIN, VORNTOOL_BIN),
// POSIX processes.
#pragma once

#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace PlayerRun {

// A fresh folder /tmp/tidewater_<tag>_XXXXXX, removed with everything in it
// when the object goes. Path() is empty when it could not be made.
class CScratchFolder {
public:
    explicit CScratchFolder(const std::string& tag);
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Path() + "/" + name.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// How one run of a program ended, and what it said.
struct CProgramRun {
    int exitCode = -1;     // WEXITSTATUS when it exited, -1 otherwise
    int signal = 0;        // WTERMSIG when a signal ended it, else 0
    bool timedOut = false; // killed after its time limit
    bool started = false;  // false when the program could not be started
    std::string output;    // standard output and error together
    std::string log;       // the -log file of a capture; the output otherwise

    bool Exited(int code) const { return started && !timedOut && signal == 0 && exitCode == code; }
    bool Succeeded() const { return Exited(0); }
    // "exit status 2", "killed by signal 11 (Segmentation fault)", "killed
    // after 600 s", "could not start".
    std::string Status() const;
};

// The status, the log's error lines (errors, failures, check findings) and
// its last 20 lines before the leak report.
std::ostream& operator<<(std::ostream& out, const CProgramRun& run);

// The last count lines of a text (all of a shorter one), for messages.
std::string LastLines(const std::string& text, int count = 20);
// Lines that name an error, a failure, a file that could not be read, or a
// check finding (at most 20).
std::string ErrorLines(const std::string& text);
// A whole file as text; empty when it cannot be read.
std::string ReadText(const std::string& path);
bool Exists(const std::string& path);

// What to start: a binary with arguments in a folder, its output into a
// file, optionally on another X display or with no display at all.
struct CLaunch {
    std::string binary;
    std::vector<std::string> args;
    std::string folder;
    std::string outputFile;
    const char* display = nullptr; // DISPLAY for the child; null keeps ours
    bool noDisplay = false;        // unsets DISPLAY and WAYLAND_DISPLAY
};

// Starts the program; -1 when fork fails.
pid_t Start(const CLaunch& launch);
// Waits for a started program, killing it after timeoutSeconds (0: kill it
// now); the output is read from the launch's file.
CProgramRun Wait(pid_t pid, double timeoutSeconds, const std::string& outputFile);

// Runs a program to its end in folder (output into a scratch file).
CProgramRun Run(const std::string& binary, const std::string& folder, const std::vector<std::string>& args,
                double timeoutSeconds = 300, bool noDisplay = false);
// The player with the given arguments in a show folder.
CProgramRun RunPlayer(const std::string& showFolder, const std::vector<std::string>& args,
                      double timeoutSeconds = 300);

// One capture: the show folder, where the frames go, the frame rate and the
// time range (to < 0: the player's default end), windowed or full screen.
struct CCapture {
    std::string show;
    std::string frames; // folder the player writes the frames into; its log goes to frames + ".log"
    double fps = 4;
    double from = 0;
    double to = -1;
    bool windowed = true;
    double timeoutSeconds = 600;
};

// Runs the capture; the run's log is the player's -log file.
CProgramRun RunCapture(const CCapture& capture);
// "tidewater -windowed -check" in the show folder.
CProgramRun RunCheck(const std::string& showFolder);
// "vorntool timeline data/script.txt" in the show folder without a display.
CProgramRun RunTimeline(const std::string& showFolder);

// frames/frame_NNNNNN.tga.
std::string FramePath(const std::string& frames, int frame);
// The frame of a capture at fps that shows the given time.
int FrameAt(double seconds, double fps);

// A copy of tests/shows/<name> in scratch/tests/shows/<name>, its caches
// (*.bin) removed and scratch/tests/data linking to the repository's test
// data (the shows reach it by relative paths); empty when the copy failed.
std::string CopyTestShow(const CScratchFolder& scratch, const std::string& name);

} // namespace PlayerRun
