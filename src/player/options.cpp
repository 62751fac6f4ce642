// options.cpp - parsing the player's command line.
#include "player/options.h"

#include <vorn/base/sys.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A whole argument as a finite number.
bool ParseNumber(const char* text, double* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    double v = strtod(text, &end);
    if (*end != 0 || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// The value after an option; false (with the message) when it is missing or
// not a number.
bool TakeNumber(int argc, const char* const* argv, int* i, double* value, NVorn::String& error,
                const char* option = nullptr) {
    const char* name = option ? option : argv[*i];
    if (*i + 1 >= argc) {
        error.Format("%s needs a number", name);
        return false;
    }
    ++*i;
    if (!ParseNumber(argv[*i], value)) {
        error.Format("%s needs a number, not '%s'", name, argv[*i]);
        return false;
    }
    return true;
}

} // namespace

bool ParseOptions(int argc, const char* const* argv, CPlayerOptions& options, NVorn::String& error) {
    for (int i = 0; i < argc; ++i) {
        if (strstr(argv[i], "-windowed")) options.windowed = true;
    }
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (strstr(arg, "-windowed")) continue;
        if (!strcmp(arg, "-help") || !strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            options.help = true;
        } else if (!strcmp(arg, "-check")) {
            options.check = true;
        } else if (!strcmp(arg, "-bench")) {
            options.bench = true;
        } else if (!strcmp(arg, "-stay")) {
            options.stay = true;
        } else if (!strcmp(arg, "-overwrite")) {
            options.overwrite = true;
        } else if (!strcmp(arg, "-format")) {
            if (i + 1 >= argc || !ParseCaptureFormat(argv[i + 1], options.format)) {
                error.Format("-format needs tga or png");
                return false;
            }
            options.hasFormat = true;
            ++i;
        } else if (!strcmp(arg, "-new")) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                error.Assign("-new needs a folder");
                return false;
            }
            options.newShow = argv[++i];
        } else if (!strcmp(arg, "-capture") || !strcmp(arg, "-log")) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                error.Format("%s needs a %s", arg, !strcmp(arg, "-log") ? "file name" : "folder");
                return false;
            }
            if (!strcmp(arg, "-log")) options.logFile = argv[++i];
            else options.captureDir = argv[++i];
        } else if (!strcmp(arg, "-fps")) {
            if (!TakeNumber(argc, argv, &i, &options.fps, error)) return false;
            options.hasFps = true;
        } else if (!strcmp(arg, "-from")) {
            if (!TakeNumber(argc, argv, &i, &options.from, error)) return false;
            options.hasFrom = true;
        } else if (!strcmp(arg, "-to")) {
            if (!TakeNumber(argc, argv, &i, &options.to, error)) return false;
            options.hasTo = true;
        } else if (!strcmp(arg, "-seek")) {
            // A number is a time; anything else names an effect.
            if (i + 1 < argc && argv[i + 1][0] && !ParseNumber(argv[i + 1], &options.seek)) options.seekName = argv[++i];
            else if (!TakeNumber(argc, argv, &i, &options.seek, error)) return false;
            options.hasSeek = true;
        } else if (!strcmp(arg, "-loop")) {
            if (!TakeNumber(argc, argv, &i, &options.loopStart, error)) return false;
            if (!TakeNumber(argc, argv, &i, &options.loopEnd, error, "-loop")) return false;
            if (options.loopStart < 0 || options.loopEnd <= options.loopStart) {
                error.Assign("-loop A B needs 0 <= A < B (seconds)");
                return false;
            }
        } else if (!strcmp(arg, "-noreload")) {
            options.noReload = true;
        } else {
            error.Format("unknown option '%s'", arg);
            return false;
        }
    }
    if (options.help) return true;
    bool capture = options.captureDir != nullptr;
    if (!capture && !options.bench && (options.hasFps || options.hasFrom || options.hasTo)) {
        error.Assign("-fps, -from and -to belong to -capture and -bench");
        return false;
    }
    if (!capture && (options.hasFormat || options.overwrite)) {
        error.Assign("-format and -overwrite belong to -capture");
        return false;
    }
    if (options.newShow && (capture || options.check || options.bench || options.hasSeek)) {
        error.Assign("-new writes a show and plays nothing: give it alone");
        return false;
    }
    if ((capture ? 1 : 0) + (options.check ? 1 : 0) + (options.bench ? 1 : 0) > 1) {
        error.Assign(options.bench ? "-bench cannot be combined with -capture or -check"
                                   : "-capture and -check cannot be combined");
        return false;
    }
    if (options.loopEnd >= 0 && (capture || options.check || options.bench)) {
        error.Assign("-loop is for a normal run");
        return false;
    }
    if (options.stay && (capture || options.check || options.bench)) {
        error.Assign("-stay is for a normal run (capture stops at the soundtrack's end or -to)");
        return false;
    }
    if (options.hasSeek && (capture || options.check || options.bench)) {
        error.Assign("-seek is for a normal run (capture and bench start with -from)");
        return false;
    }
    if (options.fps <= 0 || options.fps > 1000) {
        error.Assign("-fps must lie above 0 and at most 1000");
        return false;
    }
    if (options.from < 0 || options.seek < 0) {
        error.Assign("show times cannot be negative");
        return false;
    }
    if (options.hasTo && options.to <= options.from) {
        error.Assign("-to must lie after -from");
        return false;
    }
    return true;
}

const char* GetUsageText() {
    return "Usage: tidewater [options]   (run it in the folder that holds the show's data/)\n"
           "  -windowed        play in a 640 x 480 window instead of full screen\n"
           "  -seek S          start the show at S seconds, or at the start of the effect named S\n"
           "  -loop A B        play the show from A to B seconds over and over, music included\n"
           "  -noreload        do not reload the show when its files change (live reload is on otherwise,\n"
           "                   off in -capture and -check)\n"
           "  -stay            keep running after the soundtrack ends (without it the player quits there)\n"
           "  -capture DIR     write every frame as DIR/frame_000000.tga (or .png) on a fixed clock, silently\n"
           "  -format F        capture: tga (default) or png\n"
           "  -overwrite       capture: write over the frame files already in DIR (nothing is deleted)\n"
           "  -bench           play on a fixed clock as fast as frames render (no sound, nothing written) and\n"
           "                   print a table of where the time goes: per section, a floor frame, top effects\n"
           "  -fps N           capture and bench: frames per show second (default 30)\n"
           "  -from S          capture and bench: first frame at show time S (default 0)\n"
           "  -to S            capture and bench: stop before show time S (default: the soundtrack's length, or 60)\n"
           "  -new DIR         write a minimal commented show into DIR (new or empty) to start from\n"
           "  -check           load the show without playing it and report its problems (exit 0 clean, 2 not)\n"
           "  -log FILE        copy the log into FILE\n"
           "  -help            this list\n"
           "Keys: Escape quits; mouse, W, A, S, D, Shift and Control fly the debug camera; J, K, L seek -5, +2, +10 s;\n"
           "  Space pauses and resumes; Home sets the loop's start and End its end at the current time, Delete\n"
           "  clears the loop; Page Up and Page Down jump to the previous and next effect; F1 shows the effect\n"
           "  overlay (active effects with their CPU and GPU times, the frame-time graph).\n";
}
