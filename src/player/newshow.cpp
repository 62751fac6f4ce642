// newshow.cpp - the starter show of -new.
#include "player/newshow.h"

#include <vorn/base/log.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The starter script, written verbatim as data/script.txt. Its soundtrack and texturefile paths
// name the two files WriteNewShow writes under data/, and the group's 10 s span matches the ten
// seconds MakePad renders.
const char* const kScript =
    "/ data/script.txt: the script the player reads, from the folder that holds data/.\n"
    "/ Play it:        tidewater -windowed         (Escape quits)\n"
    "/ Check it:       tidewater -windowed -check\n"
    "/ Every keyword with its keys, types and defaults: vorntool effects\n"
    "/ A '/' starts a comment. Times are seconds of the soundtrack.\n"
    "\n"
    "/ The music is the show's clock; the show ends when it does. Paths in a\n"
    "/ script are relative to data/.\n"
    "soundtrack \"music/pad.wav\"\n"
    "\n"
    "/ Colours by name: red, green, blue and alpha from 0 to 1.\n"
    "palette {\n"
    "  night (0.02 0.03 0.1 1)\n"
    "  gold (1 0.85 0.5 1)\n"
    "}\n"
    "\n"
    "/ A picture file, named for the effects that show it.\n"
    "texture {\n"
    "  name sun\n"
    "  texturefile \"textures/sun.tga\"\n"
    "}\n"
    "\n"
    "/ The whole show: effects inside a group count time from its start.\n"
    "group {\n"
    "  name opening\n"
    "  starttime 0\n"
    "  endtime 10\n"
    "  / Lower prio draws first: the background.\n"
    "  clear {\n"
    "    prio 10\n"
    "    color night\n"
    "  }\n"
    "  / The picture in the middle of the 640 x 480 screen. Its alpha follows\n"
    "  / the group's amount, the share of the group's span gone by: a fade in.\n"
    "  picture {\n"
    "    prio 20\n"
    "    start (192 112)\n"
    "    size (256 256)\n"
    "    color gold\n"
    "    texture \"sun\"\n"
    "    alphacontrol \"opening.amount\"\n"
    "  }\n"
    "  / Glow over everything drawn before it.\n"
    "  bloom {\n"
    "    prio 90\n"
    "    factor 1.5\n"
    "  }\n"
    "}\n";

// Reports whether a folder holds nothing but "." and "..". A folder that cannot be opened counts
// as not empty, so WriteNewShow refuses it instead of writing into it.
bool IsEmptyFolder(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return false;
    bool empty = true;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) empty = false;
    }
    closedir(dir);
    return empty;
}

bool MakeFolder(const std::string& path) {
    // Creates one folder level. An existing path counts as success, so an empty root folder that
    // the caller already checked does not fail here.
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    NVorn::LogF("[NEW] Cannot create the folder '%s': %s\n", path.c_str(), strerror(errno));
    return false;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wbx"); // never over an existing file
    // A short write and a failing fclose both turn the result false. Either way, one log line
    // names the path.
    bool ok = f && fwrite(data, 1, size, f) == size;
    if (f && fclose(f) != 0) ok = false;
    if (!ok) NVorn::LogF("[NEW] Cannot write '%s': %s\n", path.c_str(), strerror(errno));
    return ok;
}

// Writes a little-endian 16-bit value, low byte first, as TGA and WAV headers store it. Negative
// samples keep their two's-complement low bits.
void Put16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 255));
    out.push_back(uint8_t((v >> 8) & 255));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    // Writes a 32-bit little-endian value as its low half, then its high half.
    Put16(out, int(v & 0xFFFF));
    Put16(out, int(v >> 16));
}

