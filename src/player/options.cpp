// options.cpp - parsing the player's command line.
#include "player/options.h"

#include <vorn/base/sys.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

// A whole argument as a finite number.
bool ParseNumber(const char* text, double* value) {
    // Null and empty text are rejected first, because strtod on "" returns 0 with end at the
    // terminator and would pass the end check.
    if (!text || !*text) return false;
    char* end = nullptr;
    double v = strtod(text, &end);
    // Trailing characters ("12s") fail the end check. "inf" and "nan" parse but fail isfinite.
    if (*end != 0 || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// The value after an option; false (with the message) when it is missing or
// not a number.
bool TakeNumber(int argc, const char* const* argv, int* i, double* value, NVorn::String& error,
                const char* option = nullptr) {
    // The option's name for messages. -loop passes its own name for its second value, because
    // argv[*i] is then already the first number.
    const char* name = option ? option : argv[*i];
    if (*i + 1 >= argc) {
        error.Format("%s needs a number", name);
        return false;
    }
    // Advances past the option only when a value exists, so *i ends on the consumed value and the
    // caller's loop steps past it.
    ++*i;
    if (!ParseNumber(argv[*i], value)) {
        error.Format("%s needs a number, not '%s'", name, argv[*i]);
        return false;
    }
    return true;
}

// "WxH": even numbers from 64 to 7680 (H.264 halves the colour planes).
bool ParseFrameSize(const char* text, int* width, int* height) {
    int w = 0, h = 0, used = 0;
    // %n records how many characters the two numbers used, so "640x480p" fails on the leftover
    // "p".
    if (sscanf(text, "%dx%d%n", &w, &h, &used) != 2 || text[used] != 0) return false;
    // %d would skip leading blanks and accept a sign, so " 640x480" and "+640x480" are refused
    // here.
    if (!isdigit(static_cast<unsigned char>(text[0]))) return false;
    // Example: "1920x1080" passes, "641x480" fails the even test, and "32x32" is below 64.
    for (int v : {w, h})
        if (v < 64 || v > 7680 || v % 2 != 0) return false;
    *width = w;
    *height = h;
    return true;
}

bool VideoExtensionKnown(const char* path) {
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    // The dot must come after the last slash, so "out.d/video" has no extension.
    if (!dot || (slash && dot < slash)) return false;
    // Case is ignored, so "Show.MP4" passes.
    return !strcasecmp(dot, ".mp4") || !strcasecmp(dot, ".mkv");
}

} // namespace

bool ParseOptions(int argc, const char* const* argv, CPlayerOptions& options, NVorn::String& error) {
    // The first pass finds -windowed anywhere, even inside a longer argument, before any other
    // option is parsed.
    for (int i = 0; i < argc; ++i) {
        if (strstr(argv[i], "-windowed")) options.windowed = true;
    }
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // Such arguments are skipped instead of reported as unknown. Values taken by options are
        // consumed through ++i and never reach this check.
        if (strstr(arg, "-windowed")) continue;
        if (!strcmp(arg, "-help") || !strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            options.help = true;
        } else if (!strcmp(arg, "-check")) {
            options.check = true;
        } else if (!strcmp(arg, "-json")) {
            options.json = true;
        } else if (!strcmp(arg, "-v")) {
            options.verbose = true;
        } else if (!strcmp(arg, "-bench")) {
            options.bench = true;
        } else if (!strcmp(arg, "-stay")) {
            options.stay = true;
        } else if (!strcmp(arg, "-overwrite")) {
            options.overwrite = true;
        } else if (!strcmp(arg, "-format")) {
            // ParseCaptureFormat checks the value. A missing value and a refused one give the same
            // message.
            if (i + 1 >= argc || !ParseCaptureFormat(argv[i + 1], options.format)) {
                error.Format("-format needs tga or png");
                return false;
            }
            options.hasFormat = true;
            ++i;
        } else if (!strcmp(arg, "-new")) {
            // An empty string counts as a missing folder.
            if (i + 1 >= argc || !argv[i + 1][0]) {
                error.Assign("-new needs a folder");
                return false;
            }
            options.newShow = argv[++i];
        } else if (!strcmp(arg, "-capture") || !strcmp(arg, "-log")) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                // One check serves both options: the message asks -log for a file name and
                // -capture for a folder.
                error.Format("%s needs a %s", arg, !strcmp(arg, "-log") ? "file name" : "folder");
                return false;
            }
            if (!strcmp(arg, "-log")) options.logFile = argv[++i];
            else options.captureDir = argv[++i];
        } else if (!strcmp(arg, "-video")) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                error.Assign("-video needs a file name");
                return false;
            }
            options.videoFile = argv[++i];
        } else if (!strcmp(arg, "-size")) {
            if (i + 1 >= argc || !ParseFrameSize(argv[i + 1], &options.width, &options.height)) {
                error.Format("-size needs WxH with even numbers from 64 to 7680, not '%s'", i + 1 < argc ? argv[i + 1] : "");
                return false;
            }
            ++i;
            options.hasSize = true;
        } else if (!strcmp(arg, "-jobs")) {
            double jobs = 0;
            if (!TakeNumber(argc, argv, &i, &jobs, error)) return false;
            // Accepts whole numbers only: 2.5 fails the floor comparison, and 0 and 65 fail the
            // range.
            if (jobs < 1 || jobs > 64 || jobs != std::floor(jobs)) {
                error.Assign("-jobs needs a whole number from 1 to 64");
                return false;
            }
            options.jobs = static_cast<int>(jobs);
        } else if (!strcmp(arg, "-part")) {
            // Internal: how -jobs starts its workers.
            int used = 0;
            // sscanf writes straight into partFirst and partCount. "3:4x" fails on the leftover
            // after %n, and "-1:4" and "3:0" fail on the range.
            if (i + 1 >= argc || sscanf(argv[i + 1], "%d:%d%n", &options.partFirst, &options.partCount, &used) != 2 ||
                argv[i + 1][used] != 0 || options.partFirst < 0 || options.partCount < 1) {
                error.Assign("-part needs FIRST:COUNT");
                return false;
            }
            ++i;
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
            // Reached with either seekName set (the next argument exists, is non-empty and is not
            // a number) or seek set through TakeNumber, which also reports a missing or empty
            // value. "-seek 12.5" sets seek; "-seek intro" sets the name.
            options.hasSeek = true;
        } else if (!strcmp(arg, "-loop")) {
            if (!TakeNumber(argc, argv, &i, &options.loopStart, error)) return false;
            // Both values are consumed in turn. A missing second value is reported under the name
            // -loop.
            if (!TakeNumber(argc, argv, &i, &options.loopEnd, error, "-loop")) return false;
            // A may be 0. "-loop 5 5" and "-loop -1 3" fail.
            if (options.loopStart < 0 || options.loopEnd <= options.loopStart) {
                error.Assign("-loop A B needs 0 <= A < B (seconds)");
                return false;
            }
        } else if (!strcmp(arg, "-noreload")) {
            options.noReload = true;
        } else {
            // Anything else is refused, including a stray value such as a lone number.
            error.Format("unknown option '%s'", arg);
            return false;
        }
    }
    // -help skips every combination check below, so "-help -json" is accepted.
    if (options.help) return true;
    bool video = options.videoFile != nullptr;
    // -part workers skip the extension check.
    if (video && options.partFirst < 0 && !VideoExtensionKnown(options.videoFile)) {
        error.Format("unknown video file extension in '%s' (use .mp4 or .mkv)", options.videoFile);
        return false;
    }
    if (video && options.captureDir) {
        error.Assign("-capture and -video cannot be combined");
        return false;
    }
    // A worker needs -video and must leave jobs at 1.
    if (options.partFirst >= 0 && (!video || options.jobs != 1)) {
        error.Assign("-part belongs to -video without -jobs");
        return false;
    }
    if (!video && options.jobs != 1) {
        error.Assign("-jobs belongs to -video");
        return false;
    }
    // From here on, video counts as capture: both run on the fixed clock.
    bool capture = options.captureDir != nullptr || video;
    // Only explicitly given -fps, -from or -to values trip this. The defaults never do.
    if (!capture && !options.bench && (options.hasFps || options.hasFrom || options.hasTo)) {
        error.Assign("-fps, -from and -to belong to -capture, -video and -bench");
        return false;
    }
    if (!capture && options.hasSize) {
        error.Assign("-size belongs to -capture and -video");
        return false;
    }
    if (!options.captureDir && (options.hasFormat || options.overwrite)) {
        error.Assign("-format and -overwrite belong to -capture");
        return false;
    }
    // -new fails with capture, video, -check, -bench or -seek. Flags such as -windowed or -log
    // still pass.
    if (options.newShow && (capture || options.check || options.bench || options.hasSeek)) {
        error.Assign("-new writes a show and plays nothing: give it alone");
        return false;
    }
    if (options.json && !options.check) {
        error.Assign("-json belongs to -check");
        return false;
    }
    // Allows at most one of capture/video, check and bench. The message names -bench whenever
    // bench is one of the clashing pair.
    if ((capture ? 1 : 0) + (options.check ? 1 : 0) + (options.bench ? 1 : 0) > 1) {
        error.Assign(options.bench ? "-bench cannot be combined with -capture, -video or -check"
                                   : "-capture and -video cannot be combined with -check");
        return false;
    }
    // loopEnd stays -1 unless -loop was parsed, and parsing guarantees it lies above a loopStart
    // of at least 0. So >= 0 means a loop was asked for.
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
    // This also checks the default of 30, which passes. -fps 0 and -fps 1001 fail.
    if (options.fps <= 0 || options.fps > 1000) {
        error.Assign("-fps must lie above 0 and at most 1000");
        return false;
    }
    // seek stays 0 when -seek named an effect, so only a negative time such as "-seek -5" fails
    // here.
    if (options.from < 0 || options.seek < 0) {
        error.Assign("show times cannot be negative");
        return false;
    }
    // The end must lie strictly after the start, so "-from 10 -to 10" fails. Without -to, to stays
    // -1 and is not checked.
    if (options.hasTo && options.to <= options.from) {
        error.Assign("-to must lie after -from");
        return false;
    }
    return true;
}

