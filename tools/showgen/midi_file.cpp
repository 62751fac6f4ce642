// midi_file.cpp - standard MIDI file writer and reader.
#include "midi_file.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace NShowGen {

namespace {

// Big-endian 32-bit write, used for the header and track chunk lengths.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// Collects 7-bit groups low first and emits them reversed, with the high bit set on all but the
// last: 200 gives 0x81 0x48. Five slots are enough for any 32-bit value.
void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = uint8_t(v & 0x7F);
    while (v >>= 7) bytes[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) out.push_back(bytes[--n]);
}

// One channel message at an absolute tick; the track itself stores only the deltas between ticks.
struct CEvent {
    int tick;
    int order; // note-offs (0) before note-ons (1) at the same tick
    uint8_t status, data1, data2;
};

} // namespace

// Each note becomes a note-on at its tick and a note-off with release velocity 64 at tick +
// length, all in the single track of a format 0 file.
std::vector<uint8_t> EncodeMidi(const std::vector<CSongNote>& notes, int endTick, const std::string& trackName) {
    std::vector<CEvent> events;
    for (const CSongNote& n : notes) {
        events.push_back({n.tick, 1, uint8_t(0x90 | n.channel), uint8_t(n.key), uint8_t(n.velocity)});
        events.push_back({n.tick + n.length, 0, uint8_t(0x80 | n.channel), uint8_t(n.key), 64});
    }
    // The sort is stable, so events equal in tick and order keep the input note order. Note-offs
    // come first, so a key that ends and restarts on the same tick is released before it sounds
    // again.
    std::stable_sort(events.begin(), events.end(), [](const CEvent& a, const CEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    std::vector<uint8_t> track;
    // Meta events at tick 0 only: track name, tempo, 4/4 time signature.
    std::string name = trackName.substr(0, 100);
    // The name is cut to 100 bytes so that its length fits in a single variable-length byte.
    track.insert(track.end(), {0x00, 0xFF, 0x03, uint8_t(name.size())});
    track.insert(track.end(), name.begin(), name.end());
    // The tempo meta event carries kTempo as three big-endian bytes.
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03, uint8_t(kTempo >> 16), uint8_t(kTempo >> 8), uint8_t(kTempo)});
    // Time signature 4 over 2 to the power 2, with 24 clocks per click and 8 thirty-seconds per
    // quarter.
    track.insert(track.end(), {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    int tick = 0;
    for (const CEvent& e : events) {
        // Deltas stay non-negative because the events are sorted by tick.
        PutVarLen(track, uint32_t(e.tick - tick));
        tick = e.tick;
        track.insert(track.end(), {e.status, e.data1, e.data2});
    }
    // The track ends at endTick, or right after the last event if endTick is earlier.
    PutVarLen(track, uint32_t(std::max(0, endTick - tick)));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    Put32(out, 6);
    // Format 0, one track, then the division as two big-endian bytes.
    out.insert(out.end(), {0x00, 0x00, 0x00, 0x01, uint8_t(kDivision >> 8), uint8_t(kDivision & 0xFF)});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    Put32(out, uint32_t(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

namespace {

// Reads big-endian data bounded to one range: every read checks m_end, so a track cannot read into
// the next chunk.
class CReader {
public:
    CReader(const std::vector<uint8_t>& bytes, size_t begin, size_t end) : m_bytes(bytes), m_pos(begin), m_end(end) {}
    bool AtEnd() const { return m_pos >= m_end; }
    size_t Position() const { return m_pos; }
    uint8_t Byte() {
        if (m_pos >= m_end) throw std::runtime_error("MIDI: unexpected end of data");
        return m_bytes[m_pos++];
    }
    uint32_t Big(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = v << 8 | Byte();
        return v;
    }
    // Takes at most four bytes (28 bits); a fourth byte that still has its continuation bit set
    // throws.
    uint32_t VarLen() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = Byte();
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        throw std::runtime_error("MIDI: variable-length number longer than 4 bytes");
    }
    void Skip(uint32_t count) {
        // Compares against the bytes left rather than computing m_pos + count, so a huge count
        // cannot wrap around.
        if (count > m_end - m_pos) throw std::runtime_error("MIDI: data runs past the end of its chunk");
        m_pos += count;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos, m_end;
};

struct CTempoChange {
    long tick;
    int tempo;
};

struct CRawNote {
    int channel, key, velocity;
    long startTick, endTick;
};

// Seconds at a tick through the tempo map (sorted by tick, starting at 0).
double TicksToSeconds(long tick, const std::vector<CTempoChange>& map, int division) {
    double seconds = 0;
    for (size_t i = 0; i < map.size(); ++i) {
        long from = map[i].tick;
        long to = i + 1 < map.size() ? std::min(tick, map[i + 1].tick) : tick;
        // This segment starts at or after the wanted tick, so it and all later ones add nothing.
        if (to <= from) break;
        seconds += double(to - from) * map[i].tempo / division * 1e-6;
    }
    return seconds;
}

} // namespace

CMidiContent ParseMidi(const std::vector<uint8_t>& bytes) {
    CMidiContent content;
    CReader file(bytes, 0, bytes.size());
    // Fourteen bytes is the smallest file that holds the whole header chunk.
    if (bytes.size() < 14 || file.Big(4) != 0x4D546864) throw std::runtime_error("MIDI: no MThd header");
    uint32_t headerLength = file.Big(4);
    if (headerLength < 6) throw std::runtime_error("MIDI: short header");
    content.format = int(file.Big(2));
    int declaredTracks = int(file.Big(2));
    content.division = int(file.Big(2));
    // Header bytes beyond the six fields that are read are skipped.
    file.Skip(headerLength - 6);
    if (content.format > 1) throw std::runtime_error("MIDI: only formats 0 and 1 are read");
    if (content.division <= 0 || (content.division & 0x8000))
        throw std::runtime_error("MIDI: only metrical (ticks per quarter) division is read");

    std::vector<CTempoChange> tempos;
    std::vector<CRawNote> raw;
    long lastTick = 0;
    // Stops after the declared number of track chunks even if more bytes follow.
    while (!file.AtEnd() && content.trackCount < declaredTracks) {
        uint32_t id = file.Big(4);
        uint32_t length = file.Big(4);
        size_t begin = file.Position();
        // The whole chunk is skipped first, so a length past the end of the file throws before the
        // chunk is parsed.
        file.Skip(length);
        if (id != 0x4D54726B) continue; // unknown chunks are skipped whole
        ++content.trackCount;
        CReader track(bytes, begin, begin + length);
        long tick = 0;
        uint8_t running = 0;
        std::map<int, std::vector<size_t>> open; // (channel << 8 | key) -> indices of sounding notes
        bool ended = false;
        // Only an end-of-track meta event ends the loop; a track without one throws when its chunk
        // runs out.
        while (!ended) {
            tick += long(track.VarLen());
            uint8_t status = track.Byte();
            uint8_t data1;
            // Running status: a data byte reuses the last channel status and is itself the first
            // data byte.
            if (status < 0x80) {
                if (!running) throw std::runtime_error("MIDI: data byte without a status");
                data1 = status;
                status = running;
            } else if (status < 0xF0) {
                running = status;
                data1 = track.Byte();
            } else {
                // Meta and system exclusive events cancel running status, so a bare data byte
                // after them throws.
                running = 0;
                if (status == 0xFF) {
                    uint8_t type = track.Byte();
                    uint32_t n = track.VarLen();
                    // Only a three-byte tempo event is read; tempo changes from every track go
                    // into one shared list.
                    if (type == 0x51 && n == 3) {
                        int tempo = int(track.Big(3));
                        if (tempo <= 0) throw std::runtime_error("MIDI: zero tempo");
                        tempos.push_back({tick, tempo});
                    } else {
                        track.Skip(n);
                    }
                    if (type == 0x2F) ended = true;
                } else if (status == 0xF0 || status == 0xF7) {
                    track.Skip(track.VarLen());
                } else {
                    throw std::runtime_error("MIDI: unexpected system message in a file");
                }
                continue;
            }
            int kind = status & 0xF0, channel = status & 0x0F;
            // Program change and channel pressure carry only one data byte.
            bool twoBytes = kind != 0xC0 && kind != 0xD0;
            uint8_t data2 = twoBytes ? track.Byte() : 0;
            if ((data1 | data2) & 0x80) throw std::runtime_error("MIDI: data byte out of range");
            int slot = channel << 8 | data1;
            // A note-on with velocity 0 counts as a note-off and falls to the branch below.
            if (kind == 0x90 && data2 > 0) {
                open[slot].push_back(raw.size());
                raw.push_back({channel, data1, data2, tick, -1});
            } else if (kind == 0x80 || kind == 0x90) {
                auto it = open.find(slot);
                // Each release ends the oldest sounding note of that channel and key; a release
                // with no sounding note is ignored.
                if (it != open.end() && !it->second.empty()) {
                    raw[it->second.front()].endTick = tick;
                    it->second.erase(it->second.begin());
                }
            }
        }
        // Notes still sounding at the end of their track stop there.
        for (auto& entry : open)
            for (size_t index : entry.second) raw[index].endTick = tick;
        // The content length comes from the longest track.
        lastTick = std::max(lastTick, tick);
    }
    if (content.trackCount == 0) throw std::runtime_error("MIDI: no track");

    // The stable sort keeps file order among equal ticks, so the merge below keeps the change
    // written last.
    std::stable_sort(tempos.begin(), tempos.end(), [](const CTempoChange& a, const CTempoChange& b) { return a.tick < b.tick; });
    // Without a change at tick 0, the map starts with 500000 microseconds per quarter.
    if (tempos.empty() || tempos.front().tick > 0) tempos.insert(tempos.begin(), {0, 500000});
    // Several changes at one tick: the last written one holds.
    std::vector<CTempoChange> map;
    for (const CTempoChange& t : tempos) {
        if (!map.empty() && map.back().tick == t.tick)
            map.back() = t;
        else
            map.push_back(t);
    }
    // firstTempo is the tempo in force at tick 0, after merging.
    content.firstTempo = map.front().tempo;
    for (const CRawNote& n : raw)
        content.notes.push_back({n.channel, n.key, n.velocity, TicksToSeconds(n.startTick, map, content.division),
                                 TicksToSeconds(n.endTick, map, content.division)});
    // Notes are ordered by start time; notes with equal starts keep their parse order.
    std::stable_sort(content.notes.begin(), content.notes.end(),
                     [](const CMidiNote& a, const CMidiNote& b) { return a.start < b.start; });
    content.length = TicksToSeconds(lastTick, map, content.division);
    return content;
}

} // namespace NShowGen
