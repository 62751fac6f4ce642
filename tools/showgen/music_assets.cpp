// music_assets.cpp - the song as MIDI files (the whole piece and one file
// per part, for effects that follow a single instrument) and the soundtrack
// rendered from the whole-piece file and encoded as Ogg Vorbis.
#include "assets.h"
#include "encode_ogg.h"
#include "midi_file.h"
#include "song.h"
#include "synth.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace NShowGen {

namespace {

// The whole-song asset is written to this path, and the soundtrack's build reads it back from
// under context.outDir. That file must therefore already be on disk when the soundtrack is built,
// or ReadFile throws.
const char* const kSongPath = "data/midi/soundtrack.mid";

// The tick length in this text is written out by hand and is not derived from kDivision and
// kTempo. snprintf cuts anything past 199 characters.
std::string MidiFormat(size_t notes) {
    char text[200];
    snprintf(text, sizeof text,
             "standard MIDI file, format 0, %d ticks per quarter, tempo %d us per quarter "
             "(1 tick = 882.5 us), %zu notes",
             kDivision, kTempo, notes);
    return text;
}

struct CPart {
    const char* file;
    const char* name;
    int channel;
    int keys[2]; // drum keys of the part, 0 for every key
    const char* description;
};

const CPart kParts[] = {
    {"kick", "kick", kDrumChannel, {kKick, 0}, "Kick drum notes (key 36): every beat in build, drops and the first outro bars."},
    {"snare", "snare", kDrumChannel, {kSnare, 0}, "Snare notes (key 38): beats 2 and 4 plus the rolls in bars 11 and 31."},
    {"hats", "hats", kDrumChannel, {kClosedHat, kOpenHat}, "Hi-hat notes: closed (42) sixteenths, open (46) on the off-beats in the drops."},
    {"crash", "crash", kDrumChannel, {kCrash, 0}, "Crash cymbal notes (key 49): section starts (bars 4, 12, 20, 32, 40)."},
    {"bass", "bass", kBassChannel, {0, 0}, "Bass line (channel 2): eighths in the build, off-beats in the drops."},
    {"pad", "pad", kPadChannel, {0, 0}, "Pad chords (channel 3): three notes per bar, Am F C G."},
    {"arp", "arpeggio", kArpChannel, {0, 0}, "Arpeggio (channel 4): sixteenths from bar 8 to bar 35."},
    {"lead", "lead", kLeadChannel, {0, 0}, "Lead melody (channel 1): bars 12-27, 28-31 (quiet) and 32-35."},
};

// keys[0] == 0 keeps the whole channel; otherwise a note must match one of the two keys. For hats
// {kClosedHat, kOpenHat}, a drum-channel note of kOpenHat passes, while a kSnare note fails.
bool InPart(const CSongNote& n, const CPart& part) {
    if (n.channel != part.channel) return false;
    if (!part.keys[0]) return true;
    return n.key == part.keys[0] || n.key == part.keys[1];
}

// Reads the whole file as raw bytes. A file that cannot be opened throws std::runtime_error with
// the path in the message.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path + " (write the MIDI song first)");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

void AddMusicAssets(std::vector<CAsset>& assets) {
    assets.push_back({kSongPath,
                      "The whole song, all parts in one track (channel 1 lead, 2 bass, 3 pad, 4 "
                      "arpeggio, 10 drums). The soundtrack is rendered from this file.",
                      [](const CContext&) {
                          // Each asset composes the song afresh, so a build does not depend on the
                          // others having run.
                          CSong song = ComposeSong();
                          CProduct product;
                          product.bytes = EncodeMidi(song.notes, song.endTick, "vello soundtrack");
                          product.format = MidiFormat(song.notes.size());
                          return product;
                      }});
    for (const CPart& part : kParts) {
        // kParts has static storage duration, so this pointer stays valid when the lambda runs
        // after the loop has ended.
        const CPart* p = &part;
        assets.push_back({std::string("data/midi/") + part.file + ".mid", part.description, [p](const CContext&) {
                              CSong song = ComposeSong();
                              std::vector<CSongNote> notes;
                              // The filter keeps the notes in the song's order.
                              for (const CSongNote& n : song.notes)
                                  if (InPart(n, *p)) notes.push_back(n);
                              CProduct product;
                              // Each part is given the whole song's endTick, so every part file is
                              // as long as the full piece even when its last note ends earlier.
                              product.bytes = EncodeMidi(notes, song.endTick, p->name);
                              product.format = MidiFormat(notes.size());
                              return product;
                          }});
    }
    assets.push_back({"data/sound/vello_soundtrack-rc5_q5.ogg",
                      "The soundtrack: the whole-song MIDI file rendered by the generator's "
                      "synthesiser, 2.5 s of tail after the last bar.",
                      [](const CContext& context) {
                          // Rendering from the parsed file, not from ComposeSong, makes the audio
                          // follow exactly what the written MIDI holds, including its tempo and
                          // timing.
                          CMidiContent midi = ParseMidi(ReadFile(context.outDir + "/" + kSongPath));
                          CStereo sound = RenderSong(midi.notes, midi.length, 2.5, 0.89f);
                          CProduct product;
                          product.bytes = EncodeOgg(sound, 0.4f);
                          char text[160];
                          snprintf(text, sizeof text,
                                   "Ogg Vorbis, stereo, %d Hz, quality 0.4 (VBR), %.2f s", sound.rate,
                                   double(sound.Frames()) / sound.rate);
                          product.format = text;
                          return product;
                      }});
}

} // namespace NShowGen
