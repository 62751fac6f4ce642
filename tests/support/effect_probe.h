// effect_probe.h - which keys an effect's Init asks of its script block:
// the effect is built from block text in a demo system without a device,
// with a key listener on the container readers.
#pragma once

#include <string>
#include <vector>

struct SAskedKey {
    std::string key;         // "factor"; of a sub-block "emitter.lifetime", of a block in
                             // a sub-block "materials.body.blend"
    std::string kind;        // the reader: int, float, string, vec2, vec3, find, line
    std::string defaultText; // the typed reader's default, printed
};

struct SEffectProbe {
    bool built = false;
    std::string error;                 // why it was not built
    std::vector<SAskedKey> keys;       // in the order first asked, each once
    std::vector<std::string> unread;   // lines of the block no reader looked at
    std::vector<std::string> published; // value names after Init
};

// Builds "keyword {\n<block>}\n" with every registered effect class.
SEffectProbe ProbeEffect(const std::string& keyword, const std::string& block);
