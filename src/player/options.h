// options.h - the player's command line.
//
// "-windowed" anywhere in the command line (even inside another word) asks for
// a window; everything else is a whole argument. Capture mode plays on a fixed
// clock and writes every frame; check mode loads the show and reports.
#pragma once

#include "player/framewriter.h"

#include <vorn/func/string.h>

struct CPlayerOptions {
    bool windowed = false;
    bool help = false;
    bool check = false;
    bool json = false;    // -check: findings as a JSON array on standard output
    bool verbose = false; // the whole log on the console
    bool bench = false;               // play -from..-to on the fixed clock, print where the time goes
    const char* captureDir = nullptr; // capture mode when set
    const char* videoFile = nullptr;  // video export when set (.mp4, .mkv)
    int width = 640;                  // capture and export frame size
    int height = 480;
    int jobs = 1;                     // export: processes rendering parts
    int partFirst = -1;               // a -jobs worker: frames partFirst.. of the range
    int partCount = 0;                // ..and how many (written as a NUT part)
    bool hasSize = false;
    ECaptureFormat format = ECaptureFormat::Tga; // capture file format
    bool overwrite = false;           // capture may write over frame files already in the folder
    double fps = 30;                  // capture and bench: frames per show second
    double from = 0;                  // capture and bench start, show seconds
    double to = -1;                   // capture and bench end (exclusive); < 0: the soundtrack's length
    double seek = 0;                  // normal run: start at this show time
    const char* seekName = nullptr;   // normal run: start at the effect of this name
    double loopStart = 0;             // -loop A B: play A..B over and over
    double loopEnd = -1;              // < 0: no loop
    bool noReload = false;            // no live reload of the show's files
    const char* logFile = nullptr;
    const char* newShow = nullptr;    // -new DIR: write a starter show there and stop
    bool stay = false;                // normal run: keep playing after the soundtrack ends
    bool hasFps = false;
    bool hasFrom = false;
    bool hasTo = false;
    bool hasSeek = false;
    bool hasFormat = false;
};

// Parses the arguments after the program name. False on a usage error, with
// a one-line explanation in error.
bool ParseOptions(int argc, const char* const* argv, CPlayerOptions& options, NVorn::String& error);

// The -help text, one option a line.
const char* GetUsageText();
