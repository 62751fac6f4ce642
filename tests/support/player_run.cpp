// player_run.cpp - running the player and vorntool for the show tests.
#include "support/player_run.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace PlayerRun {

namespace {

// Wraps s in single quotes for the shell; each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's turns into 'it'\''s' and the shell reads it as one word.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Formats with %g, so 4 gives "4" and 0.25 gives "0.25" with no trailing zeros; only six
// significant digits are kept.
std::string Number(double value) {
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// Splits on '\n' and drops the separators; a trailing newline adds no empty last line ("a\nb\n"
// gives a and b), but inner blank lines stay ("a\n\nb" gives three lines).
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

CScratchFolder::CScratchFolder(const std::string& tag) {
    // mkdtemp needs a writable, null-terminated buffer whose last six characters are XXXXXX, and
    // replaces them in place with a unique suffix.
    std::string pattern = "/tmp/tidewater_" + tag + "_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // On failure m_path stays empty, which the destructor and CopyTestShow both take to mean there
    // is no folder.
    if (mkdtemp(buffer.data())) m_path = buffer.data();
}

CScratchFolder::~CScratchFolder() {
    if (m_path.empty()) return;
    // Removal goes through the shell, so quoting keeps a tag with spaces or quotes from splitting
    // the path.
    std::string command = "rm -rf " + Quote(m_path);
    if (system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", m_path.c_str());
}

std::string CProgramRun::Status() const {
    // The checks run in this order so that a killed or unstarted run is never reported by its
    // leftover exitCode of -1.
    if (!started) return "could not start";
    if (timedOut) return "killed after its time limit";
    if (signal) return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return "exit status " + std::to_string(exitCode);
}

std::string LastLines(const std::string& text, int count) {
    std::vector<std::string> lines = SplitLines(text);
    // With 50 lines and count 20, first is 30; a text with fewer lines than count is returned
    // whole.
    size_t first = lines.size() > size_t(count) ? lines.size() - size_t(count) : 0;
    std::string out;
    for (size_t i = first; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

std::string ErrorLines(const std::string& text) {
    std::string out;
    int found = 0;
    for (const std::string& line : SplitLines(text)) {
        std::string lower = line;
        for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
        // rfind at position 0 can only match at the start, so this is a starts-with test for check
        // findings.
        bool bad = lower.rfind("[check]", 0) == 0;
        // A plain substring search on the lowercased line, so "Errors" and "FAILED" also count.
        for (const char* word : {"error", "fatal", "failed", "couldn't", "cannot", "unable"})
            bad = bad || lower.find(word) != std::string::npos;
        if (!bad) continue;
        // The 21st match adds "..." in place of its line and ends the scan.
        if (++found > 20) {
            out += "...\n";
            break;
        }
        out += line + "\n";
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const CProgramRun& run) {
    // The leak report at the end of a run dumps memory: the lines before it
    // are the ones that tell what happened.
    std::string log = run.log.substr(0, run.log.find("\nLeaked memory:"));
    // find gives npos when there is no leak report, and substr(0, npos) then keeps the whole text;
    // the marker must have a newline before it, so a report on the very first line is not cut.
    std::string output = run.output.substr(0, run.output.find("\nLeaked memory:"));
    out << run.Status() << "\n";
    std::string errors = ErrorLines(log);
    // When the log is the output, the same lines would otherwise be listed twice.
    if (run.log != run.output) errors += ErrorLines(output);
    if (!errors.empty()) out << "error lines:\n" << errors;
    out << "last lines of the log:\n" << LastLines(log, 20);
    return out;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

pid_t Start(const CLaunch& launch) {
    pid_t pid = fork();
    if (pid == 0) {
        // This runs only in the child, so the environment changes never reach the test process.
        if (launch.display) setenv("DISPLAY", launch.display, 1);
        if (launch.noDisplay) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        }
        FILE* out = freopen(launch.outputFile.c_str(), "w", stdout);
        // stderr is duplicated onto the redirected stdout, so both streams interleave in one file;
        // when the file cannot be opened, stderr is left alone.
        if (out) dup2(fileno(stdout), fileno(stderr));
        // A bad folder exits with 126, which differs from the 127 of a failed exec that Wait maps
        // to "could not start".
        if (chdir(launch.folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        // argv[0] is the binary path as given.
        argv.push_back(const_cast<char*>(launch.binary.c_str()));
        for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(launch.binary.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

CProgramRun Wait(pid_t pid, double timeoutSeconds, const std::string& outputFile) {
    CProgramRun run;
    // A failed fork (-1) leaves started false.
    if (pid <= 0) return run;
    run.started = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    bool done = false;
    // Polls every 20 ms with WNOHANG; a timeout of 0 skips the loop and kills the child at once.
    while (!done && std::chrono::steady_clock::now() < deadline) {
        done = waitpid(pid, &status, WNOHANG) == pid;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!done) {
        kill(pid, SIGKILL);
        // The blocking wait reaps the killed child so no zombie is left, and status then holds the
        // SIGKILL.
        waitpid(pid, &status, 0);
        run.timedOut = true;
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    // After a timeout the SIGKILL is not reported as a signal; timedOut alone describes the run,
    // and exitCode stays -1.
    if (WIFSIGNALED(status) && !run.timedOut) run.signal = WTERMSIG(status);
    // 127: execv failed in the child.
    if (run.exitCode == 127) run.started = false;
    run.output = ReadText(outputFile);
    run.log = run.output;
    return run;
}

CProgramRun Run(const std::string& binary, const std::string& folder, const std::vector<std::string>& args,
                double timeoutSeconds, bool noDisplay) {
    // The scratch folder outlives Wait because the returned run is built before the destructor
    // removes the output file.
    CScratchFolder scratch("run");
    CLaunch launch;
    launch.binary = binary;
    launch.args = args;
    launch.folder = folder;
    launch.outputFile = scratch / "output.txt";
    launch.noDisplay = noDisplay;
    return Wait(Start(launch), timeoutSeconds, launch.outputFile);
}

CProgramRun RunPlayer(const std::string& showFolder, const std::vector<std::string>& args, double timeoutSeconds) {
    return Run(TIDEWATER_BIN, showFolder, args, timeoutSeconds);
}

CProgramRun RunCapture(const CCapture& capture) {
    std::vector<std::string> args;
    if (capture.windowed) args.push_back("-windowed");
    // For frames "cap", fps 4, from 2 and to 5, the arguments become -windowed -capture cap -fps 4
    // -from 2 -to 5 -log cap.log.
    args.insert(args.end(), {"-capture", capture.frames, "-fps", Number(capture.fps)});
    if (capture.from != 0) args.insert(args.end(), {"-from", Number(capture.from)});
    if (capture.to >= 0) args.insert(args.end(), {"-to", Number(capture.to)});
    std::string logFile = capture.frames + ".log";
    args.insert(args.end(), {"-log", logFile});
    CProgramRun run = RunPlayer(capture.show, args, capture.timeoutSeconds);
    // The log file replaces the copy of the output that Wait stored in run.log.
    run.log = ReadText(logFile);
    return run;
}

CProgramRun RunCheck(const std::string& showFolder) { return RunPlayer(showFolder, {"-windowed", "-check"}, 300); }

CProgramRun RunTimeline(const std::string& showFolder) {
    // noDisplay true unsets DISPLAY and WAYLAND_DISPLAY in the child.
    return Run(VORNTOOL_BIN, showFolder, {"timeline", "data/script.txt"}, 300, true);
}

std::string FramePath(const std::string& frames, int frame) {
    char name[32];
    // Frame 42 gives "/frame_000042.tga"; the leading slash joins it to the folder.
    snprintf(name, sizeof name, "/frame_%06d.tga", frame);
    return frames + name;
}

// Rounds to the nearest frame: 2.3 s at 4 fps is 9.2 and gives 9, while 2.4 s is 9.6 and gives 10.
int FrameAt(double seconds, double fps) { return static_cast<int>(seconds * fps + 0.5); }

std::string CopyTestShow(const CScratchFolder& scratch, const std::string& name) {
    if (scratch.Path().empty()) return std::string();
    std::string show = scratch / ("tests/shows/" + name);
    // The steps are chained with &&, so any failure stops the rest and the nonzero status makes
    // the result empty; the symlink lets the copied show reach tests/data by the same relative
    // paths it uses in the source tree.
    std::string command = "mkdir -p " + Quote(scratch / "tests/shows") + " && cp -r " +
                          Quote(TEST_SOURCE_DIR "/tests/shows/" + name) + " " + Quote(show) + " && find " +
                          Quote(show) + " -name '*.bin' -delete && ln -s " + Quote(TEST_SOURCE_DIR "/tests/data") +
                          " " + Quote(scratch / "tests/data");
    return system(command.c_str()) == 0 ? show : std::string();
}

} // namespace PlayerRun
