// main.cpp - the player's entry: log sinks, the command line, start lines,
// the run, and an orderly stop on a raised error (the display mode is given
// back, "FATAL: <text>" is logged, exit status 1).
#include "gfx/ogldevice.h"
#include "player/newshow.h"
#include "player/options.h"
#include "player/player.h"
#include "player/version.h"

#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/sys.h>
#include <vorn/func/string.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Standard error: users must see the log. Never destroyed, so the leak
// report at exit still reaches it.
class CStderrSink : public NVorn::CLogSink {
public:
    void Write(const char* text) override { fputs(text, stderr); }
};

class CFileSink : public NVorn::CLogSink {
public:
    explicit CFileSink(FILE* f) : m_file(f) {}
    void Write(const char* text) override {
        fputs(text, m_file);
        fflush(m_file);
    }

private:
    FILE* m_file;
};

NVorn::String JoinCommandLine(int argc, char** argv) {
    NVorn::String line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line.Append(" ");
        line.Append(argv[i]);
    }
    return line;
}

int Run(int argc, char** argv, const CPlayerOptions& options) {
    NVorn::String commandLine = JoinCommandLine(argc, argv);
    NVorn::LogF("Computer: %s\n", NVorn::GetComputerName());
    NVorn::LogF("CmdLine: %s\n", commandLine.CStr());
    return RunPlayer(options);
}

} // namespace

int main(int argc, char** argv) {
    // Sinks live in static storage that is never destroyed: the leak report
    // runs after every destructor and still writes through them.
    alignas(CStderrSink) static unsigned char stderrStorage[sizeof(CStderrSink)];
    NVorn::AddLogSink(new (stderrStorage) CStderrSink());
    CPlayerOptions options;
    NVorn::String error;
    if (!ParseOptions(argc - 1, argv + 1, options, error)) {
        fprintf(stderr, "tidewater: %s\nRun 'tidewater -help' for the options.\n", error.CStr());
        return 2;
    }
    if (options.help) {
        printf("%s %s\n%s", kProgramTitle, kProgramVersion, GetUsageText());
        return 0;
    }
    if (options.logFile) {
        FILE* f = fopen(options.logFile, "w");
        alignas(CFileSink) static unsigned char fileStorage[sizeof(CFileSink)];
        if (f) NVorn::AddLogSink(new (fileStorage) CFileSink(f));
        else NVorn::LogF("Cannot open log file '%s'\n", options.logFile);
    }
    if (options.newShow) return WriteNewShow(options.newShow) ? 0 : 1;
    try {
        return Run(argc, argv, options);
    } catch (const NVorn::CError& e) {
        NVorn::LogF("FATAL: %s\n", e.Text());
        g_device->Close();
        return 1;
    }
}
