// player_process.h - the real player binary as a child process: started in a
// show folder with its output in a file, waited for under a time limit (and
// killed past it), or signalled while it runs. Scratch show folders are made
// from files and removed after.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct CPlayerRun {
    int status = -1000; // exit status; -signal when a signal ended it; -1000 when it had to be killed
    std::string output; // standard output and error together
    double seconds = 0; // wall time until it ended
};

// Starts the player in folder with args; standard output and error go to outputFile.
pid_t StartPlayer(const std::string& folder, const std::vector<std::string>& args, const std::string& outputFile);
// Waits for the child; kills it with SIGKILL after timeoutSeconds (status -1000).
int WaitPlayer(pid_t pid, double timeoutSeconds, double* seconds = nullptr);
// Runs the player to its end (or the time limit).
CPlayerRun RunPlayerIn(const std::string& folder, const std::vector<std::string>& args, double timeoutSeconds);

std::string ReadWholeText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// A fresh empty folder under the test temp folder (its parents made).
std::string ScratchFolder(const std::string& name);
void RemoveTree(const std::string& path);
// The last lines of a log, for failure messages.
std::string LastLines(const std::string& text, int lines = 15);