// A soft sun: a warm disc with a bright core fading to transparent, 128 x 128
// 32-bit TGA, top row first.
std::vector<uint8_t> MakeSun() {
    const int side = 128;
    // The 18-byte TGA header starts zeroed. It then sets image type 2 (uncompressed true colour)
    // and width and height as 16-bit little-endian values whose low byte alone holds 128. The last
    // two bytes set 32 bits a pixel and the descriptor.
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = side;
    out[14] = side;
    out[16] = 32;
    out[17] = 0x28; // top row first, 8 alpha bits
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Pixel centres map to -0.5..0.5 around the middle. r doubles the distance, so the
            // inscribed circle's edge is 1 and the corners (about 1.41) get zero alpha.
            float dx = (x + 0.5f) / side - 0.5f, dy = (y + 0.5f) / side - 0.5f;
            float r = std::sqrt(dx * dx + dy * dy) * 2.0f; // 0 centre, 1 edge
            // The disc is solid out to r 0.6, then falls linearly to 0 at r 1. At r 0.8, disc is 1
            // - 0.2/0.4 = 0.5.
            float disc = r < 0.6f ? 1.0f : std::fmax(0.0f, 1.0f - (r - 0.6f) / 0.4f);
            float core = std::fmax(0.0f, 1.0f - r / 0.5f);
            // Makes twelve bright lobes around the circle. They only vary alpha between 0.85 and 1
            // of the disc value.
            float rays = 0.5f + 0.5f * std::cos(std::atan2(dy, dx) * 12.0f);
            float alpha = std::fmin(1.0f, disc * (0.85f + 0.15f * rays));
            // Pixels go out as blue, green, red, alpha, the TGA byte order. At the centre, core is
            // 1, so blue and green saturate to 255 and the core is white. Where core is 0, they
            // stay at 140 and 204.
            out.push_back(uint8_t(255 * std::fmin(1.0f, 0.55f + core)));  // blue
            out.push_back(uint8_t(255 * std::fmin(1.0f, 0.8f + core)));   // green
            out.push_back(255);                                            // red
            out.push_back(uint8_t(255 * alpha));
        }
    return out;
}

// Ten seconds of a slow chord swelling and dying away: 22050 Hz, 16-bit mono.
std::vector<uint8_t> MakePad() {
    // 22050 × 10 = 220500 frames of two bytes each, which is 441000 data bytes.
    const int rate = 22050, seconds = 10, frames = rate * seconds;
    const float notes[4] = {220.0f, 277.18f, 329.63f, 440.0f};
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after this field: the 4-byte WAVE tag, the 24-byte fmt chunk
    // and the 8-byte data chunk header make 36, plus 441000 sample bytes.
    Put32(out, 36 + frames * 2);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The fmt chunk body is 16 bytes: PCM (1), one channel, the rate, rate × 2 bytes a second, two
    // bytes a frame and 16 bits a sample.
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, rate);
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, frames * 2);
    for (int i = 0; i < frames; ++i) {
        float t = float(i) / rate;
        // Half a sine over the ten seconds: silent at 0 s and 10 s, full at 5 s.
        float envelope = std::sin(3.14159265f * t / seconds);
        float v = 0;
        // Sums four sines, each offset by n radians of phase, with the top one at 0.3 weight, so
        // the sum stays within ±3.3.
        for (int n = 0; n < 4; ++n) v += std::sin(6.2831853f * notes[n] * t + n) * (n == 3 ? 0.3f : 1.0f);
        // 3.3 × 0.18 × 32767 is about 19464, below the 16-bit limit, so samples never clip.
        Put16(out, int(v * envelope * 0.18f * 32767.0f));
    }
    return out;
}

} // namespace

const char* GetNewShowScript() { return kScript; }

bool WriteNewShow(const char* folder) {
    struct stat info;
    // An absent folder (stat fails) or an empty folder goes ahead. An existing file, a non-empty
    // folder or a folder that cannot be listed stops here, before anything is created.
    if (stat(folder, &info) == 0 && (!S_ISDIR(info.st_mode) || !IsEmptyFolder(folder))) {
        NVorn::LogF("[NEW] '%s' already exists and is not an empty folder: nothing written\n", folder);
        return false;
    }
    std::string root(folder);
    std::string data = root + "/data";
    // Creates parents before children. MakeFolder logs the failing path, and the short-circuit
    // stops at the first failure.
    if (!MakeFolder(root) || !MakeFolder(data) || !MakeFolder(data + "/textures") || !MakeFolder(data + "/music"))
        return false;
    std::vector<uint8_t> sun = MakeSun(), pad = MakePad();
    // Files are written one by one. A failure returns at once, and folders and files created
    // before it stay in place.
    if (!WriteFile(data + "/script.txt", kScript, strlen(kScript))) return false;
    if (!WriteFile(data + "/textures/sun.tga", sun.data(), sun.size())) return false;
    if (!WriteFile(data + "/music/pad.wav", pad.data(), pad.size())) return false;
    NVorn::LogF("[NEW] Wrote a new show in '%s': cd there and run tidewater -windowed\n", folder);
    return true;
}
