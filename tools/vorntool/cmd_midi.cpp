// vorntool midi FILE.mid - the notes a MIDI file gives the show's MIDI
// effects: one line per note (time at the fixed 0.8825 ms tick, number,
// level), the file's own tick length, and whether the data was clean (exit
// status 2 when it was not; the fault's line goes to the log).
#include "command.h"

#include "formats/midifile.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/filestream.h>

#include <cstdio>

static int RunMidi(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: vorntool midi FILE.mid\n");
        return 1;
    }
    int size = 0;
    uint8_t* data = NVorn::ReadWholeFile(argv[0], &size);
    if (!data) {
        printf("error: cannot read %s%s\n", argv[0], ProblemSuffix());
        return 1;
    }
    NVorn::CDynamicArray<CMidiNote> notes;
    CMidiParseResult result = ParseMidiFile(data, size, argv[0], notes);
    VORN_FREE(data);
    printf("tracks %d\n", result.tracks);
    printf("notes %d\n", notes.Count());
    printf("tick %.4f ms (times use %.4f ms)\n", result.fileTickSeconds * 1000.0, kMidiSecondsPerTick * 1000.0);
    printf("clean %s\n", result.clean ? "yes" : "no");
    for (int i = 0; i < notes.Count(); ++i)
        printf("note %d time %.6f number %d level %.4f\n", i, notes[i].time, notes[i].note, notes[i].level);
    return result.clean ? 0 : 2;
}

static CToolCommand g_midi("midi", "midi FILE.mid", "the notes of a MIDI file at the show's tick length", RunMidi);
