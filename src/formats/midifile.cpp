// midifile.cpp - standard MIDI file reader: chunks, tracks, events, the
// note-ons with their times, merging of tracks and level scaling.
//
// File facts relied on: chunks are a 4-byte id and a 32-bit big-endian
// length; MThd carries format, track count and division; MTrk holds events,
// each a variable-length delta (at most four 7-bit groups) and an event.
// Channel events may omit their status byte (running status); program
// change (0xCn) and channel pressure (0xDn) carry one data byte, the other
// channel events two. Meta (0xFF type length data) and system exclusive
// (0xF0/0xF7 length data) carry variable-length lengths.
// Depends on: dynamic array, growth helper, file streams, log.
#include "formats/midifile.h"
#include <vorn/base/problem.h>

#include <vorn/func/growarray.h>

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/sys.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/filestream.h>

#include <cmath>

using NVorn::CDynamicArray;

namespace {

const uint32_t kIdHeader = 0x4D546864; // "MThd"
const uint32_t kIdTrack = 0x4D54726B;  // "MTrk"
const int kDefaultTempo = 500000;      // microseconds per quarter note when a file gives none

// Merges the sorted runs [0, middle) and [middle, count) by time, keeping
// the earlier run's notes first among equal times.
void MergeRuns(CDynamicArray<CMidiNote>& notes, int middle) {
    int count = notes.Count();
    if (middle <= 0 || middle >= count || !(notes[middle].time < notes[middle - 1].time)) return;
    CMidiNote* merged = VORN_ALLOC_ARRAY(CMidiNote, count);
    int a = 0, b = middle, out = 0;
    while (a < middle && b < count) merged[out++] = notes[b].time < notes[a].time ? notes[b++] : notes[a++];
    while (a < middle) merged[out++] = notes[a++];
    while (b < count) merged[out++] = notes[b++];
    for (int i = 0; i < count; ++i) notes[i] = merged[i];
    VORN_FREE(merged);
}

class CMidiParser {
public:
    CMidiParser(const uint8_t* data, int size, const char* name, CDynamicArray<CMidiNote>& notes)
        : m_data(data), m_size(size < 0 ? 0 : size), m_name(name ? name : ""), m_notes(notes) {}

    CMidiParseResult Run() {
        if (m_size < 8 || ReadU32(0) != kIdHeader) {
            Fault("not a standard MIDI file (no MThd chunk)", 0);
        } else {
            int pos = 0;
            while (pos < m_size) {
                if (m_size - pos < 8) {
                    Fault("chunk header cut short", pos);
                    break;
                }
                uint32_t id = ReadU32(pos);
                uint32_t length = ReadU32(pos + 4);
                int body = pos + 8;
                int end = m_size;
                if (length <= static_cast<uint32_t>(m_size - body)) end = body + static_cast<int>(length);
                else Fault("chunk runs past the end of the file", pos);
                if (id == kIdHeader) ReadHeader(body, end);
                else if (id == kIdTrack) ReadTrack(body, end);
                // Any other chunk is skipped whole, as the format asks.
                pos = end;
            }
        }
        ReportFindings();
        return m_result;
    }

private:
    uint32_t ReadU32(int pos) const {
        return uint32_t(m_data[pos]) << 24 | uint32_t(m_data[pos + 1]) << 16 | uint32_t(m_data[pos + 2]) << 8 | m_data[pos + 3];
    }

    // Keeps the first fault for the one log line; later ones only count.
    void Fault(const char* what, int at) {
        if (m_result.clean) {
            m_fault = what;
            m_faultAt = at;
        }
        m_result.clean = false;
    }

    void ReadHeader(int body, int end) {
        if (end - body >= 6) m_division = m_data[body + 4] << 8 | m_data[body + 5];
    }

    // Variable-length quantity at pos; false (a fault noted) when it is cut
    // short or longer than four bytes.
    bool ReadVarLen(int& pos, int end, uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos >= end) {
                Fault("event cut short", pos);
                return false;
            }
            uint8_t b = m_data[pos++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        Fault("variable-length number longer than four bytes", pos - 4);
        return false;
    }

    // Skips length bytes at pos; false (a fault noted) when they run past end.
    bool Skip(int& pos, int end, uint32_t length, int eventStart) {
        if (length > static_cast<uint32_t>(end - pos)) {
            Fault("event data runs past the end of its track", eventStart);
            return false;
        }
        pos += static_cast<int>(length);
        return true;
    }

