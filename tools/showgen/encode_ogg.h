// encode_ogg.h - Ogg Vorbis encoding of the rendered song through
// libvorbisenc (variable bit rate at a quality level).
#pragma once

#include "synth.h"

#include <cstdint>
#include <vector>

namespace NShowGen {

// Quality from -0.1 to 1.0 (0.4 is about 128 kbit/s for stereo music). The
// stream serial number is fixed so the same sound gives the same file.
std::vector<uint8_t> EncodeOgg(const CStereo& sound, float quality);

} // namespace NShowGen