const char* GetUsageText() {
    // The defaults this text states (30 fps, 640x480, from 0) are the initial values in
    // CPlayerOptions. Change both together.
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
           "  -fps N           capture, video and bench: frames per show second (default 30)\n"
           "  -from S          capture, video and bench: first frame at show time S (default 0)\n"
           "  -to S            capture, video and bench: stop before show time S (default: the soundtrack's end, or 60)\n"
           "  -video FILE      write the show as one video file with its music (.mp4: H.264 + AAC, .mkv)\n"
           "  -size WxH        capture and video: frame size (default 640x480; the picture keeps 4:3)\n"
           "  -jobs N          video: render N parts in N processes and join them\n"
           "  -new DIR         write a minimal commented show into DIR (new or empty) to start from\n"
           "  -check           load the show without playing it and report its problems (exit 0 clean, 2 not)\n"
           "  -json            check: print the findings as a JSON array on standard output\n"
           "  -v               show the whole log on the console (normally warnings, errors and progress)\n"
           "  -log FILE        write the whole log into FILE\n"
           "  -help            this list\n"
           "Keys: Escape quits; mouse, W, A, S, D, Shift and Control fly the debug camera; J, K, L seek -5, +2, +10 s;\n"
           "  Space pauses and resumes; Home sets the loop's start and End its end at the current time, Delete\n"
           "  clears the loop; Page Up and Page Down jump to the previous and next effect; F1 shows the effect\n"
           "  overlay (active effects with their CPU and GPU times, the frame-time graph).\n";
}
