// player_process.cpp - child processes of the real player for the tests.
#include "support/player_process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

pid_t StartPlayer(const std::string& folder, const std::vector<std::string>& args, const std::string& outputFile) {
    pid_t pid = fork();
    // In the child, stdout goes to the output file and stderr is duplicated onto it, so both
    // streams land in one file.
    if (pid == 0) {
        FILE* out = freopen(outputFile.c_str(), "w", stdout);
        if (out) dup2(fileno(stdout), fileno(stderr));
        // Distinct exit codes: 126 when the folder cannot be entered, 127 when the player cannot
        // be executed; _exit skips the test binary's exit handlers.
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(TIDEWATER_BIN));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TIDEWATER_BIN, argv.data());
        _exit(127);
    }
    // The parent gets the child's pid, or -1 when fork failed.
    return pid;
}

// Polls every 10 ms and returns the exit code, the negated signal number (a segfault gives -11),
// or -1000 when the timeout killed the child.
int WaitPlayer(pid_t pid, double timeoutSeconds, double* seconds) {
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    int result = -1000;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Reaping after SIGKILL leaves no zombie behind.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

CPlayerRun RunPlayerIn(const std::string& folder, const std::vector<std::string>& args, double timeoutSeconds) {
    // The output file sits beside the folder and is removed once it has been read.
    std::string output = folder + ".output.txt";
    pid_t pid = StartPlayer(folder, args, output);
    CPlayerRun run;
    run.status = WaitPlayer(pid, timeoutSeconds, &run.seconds);
    run.output = ReadWholeText(output);
    remove(output.c_str());
    return run;
}

std::string ReadWholeText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ScratchFolder(const std::string& name) {
    const char* temp = getenv("TMPDIR");
    // The pid suffix keeps parallel test binaries apart; an existing folder of that name is
    // removed first so the folder starts empty.
    std::string path = std::string(temp && *temp ? temp : "/tmp") + "/tidewater_" + name + "_" + std::to_string(getpid());
    RemoveTree(path);
    std::string command = "mkdir -p '" + path + "'";
    // The path is returned whether or not mkdir succeeded.
    if (system(command.c_str()) != 0) return path;
    return path;
}

void RemoveTree(const std::string& path) {
    // Permissions first: a case may have made a file unreadable.
    std::string command = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) return;
}

std::string LastLines(const std::string& all, int lines) {
    // The leak report at exit says nothing about the finding.
    std::string text = all.substr(0, all.find("\nLeaked memory:"));
    size_t at = text.size();
    for (int i = 0; i <= lines && at > 0; ++i) {
        size_t nl = text.rfind('\n', at - 1);
        if (nl == std::string::npos) return text;
        at = nl;
        if (i == lines) return text.substr(at + 1);
    }
    return text;
}
