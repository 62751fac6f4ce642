// videojobs.cpp - -jobs N: the workers, their progress, the join.
//
// Worker k renders its share of the range's groups of frames (key frame to
// key frame) with -part, a deterministic seek (its history effects re-simulate and its
// frame-history effects pre-roll), into OUTPUT.partK.nut; its log goes to
// OUTPUT.partK.log. Control-C reaches the workers too (one process group);
// the parent then joins the complete parts before the first cut one.
#include "player/videoexport.h"

#include "player/musicclock.h"
#include "player/progressline.h"
#include "player/stopsignal.h"
#include "script/container.h"
#include "timeline/soundtrack.h"
#include "video/videojoin.h"

#include <vorn/base/error.h>
#include <vorn/base/log.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct CWorker {
    pid_t pid = -1;
    int first = 0, count = 0;
    std::string part, log;
    int status = -1; // exit status once finished
    bool done = false;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Frames a worker reported done (its plain progress lines), 0 before any.
int FramesReported(const std::string& log) {
    std::string text = ReadText(log);
    size_t at = text.rfind("(frame ");
    int done = 0;
    if (at != std::string::npos && sscanf(text.c_str() + at, "(frame %d of", &done) == 1) return done;
    return 0;
}

std::string LastLine(const std::string& path) {
    std::string text = ReadText(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t at = text.find_last_of("\r\n");
    return at == std::string::npos ? text : text.substr(at + 1);
}

bool Spawn(CWorker& w, const CPlayerOptions& options) {
    char fps[32], from[32], to[32], size[32], part[32];
    snprintf(fps, sizeof fps, "%.17g", options.fps);
    snprintf(from, sizeof from, "%.17g", options.from);
    snprintf(to, sizeof to, "%.17g", options.to);
    snprintf(size, sizeof size, "%dx%d", options.width, options.height);
    snprintf(part, sizeof part, "%d:%d", w.first, w.count);
    std::vector<const char*> args = {"tidewater", "-windowed", "-video", w.part.c_str(), "-fps", fps, "-from", from,
                                     "-size", size, "-part", part};
    if (options.hasTo) {
        args.push_back("-to");
        args.push_back(to);
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, w.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int r = posix_spawn(&w.pid, "/proc/self/exe", &actions, nullptr, const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        NVorn::LogF("[VIDEO] Cannot start a worker: %s\n", strerror(r));
        w.pid = -1;
        return false;
    }
    return true;
}

} // namespace

int RunVideoJobs(const CPlayerOptions& options) {
    CExportRange range;
    // The soundtrack the script names bounds the range, as in every worker;
    // the script's other findings are the workers' to report.
    NVorn::String soundtrack;
    try {
        CContainer root;
        if (root.ParseFile("data/script.txt")) ReadSoundtrack(root, soundtrack);
    } catch (const NVorn::CError&) {
        soundtrack.Clear(); // the workers say what is wrong with the script
    }
    if (!ExportRange(options, soundtrack.IsEmpty() ? CMusicClock::kSoundtrack : soundtrack.CStr(), range)) return 2;
    // Parts start on key frames (see CVideoEncoder): no more parts than
    // groups of frames.
    const int group = CVideoEncoder::KeyFrameInterval(options.fps);
    const int groups = (range.total + group - 1) / group;
    int jobs = options.jobs < groups ? options.jobs : groups;
    NVorn::LogF("[VIDEO] %d frames of %d x %d at %g frames/s from %.3f s to %.3f s into '%s', in %d parts\n", range.total,
                options.width, options.height, options.fps, options.from, range.end, options.videoFile, jobs);
    InstallStopSignals();
    std::vector<CWorker> workers(jobs);
    bool started = true;
    for (int k = 0; k < jobs; ++k) {
        CWorker& w = workers[k];
        int next = k + 1 == jobs ? range.total : static_cast<int>(static_cast<long long>(groups) * (k + 1) / jobs) * group;
        w.first = static_cast<int>(static_cast<long long>(groups) * k / jobs) * group;
        w.count = next - w.first;
        w.part = std::string(options.videoFile) + ".part" + std::to_string(k) + ".nut";
        w.log = std::string(options.videoFile) + ".part" + std::to_string(k) + ".log";
        if (started) started = Spawn(w, options);
    }

    CProgressLine progress("[VIDEO]", range.total);
    bool forwarded = false;
    for (;;) {
        bool running = false;
        int done = 0;
        for (CWorker& w : workers) {
            if (w.pid > 0 && !w.done) {
                int raw = 0;
                pid_t r = waitpid(w.pid, &raw, WNOHANG);
                if (r == w.pid) {
                    w.done = true;
                    w.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
                } else {
                    running = true;
                }
            }
            done += w.done && w.status == 0 ? w.count : FramesReported(w.log);
        }
        if (done > 0) progress.Show(done);
        if (!running) break;
        // A stop sent to this process alone (SIGTERM) goes on to the workers.
        if (StopRequested() && !forwarded) {
            for (CWorker& w : workers)
                if (w.pid > 0 && !w.done) kill(w.pid, SIGINT);
            forwarded = true;
        }
        usleep(100000);
    }
    progress.End();

    // The parts in order, up to the first that did not finish.
    std::vector<CVideoPart> parts;
    int failedWorker = -1;
    for (int k = 0; k < jobs; ++k) {
        if (workers[k].status != 0) {
            failedWorker = k;
            break;
        }
        parts.push_back(CVideoPart{workers[k].part, workers[k].first});
    }
    bool stopped = StopRequested();
    if (failedWorker >= 0 && !stopped)
        NVorn::LogF("[VIDEO] Part %d failed: %s\n", failedWorker + 1, LastLine(workers[failedWorker].log).c_str());
    // A stopped worker's part holds what it wrote: joined after the others.
    if (failedWorker >= 0 && stopped && workers[failedWorker].pid > 0)
        parts.push_back(CVideoPart{workers[failedWorker].part, workers[failedWorker].first});

    int status = 1;
    int64_t frames = 0;
    std::string error;
    if (!parts.empty()) {
        if (!JoinVideoParts(parts, ExportSettings(options), frames, error)) {
            NVorn::LogF("[VIDEO] %s\n", error.c_str());
        } else if (failedWorker < 0) {
            NVorn::LogF("[VIDEO] %lld frames joined from %d parts into '%s'\n", static_cast<long long>(frames), jobs,
                        options.videoFile);
            status = 0;
        } else if (stopped) {
            NVorn::LogF("[VIDEO] Stopped after %lld of %d frames: '%s' holds %.3f s and plays\n",
                        static_cast<long long>(frames), range.total, options.videoFile, frames / options.fps);
        }
    }
    for (CWorker& w : workers) {
        remove(w.part.c_str());
        if (status == 0 || stopped) remove(w.log.c_str());
    }
    return status;
}
