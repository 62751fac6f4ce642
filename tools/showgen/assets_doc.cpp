// assets_doc.cpp - writes show/ASSETS.md: the music's timing and sections
// for script authors, then one row per generated file with its size, layout
// and look, all taken from the products of this run.
#include "assets.h"
#include "song.h"

#include <cstdio>

namespace NShowGen {

namespace {

// Formats exactly three doubles with snprintf into a 256-byte buffer, so the format may use only
// floating conversions (integer constants are printed with %.0f); unused arguments are ignored,
// and longer output is cut to 255 characters.
std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[256];
    snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

// Pairs assets[i] with products[i] by index, so the products must come in the same order as the
// assets that made them.
std::string AssetListDocument(const std::vector<CAsset>& assets, const std::vector<CProduct>& products) {
    std::string doc;
    doc += "# Show assets\n\n";
    doc += "Everything under `data/` except `script.txt` is written by the asset generator\n"
           "`tools/showgen` (run by `scripts/generate-show`, which `scripts/run` calls). The\n"
           "small files (shaders, font, MIDI files and this list) are committed; the rest is\n"
           "generated on first run and ignored by git (`show/.gitignore`). The output is the\n"
           "same on every run. To regenerate by hand, run `build/tools/showgen/showgen show`\n"
           "from the repository root (or delete `show/.showgen-stamp` and run the script).\n\n";

    doc += "## Music timing\n\n";
    // A beat is the length of kDivision ticks (one quarter note) and a bar the length of
    // kBarTicks; the tempo follows as 60 / beat, so a 0.5 s beat would print 120.
    double beat = TickSeconds(kDivision), bar = TickSeconds(kBarTicks);
    doc += Format("- Tempo %.2f beats per minute, 4/4; one beat lasts %.5f s, one bar %.5f s.\n", 60.0 / beat, beat,
                  bar);
    // The 882.5 us in this text is fixed, not computed from kDivision and kTempo, so it has to be
    // edited by hand if either constant changes.
    doc += Format("- MIDI: %.0f ticks per quarter at %.0f us per quarter, so one tick lasts 882.5 us, the\n"
                  "  tick length the MIDI effects assume; note times they compute match the soundtrack.\n",
                  kDivision, kTempo);
    doc += "- Bar n (from 0) starts at n x bar length seconds of show time. Sections:\n\n";
    doc += "| bars | section | starts at | what plays |\n|---|---|---|---|\n";
    // Bar ranges are inclusive: a section with firstBar 8 and 4 bars prints "8-11" and starts at 8
    // × bar seconds.
    for (const CSection& s : SongSections()) {
        doc += Format("| %.0f-%.0f ", s.firstBar, s.firstBar + s.bars - 1);
        doc += std::string("| ") + s.name + " ";
        doc += Format("| %.3f s ", s.firstBar * bar);
        doc += std::string("| ") + s.content + " |\n";
    }
    doc += "\n## Files\n\n";
    doc += "| file | bytes | format | what it is |\n|---|---|---|---|\n";
    // Stops at the shorter of the two lists, so an asset without a product gets no row.
    for (size_t i = 0; i < assets.size() && i < products.size(); ++i) {
        doc += "| `" + assets[i].path + "` | " + std::to_string(products[i].bytes.size()) + " | " +
               products[i].format + " | " + assets[i].description + " |\n";
    }
    doc += "\n## Notes for script authors\n\n";
    doc += "- Pictures load with their top row as texture row 0, whichever way up the file stores them.\n"
           "- Font: text printing draws byte values as signed characters, so bytes 128-255 that are\n"
           "  not multiples of 16 show the cell one row below their code; reach the upper cells\n"
           "  (shades, lines, blocks) through texture coordinates, as the greetings cursor does.\n"
           "- MIDI: the part files (kick, snare, ...) suit `midisync`/`midicubes` that should follow\n"
           "  one instrument; `soundtrack.mid` holds every note of every part. A part with a single\n"
           "  key (kick, snare, crash) has no note range, so its notes' levels are all the same.\n"
           "- Shaders set by the object effect get \"light\" (position, range) and \"intensity\":\n"
           "  lit.glsl and lit_textured.glsl take the light position in the model's own\n"
           "  coordinates; plasma.glsl and tunnel.glsl use \"intensity\" as their animation phase,\n"
           "  so point the object's light intensity at a value that rises with time.\n";
    return doc;
}

} // namespace NShowGen