    // One track: time restarts at 0; the track ends at its end-of-track
    // event, at a fault, or at its chunk's end.
    void ReadTrack(int pos, int end) {
        ++m_result.tracks;
        int trackStart = m_notes.Count();
        uint64_t ticks = 0;
        uint8_t running = 0;
        bool ended = false;
        while (pos < end && !ended) {
            int eventStart = pos;
            uint32_t delta;
            if (!ReadVarLen(pos, end, delta)) break;
            // Deltas of meta and system exclusive events count like any other.
            ticks += delta;
            if (pos >= end) {
                Fault("event cut short", eventStart);
                break;
            }
            uint8_t status = m_data[pos];
            if (status & 0x80) {
                ++pos;
            } else if (running) {
                status = running; // running status: the byte is the first data byte
            } else {
                Fault("data byte without a running status", pos);
                break;
            }
            if (status == 0xFF) {
                if (pos >= end) {
                    Fault("event cut short", eventStart);
                    break;
                }
                uint8_t type = m_data[pos++];
                uint32_t length;
                if (!ReadVarLen(pos, end, length)) break;
                if (type == 0x51 && length == 3 && end - pos >= 3) NoteTempo(m_data[pos] << 16 | m_data[pos + 1] << 8 | m_data[pos + 2]);
                if (!Skip(pos, end, length, eventStart)) break;
                ended = type == 0x2F;
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t length;
                if (!ReadVarLen(pos, end, length) || !Skip(pos, end, length, eventStart)) break;
            } else if (status > 0xF0) {
                // System common and real-time messages belong on the wire, not
                // in files; step over their data bytes and go on.
                Fault("system message not allowed in a file", eventStart);
                int dataBytes = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
                if (!Skip(pos, end, static_cast<uint32_t>(dataBytes), eventStart)) break;
            } else {
                running = status;
                int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                if (end - pos < dataBytes) {
                    Fault("event cut short", eventStart);
                    break;
                }
                uint8_t key = m_data[pos];
                uint8_t velocity = dataBytes == 2 ? m_data[pos + 1] : 0;
                if ((key | velocity) & 0x80) {
                    Fault("status byte where a data byte belongs", pos);
                    break;
                }
                pos += dataBytes;
                if ((status & 0xF0) == 0x90 && velocity > 0) AddNote(ticks, key);
            }
        }
        if (!ended) Fault("track without an end-of-track event", end);
        MergeRuns(m_notes, trackStart);
    }

    void AddNote(uint64_t ticks, int key) {
        CMidiNote n;
        n.time = static_cast<float>(static_cast<double>(ticks) * kMidiSecondsPerTick);
        n.note = key;
        n.level = 0;
        NVorn::LogF("[MIDI] %f %d\n", n.time, n.note);
        AddGrown(m_notes, n);
    }

    void NoteTempo(int microseconds) {
        if (m_tempo < 0) m_tempo = microseconds;
        else if (microseconds != m_tempo) m_tempoChanges = true;
    }

    // The file's own tick length from its division and first tempo.
    double FileTickSeconds() const {
        if (m_division <= 0) return 0;
        if (m_division & 0x8000) {
            // SMPTE division: frames per second (negative byte) times ticks per frame.
            int fps = -static_cast<int8_t>(m_division >> 8);
            int perFrame = m_division & 0xFF;
            if (fps <= 0 || perFrame <= 0) return 0;
            return 1.0 / ((fps == 29 ? 29.97 : fps) * perFrame);
        }
        return (m_tempo < 0 ? kDefaultTempo : m_tempo) * 1e-6 / m_division;
    }

    void ReportFindings() {
        int read = m_notes.Count();
        if (!m_result.clean) {
            NVorn::LogFAt(read ? NVorn::ELogLevel::Warning : NVorn::ELogLevel::Error,
                          "[MIDI] '%s': %s at byte %d; %d notes read\n", m_name, m_fault, m_faultAt, read);
            // Nothing read is an error; a damaged tail after notes, a warning.
            NVorn::RecordProblem(read ? NVorn::ESeverity::Warning : NVorn::ESeverity::Error, m_name, 0, 0,
                                 NVorn::String::Formatted("%s at byte %d; %d notes read", m_fault, m_faultAt, read));
        }
        m_result.fileTickSeconds = FileTickSeconds();
        double tick = m_result.fileTickSeconds;
        bool differs = tick > 0 && std::fabs(tick - kMidiSecondsPerTick) > kMidiSecondsPerTick * 1e-4;
        if (read > 0 && (differs || m_tempoChanges))
            NVorn::LogF("[MIDI] '%s': the file's ticks last %.4f ms%s; note times assume %.4f ms\n", m_name,
                        tick * 1000.0, m_tempoChanges ? " before its tempo changes" : "", kMidiSecondsPerTick * 1000.0);
    }

    const uint8_t* m_data;
    int m_size;
    const char* m_name;
    CDynamicArray<CMidiNote>& m_notes;
    CMidiParseResult m_result;
    const char* m_fault = "";
    int m_faultAt = 0;
    int m_division = 0;
    int m_tempo = -1;
    bool m_tempoChanges = false;
};

} // namespace

CMidiParseResult ParseMidiFile(const uint8_t* data, int size, const char* name, CDynamicArray<CMidiNote>& notes) {
    notes.Clear();
    CMidiParseResult result = CMidiParser(data, data ? size : 0, name, notes).Run();
    NormaliseMidiLevels(notes);
    return result;
}

bool LoadMidiFile(const char* path, CDynamicArray<CMidiNote>& notes) {
    int size = 0;
    uint8_t* data = NVorn::ReadWholeFile(path, &size);
    if (!data) {
        notes.Clear();
        NVorn::LogFAt(NVorn::ELogLevel::Error, "[MIDI] Couldn't read '%s'\n", path);
        NVorn::RecordProblem(NVorn::ESeverity::Error, path, 0, 0, "cannot read the MIDI file");
        return false;
    }
    CMidiParseResult result = ParseMidiFile(data, size, path, notes);
    VORN_FREE(data);
    // A foreign or empty file gives no notes and says so: the load failed.
    return result.clean || notes.Count() > 0;
}

void NormaliseMidiLevels(CDynamicArray<CMidiNote>& notes) {
    int lo = 255, hi = 0;
    for (const CMidiNote& n : notes) {
        if (n.note < lo) lo = n.note;
        if (n.note > hi) hi = n.note;
    }
    for (CMidiNote& n : notes) n.level = hi > lo ? static_cast<float>(n.note - lo) / static_cast<float>(hi - lo) : 0.0f;
}

int CountMidiNotesBefore(const CDynamicArray<CMidiNote>& notes, float t) {
    int lo = 0, hi = notes.Count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (notes[mid].time < t) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}
