// assets_doc.cpp - writes show/ASSETS.md: the music's timing and sections
// for script authors, then one row per generated file with its size, layout
// and look, all taken from the products of this run.
#include "assets.h"
#include "song.h"

#include <cstdio>

namespace NShowGen {

namespace {

std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[256];
    snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

std::string AssetListDocument(const std::vector<CAsset>& assets, const std::vector<CProduct>& products) {
    std::string doc;
    doc += "# Show assets\n\n";
    doc += "Everything under `data/` except `script.txt` is written by the asset generator\n"
           "`tools/showgen` (run by `scripts/generate-show`, which `scripts/run` calls). The\n"
           "small files (shaders, font, MIDI files and this list) are committed; the rest is\n"
           "generated on first run and ignored by git (`show/.gitignore`). The output is the\n"
           "same on every run. Regenerate by hand with `showgen show` from the build folder's\n"
           "`tools/showgen/`.\n\n";

    doc += "## Music timing\n\n";
    double beat = TickSeconds(kDivision), bar = TickSeconds(kBarTicks);
    doc += Format("- Tempo %.2f beats per minute, 4/4; one beat lasts %.5f s, one bar %.5f s.\n", 60.0 / beat, beat,
                  bar);
    doc += Format("- MIDI: %.0f ticks per quarter at %.0f us per quarter, so one tick lasts 882.5 us, the\n"
                  "  tick length the MIDI effects assume; note times they compute match the soundtrack.\n",
                  kDivision, kTempo);
    doc += "- Bar n (from 0) starts at n x bar length seconds of show time. Sections:\n\n";
    doc += "| bars | section | starts at | what plays |\n|---|---|---|---|\n";
    for (const CSection& s : SongSections()) {
        doc += Format("| %.0f-%.0f ", s.firstBar, s.firstBar + s.bars - 1);
        doc += std::string("| ") + s.name + " ";
        doc += Format("| %.3f s ", s.firstBar * bar);
        doc += std::string("| ") + s.content + " |\n";
    }
    doc += "\n## Files\n\n";
    doc += "| file | bytes | format | what it is |\n|---|---|---|---|\n";
    for (size_t i = 0; i < assets.size() && i < products.size(); ++i) {
        doc += "| `" + assets[i].path + "` | " + std::to_string(products[i].bytes.size()) + " | " +
               products[i].format + " | " + assets[i].description + " |\n";
    }
    doc += "\nPictures are stored with their top row shown at the top (texture row 0 = top).\n";
    return doc;
}

} // namespace NShowGen
