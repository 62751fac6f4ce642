// main.cpp - the player's entry: log sinks, start lines, and an orderly stop
// on a raised error.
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

int Run(int argc, char** argv) {
    NVorn::String commandLine = JoinCommandLine(argc, argv);
    NVorn::LogF("Computer: %s\n", NVorn::GetComputerName());
    NVorn::LogF("CmdLine: %s\n", commandLine.CStr());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Sinks live in static storage that is never destroyed: the leak report
    // runs after every destructor and still writes through them.
    alignas(CStderrSink) static unsigned char stderrStorage[sizeof(CStderrSink)];
    NVorn::AddLogSink(new (stderrStorage) CStderrSink());
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "-log") == 0) {
            FILE* f = fopen(argv[i + 1], "w");
            alignas(CFileSink) static unsigned char fileStorage[sizeof(CFileSink)];
            if (f) NVorn::AddLogSink(new (fileStorage) CFileSink(f));
            else NVorn::LogF("Cannot open log file '%s'\n", argv[i + 1]);
        }
    }
    try {
        return Run(argc, argv);
    } catch (const NVorn::CError& e) {
        NVorn::LogF("FATAL: %s\n", e.Text());
        return 1;
    }
}
