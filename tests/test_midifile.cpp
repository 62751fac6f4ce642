// test_midifile.cpp - the standard MIDI file reader: note times at the fixed
// tick length, event layouts (running status, one-data-byte events, meta
// and system exclusive lengths, long deltas), tracks merged by time, level
// scaling, and malformed data (one log line naming the file, notes read
// before the fault kept, nothing read outside the buffer), on real public
// files from tests/data/midi and small files built here.
#include "formats/midifile.h"

#include "support/capture_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const double kTick = 0.0008825;

Bytes ReadFile(const std::string& name) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/midi/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// A file of the given track bodies (each taken as written, end-of-track
// included or not), with a header of division 544.
Bytes Smf(const std::vector<Bytes>& tracks) {
    Bytes out = {'M', 'T', 'h', 'd'};
    Put32(out, 6);
    out.insert(out.end(), {0, 1, 0, static_cast<uint8_t>(tracks.size()), 0x02, 0x20});
    for (const Bytes& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        Put32(out, static_cast<uint32_t>(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

struct CParsed {
    CMidiParseResult result;
    std::vector<CMidiNote> notes;
    std::string log;
};

CParsed Parse(const Bytes& bytes, const char* name = "test.mid") {
    CCaptureSink sink;
    NVorn::CDynamicArray<CMidiNote> notes;
    CParsed p;
    p.result = ParseMidiFile(bytes.data(), static_cast<int>(bytes.size()), name, notes);
    for (const CMidiNote& n : notes) p.notes.push_back(n);
    p.log = sink.Text();
    return p;
}

std::vector<int> Keys(const CParsed& p) {
    std::vector<int> keys;
    for (const CMidiNote& n : p.notes) keys.push_back(n.note);
    return keys;
}

// Lines of the log that report malformed data (every note also logs a
// line, and a file at another tick rate one more).
int ProblemLines(const std::string& log) {
    int lines = 0;
    size_t at = 0;
    while ((at = log.find("[MIDI] '", at)) != std::string::npos) {
        size_t end = log.find('\n', at);
        if (log.substr(at, end - at).find(" at byte ") != std::string::npos) ++lines;
        ++at;
    }
    return lines;
}

const std::vector<int> kScale = {60, 62, 64, 65, 67, 69, 71, 72};

// Real files whose notes are the C major scale, one every 96 ticks from 0:
// each spells its events differently.
TEST(MidiFile, RealFilesOfTheScaleGiveItsEightNotesAtTheirTicks) {
    struct CCase {
        const char* file;
        bool clean;
    };
    const CCase cases[] = {
        {"test-c-major-scale.mid", true},            // every event with its status byte
        {"test-running-status-metaevent.mid", true}, // running status, kept across a meta event; velocity 0 ends notes
        {"test-vlq-4-byte.mid", true},               // deltas as 4-byte numbers (80 80 80 60)
        {"test-non-midi-track.mid", true},           // an unknown chunk before the track is skipped whole
        {"test-illegal-message-all.mid", false},     // F1..FE inside the track: stepped over, reported
        {"test-corrupt-file-missing-byte.mid", false}, // last byte missing: reported, notes kept
    };
    for (const CCase& c : cases) {
        CParsed p = Parse(ReadFile(c.file), c.file);
        EXPECT_EQ(Keys(p), kScale) << c.file;
        for (size_t i = 0; i < p.notes.size(); ++i)
            EXPECT_NEAR(p.notes[i].time, 96 * i * kTick, 1e-5) << c.file << " note " << i;
        EXPECT_EQ(p.result.clean, c.clean) << c.file << "\n" << p.log;
        EXPECT_EQ(ProblemLines(p.log) > 0, !c.clean) << c.file << "\n" << p.log;
    }
}

TEST(MidiFile, EveryNoteIsLoggedWithItsTimeAndNumber) {
    CParsed p = Parse(ReadFile("test-c-major-scale.mid"));
    EXPECT_NE(p.log.find("[MIDI] 0.000000 60\n"), std::string::npos) << p.log;
    EXPECT_NE(p.log.find("[MIDI] 0.084720 62\n"), std::string::npos) << p.log; // 96 ticks
    EXPECT_NE(p.log.find("[MIDI] 0.593040 72\n"), std::string::npos) << p.log; // 672 ticks
}

// Two tracks that each start at time 0 are merged by time; at equal times
// the earlier track's note comes first.
TEST(MidiFile, TracksRestartAtZeroAndAreMergedByTime) {
    CParsed p = Parse(ReadFile("test-2-tracks-type-1.mid"));
    EXPECT_TRUE(p.result.clean) << p.log;
    EXPECT_EQ(p.result.tracks, 2);
    std::vector<int> expected = {60, 61, 62, 63, 64, 65, 65, 66, 67, 68, 69, 70, 71, 72, 72, 73};
    EXPECT_EQ(Keys(p), expected);
    for (size_t i = 0; i < p.notes.size(); ++i) EXPECT_NEAR(p.notes[i].time, 96 * (i / 2 + 1) * kTick, 1e-5) << i;
}

// Bigger real files: running status throughout, program changes with one
// data byte, a system exclusive message, channel 10, several tracks.
TEST(MidiFile, RealFilesWithRunningStatusAndOneByteEventsParseWhole) {
    struct CCase {
        const char* file;
        size_t count;
        int firstKey, lastKey;
        int lastTick;
    };
    const CCase cases[] = {
        {"test-all-gm-sounds.mid", 512, 60, 72, 67344},
        {"test-all-gm-percussion.mid", 183, 27, 87, 26112},
        {"test-karaoke-kar.mid", 29, 64, 72, 1500},
        {"tuba-note-increasing-length.mid", 27, 71, 71, 51675},
    };
    for (const CCase& c : cases) {
        CParsed p = Parse(ReadFile(c.file), c.file);
        EXPECT_TRUE(p.result.clean) << c.file << "\n" << p.log.substr(0, 2000);
        ASSERT_EQ(p.notes.size(), c.count) << c.file;
        EXPECT_EQ(p.notes.front().note, c.firstKey) << c.file;
        EXPECT_EQ(p.notes.back().note, c.lastKey) << c.file;
        EXPECT_NEAR(p.notes.back().time, c.lastTick * kTick, 1e-3) << c.file;
        for (size_t i = 1; i < p.notes.size(); ++i) ASSERT_LE(p.notes[i - 1].time, p.notes[i].time) << c.file << " " << i;
    }
}

TEST(MidiFile, FilesWithoutNotes) {
    struct CCase {
        const char* file;
        bool clean;
    };
    const CCase cases[] = {
        {"test-empty.mid", true},            // a track of only its end
        {"header-type-00-single.mid", true}, // no track at all
        {"0x0C-ProgramChange.mid", true},    // one data byte, then the end of the track
        {"0x0D-ChannelPressure.mid", true},
        {"test-empty-file.mid", false},      // 0 bytes: no MIDI file
    };
    for (const CCase& c : cases) {
        CParsed p = Parse(ReadFile(c.file), c.file);
        EXPECT_TRUE(p.notes.empty()) << c.file;
        EXPECT_EQ(p.result.clean, c.clean) << c.file << "\n" << p.log;
    }
}

TEST(MidiFile, VelocityDoesNotMatterAboveZero) {
    CParsed p = Parse(ReadFile("test-note-on-velocity.mid"));
    EXPECT_EQ(Keys(p), std::vector<int>(9, 60)); // velocities 1 to 127
    // A single note number: no range, every level 0.
    for (const CMidiNote& n : p.notes) EXPECT_EQ(n.level, 0.0f);
    CParsed one = Parse(ReadFile("0x09-NoteOn.mid"));
    ASSERT_EQ(one.notes.size(), 1u);
    EXPECT_EQ(one.notes[0].note, 48);
    EXPECT_EQ(one.notes[0].time, 0.0f);
}

// Small tracks for the event rules (division 544; ticks of 0.8825 ms).
TEST(MidiFile, EventRules) {
    const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
    struct CCase {
        const char* what;
        Bytes events;
        std::vector<int> keys;
        std::vector<int> ticks;
    };
    const CCase cases[] = {
        {"two-byte delta 81 00 is 128 ticks", {0x81, 0x00, 0x90, 60, 100}, {60}, {128}},
        {"channel 10 counts like any other", {0x00, 0x99, 36, 100, 0x10, 0x9F, 38, 1}, {36, 38}, {0, 16}},
        {"a meta event's delta moves the time", {0x10, 0x90, 60, 90, 0x20, 0xFF, 0x01, 0x02, 'h', 'i', 0x30, 0x90, 62, 90},
         {60, 62}, {16, 96}},
        {"a system exclusive event's delta moves the time",
         {0x10, 0xF0, 0x03, 0x7E, 0x09, 0xF7, 0x20, 0x90, 64, 90}, {64}, {48}},
        {"velocity 0 ends a note", {0x00, 0x90, 60, 90, 0x10, 0x90, 60, 0, 0x10, 0x90, 62, 90}, {60, 62}, {0, 32}},
        {"running status after a note-off", {0x00, 0x80, 60, 64, 0x10, 61, 64, 0x10, 0x90, 62, 90, 0x10, 63, 90},
         {62, 63}, {32, 48}},
        {"program change and pressure carry one byte", {0x00, 0xC0, 5, 0x00, 0xD0, 40, 0x08, 0x90, 65, 90}, {65}, {8}},
        {"pitch bend and control carry two", {0x00, 0xE0, 0, 64, 0x00, 0xB0, 7, 100, 0x08, 0x90, 66, 90}, {66}, {8}},
        {"a meta length above 127 is a variable-length number",
         [] {
             Bytes b = {0x00, 0xFF, 0x01, 0x81, 0x00};
             b.insert(b.end(), 128, 'x');
             b.insert(b.end(), {0x05, 0x90, 67, 90});
             return b;
         }(),
         {67},
         {5}},
    };
    for (const CCase& c : cases) {
        Bytes track = c.events;
        track.insert(track.end(), end.begin(), end.end());
        CParsed p = Parse(Smf({track}));
        EXPECT_TRUE(p.result.clean) << c.what << "\n" << p.log;
        EXPECT_EQ(Keys(p), c.keys) << c.what;
        for (size_t i = 0; i < p.notes.size() && i < c.ticks.size(); ++i)
            EXPECT_NEAR(p.notes[i].time, c.ticks[i] * kTick, 1e-6) << c.what << " note " << i;
    }
}

TEST(MidiFile, TheTrackEndsAtItsEndEventNotAtTheChunkLength) {
    // Bytes after the end-of-track event inside the chunk are not events.
    Bytes track = {0x00, 0x90, 60, 90, 0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 61, 90};
    CParsed p = Parse(Smf({track}));
    EXPECT_EQ(Keys(p), std::vector<int>({60}));
    // A track without its end event stops at its chunk's end: the next
    // chunk's header is not read as events.
    Bytes open = {0x00, 0x90, 62, 90};
    Bytes second = {0x00, 0x90, 63, 90, 0x00, 0xFF, 0x2F, 0x00};
    p = Parse(Smf({open, second}));
    EXPECT_EQ(Keys(p), std::vector<int>({62, 63}));
    EXPECT_FALSE(p.result.clean);
    EXPECT_NE(p.log.find("track without an end-of-track event"), std::string::npos) << p.log;
}

TEST(MidiFile, LevelsSpanTheFilesNoteRange) {
    Bytes track = {0x00, 0x90, 40, 90, 0x00, 0x90, 50, 90, 0x00, 0x90, 60, 90, 0x00, 0xFF, 0x2F, 0x00};
    CParsed p = Parse(Smf({track}));
    ASSERT_EQ(p.notes.size(), 3u);
    EXPECT_FLOAT_EQ(p.notes[0].level, 0.0f);
    EXPECT_FLOAT_EQ(p.notes[1].level, 0.5f);
    EXPECT_FLOAT_EQ(p.notes[2].level, 1.0f);
}

// Malformed data: the notes before the fault stay, one line names the
// file and the fault, nothing past the buffer is read (the buffers here
// are exact copies, so AddressSanitizer builds catch any over-read).
TEST(MidiFile, MalformedDataKeepsEarlierNotesAndLogsOneLine) {
    struct CCase {
        const char* what;
        Bytes file;
        size_t notes;
        const char* fault;
    };
    std::vector<CCase> cases = {
        {"no header", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'R', 'M', 'I', 'D'}, 0, "no MThd chunk"},
        {"header cut", Bytes{'M', 'T', 'h', 'd', 0, 0}, 0, "no MThd chunk"},
        {"data byte first", Smf({{0x00, 60, 90, 0x00, 0xFF, 0x2F, 0x00}}), 0, "data byte without a running status"},
        {"delta of five bytes", Smf({{0x00, 0x90, 60, 90, 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 61, 90}}), 1,
         "longer than four bytes"},
        {"status where data belongs", Smf({{0x00, 0x90, 60, 90, 0x00, 0x90, 0x91, 90, 0x00, 0x90, 62, 90}}), 1,
         "status byte where a data byte belongs"},
        {"meta longer than its track", Smf({{0x00, 0x90, 60, 90, 0x00, 0xFF, 0x01, 0x7F, 'x'}}), 1,
         "runs past the end of its track"},
        {"event cut short", Smf({{0x00, 0x90, 60, 90, 0x00, 0x90, 61}}), 1, "event cut short"},
    };
    // A chunk whose length runs past the end of the file.
    Bytes longChunk = Smf({{0x00, 0x90, 60, 90, 0x00, 0x90, 61, 90}});
    longChunk[21] = 0x40; // the track's length (bytes 18-21): 64 bytes, 8 present
    cases.push_back({"chunk past the end", longChunk, 2, "chunk runs past the end of the file"});
    Bytes cutHeader = Smf({{0x00, 0x90, 60, 90, 0x00, 0xFF, 0x2F, 0x00}});
    cutHeader.insert(cutHeader.end(), {'M', 'T', 'r'});
    cases.push_back({"chunk header cut", cutHeader, 1, "chunk header cut short"});
    for (const CCase& c : cases) {
        Bytes exact(c.file);
        CParsed p = Parse(exact, "data/midi/broken.mid");
        EXPECT_FALSE(p.result.clean) << c.what;
        EXPECT_EQ(p.notes.size(), c.notes) << c.what;
        EXPECT_EQ(ProblemLines(p.log), 1) << c.what << "\n" << p.log;
        EXPECT_NE(p.log.find("[MIDI] 'data/midi/broken.mid': "), std::string::npos) << c.what << "\n" << p.log;
        EXPECT_NE(p.log.find(c.fault), std::string::npos) << c.what << "\n" << p.log;
    }
}

// Every prefix of a real file parses without reading past it and keeps a
// prefix of the whole file's notes.
TEST(MidiFile, EveryTruncationOfARealFileIsSafe) {
    Bytes whole = ReadFile("test-karaoke-kar.mid");
    CParsed full = Parse(whole);
    for (size_t size = 0; size <= whole.size(); ++size) {
        Bytes part(whole.begin(), whole.begin() + static_cast<long>(size));
        CParsed p = Parse(part);
        ASSERT_LE(p.notes.size(), full.notes.size()) << size;
        EXPECT_LE(ProblemLines(p.log), 1) << size;
    }
}

TEST(MidiFile, TickLengthOtherThanTheAssumedOneIsReported) {
    // The show's rate: 544 ticks per quarter at 480080 us per quarter.
    Bytes show = Smf({{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x50, 0x00, 0x90, 60, 90, 0x00, 0xFF, 0x2F, 0x00}});
    CParsed p = Parse(show);
    EXPECT_NEAR(p.result.fileTickSeconds, kTick, 1e-9);
    EXPECT_EQ(p.log.find("ticks last"), std::string::npos) << p.log;
    // 96 ticks per quarter at the default 120 beats per minute: 5.2083 ms.
    p = Parse(ReadFile("test-c-major-scale.mid"), "scale.mid");
    EXPECT_NEAR(p.result.fileTickSeconds, 0.5 / 96, 1e-9);
    EXPECT_NE(p.log.find("[MIDI] 'scale.mid': the file's ticks last 5.2083 ms; note times assume 0.8825 ms"),
              std::string::npos)
        << p.log;
    // Times stay at the assumed rate.
    EXPECT_NEAR(p.notes[1].time, 96 * kTick, 1e-6);
}

TEST(MidiFile, LoadReadsAFileAndReportsOneThatCannotBeRead) {
    NVorn::CDynamicArray<CMidiNote> notes;
    std::string path = std::string(TEST_DATA_DIR) + "/midi/test-c-major-scale.mid";
    EXPECT_TRUE(LoadMidiFile(path.c_str(), notes));
    EXPECT_EQ(notes.Count(), 8);
    CCaptureSink sink;
    EXPECT_FALSE(LoadMidiFile("no/such/file.mid", notes));
    EXPECT_EQ(notes.Count(), 0);
    EXPECT_TRUE(sink.Contains("[MIDI] Couldn't read 'no/such/file.mid'")) << sink.Text();
}

TEST(MidiFile, CountOfNotesBeforeATime) {
    NVorn::CDynamicArray<CMidiNote> notes;
    for (float t : {1.0f, 2.0f, 2.0f, 3.0f}) notes.Add(CMidiNote{t, 60, 0});
    struct CCase {
        float t;
        int count;
    };
    for (CCase c : {CCase{0.5f, 0}, CCase{1.0f, 0}, CCase{1.5f, 1}, CCase{2.0f, 1}, CCase{2.5f, 3}, CCase{9.0f, 4}})
        EXPECT_EQ(CountMidiNotesBefore(notes, c.t), c.count) << c.t;
    NVorn::CDynamicArray<CMidiNote> none;
    EXPECT_EQ(CountMidiNotesBefore(none, 1.0f), 0);
}

// The tool's report: counts, tick lengths and every note; status 2 when the
// data was not clean.
TEST(MidiFile, VorntoolListsTheNotes) {
    struct CCase {
        const char* file;
        int status;
        const char* lines[3];
    };
    const CCase cases[] = {
        {"test-c-major-scale.mid", 0,
         {"notes 8\n", "tick 5.2083 ms (times use 0.8825 ms)\nclean yes\n", "note 7 time 0.593040 number 72 level 1.0000\n"}},
        {"test-corrupt-file-missing-byte.mid", 2, {"notes 8\n", "clean no\n", "note 0 time 0.000000 number 60"}},
    };
    for (const CCase& c : cases) {
        std::string out = "/tmp/vorntool_midi_" + std::to_string(getpid()) + ".txt";
        std::string command = std::string("'" VORNTOOL_BIN "' midi '") + TEST_DATA_DIR + "/midi/" + c.file + "' > " + out +
                              " 2> /dev/null";
        int status = system(command.c_str());
        std::ifstream in(out);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        remove(out.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.file << " " << status;
        for (const char* line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << c.file << ": " << line << "\n" << text;
    }
}

} // namespace
