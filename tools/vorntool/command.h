// command.h - how a vorntool subcommand makes itself known.
//
// Each cmd_<name>.cpp defines one static CToolCommand; its constructor links
// it into the list that main searches. Output is plain text, stable, one item
// per line: authors and scripts read it.
#pragma once

struct CToolCommand {
    // run gets the arguments after the subcommand's name; it returns the exit
    // status (0 success, 1 failure, 2 findings where the command reports any).
    typedef int (*Runner)(int argc, char** argv);
    CToolCommand(const char* name, const char* usage, const char* summary, Runner run);

    const char* name;
    const char* usage;   // e.g. "image IN OUT.tga"
    const char* summary; // one line
    Runner run;
    CToolCommand* next;
};

// The message of the first error a reader reported on the problem channel
// during this run ("" when none): a failing command appends it to its one
// "error: ..." line, so the line says why.
const char* FirstProblem();

// ": <why>" for a failing command's error line, or "" when nothing was reported.
const char* ProblemSuffix();
