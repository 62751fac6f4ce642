// builtinfiles.cpp - look-up of the embedded files and the test faces.
#include "gfx/builtinfiles.h"

#include <vorn/base/log.h>
#include <vorn/func/mime.h>

#include <cstring>

// Written at build time from the bundled show's files (cmake/builtin_files.cmake).
extern const SBuiltinFile kEmbeddedFiles[];
extern const int kEmbeddedFileCount;

namespace {

const int kFaceSide = 64;
const int kFaceBytes = 18 + kFaceSide * kFaceSide * 3;

struct CFaceSpec {
    const char* path;
    uint8_t r, g, b;
};

// Opposite faces take complementary colours: X red/cyan, Y green/magenta,
// Z blue/yellow (as the bundled show's faces).
const CFaceSpec kFaces[6] = {
    {"data/testdata/posx.tga", 217, 38, 31},  {"data/testdata/negx.tga", 26, 191, 204},
    {"data/testdata/posy.tga", 38, 184, 46},  {"data/testdata/negy.tga", 199, 46, 191},
    {"data/testdata/posz.tga", 38, 64, 224},  {"data/testdata/negz.tga", 224, 204, 38},
};

// Uncompressed 24-bit TGA, top row first (descriptor bit 5).
void DrawFace(const CFaceSpec& face, uint8_t* out) {
    memset(out, 0, 18);
    out[2] = 2;
    out[12] = kFaceSide & 255;
    out[13] = kFaceSide >> 8;
    out[14] = kFaceSide & 255;
    out[15] = kFaceSide >> 8;
    out[16] = 24;
    out[17] = 0x20;
    uint8_t* p = out + 18;
    for (int y = 0; y < kFaceSide; ++y)
        for (int x = 0; x < kFaceSide; ++x, p += 3) {
            float shade = 1.0f - 0.35f * float(x + y) / float(2 * kFaceSide);
            if (x % 16 == 0 || y % 16 == 0) shade *= 0.6f;
            bool white = x < 2 || y < 2 || x >= kFaceSide - 2 || y >= kFaceSide - 2 || (x >= 6 && x < 16 && y >= 6 && y < 16);
            p[0] = white ? 255 : uint8_t(face.b * shade);
            p[1] = white ? 255 : uint8_t(face.g * shade);
            p[2] = white ? 255 : uint8_t(face.r * shade);
        }
}

// All built-in files: the embedded ones, then the six faces (drawn once).
struct CTable {
    SBuiltinFile files[16];
    int count = 0;
    uint8_t faces[6][kFaceBytes];
    CTable() {
        for (int i = 0; i < kEmbeddedFileCount && count < 10; ++i) files[count++] = kEmbeddedFiles[i];
        for (int i = 0; i < 6; ++i) {
            DrawFace(kFaces[i], faces[i]);
            files[count++] = SBuiltinFile{kFaces[i].path, faces[i], kFaceBytes};
        }
    }
};

bool g_useBuiltins = true;

const CTable& Table() {
    static const CTable table;
    return table;
}

} // namespace

void UseBuiltinFiles(bool use) { g_useBuiltins = use; }

const SBuiltinFile* GetBuiltinFiles(int* count) {
    *count = Table().count;
    return Table().files;
}

const SBuiltinFile* FindBuiltinFile(const char* path) {
    if (!path) return nullptr;
    const CTable& table = Table();
    for (int i = 0; i < table.count; ++i) {
        if (!strcmp(table.files[i].path, path)) return &table.files[i];
    }
    return nullptr;
}

CShowFileReader::CShowFileReader(const char* path) : m_file(path) {
    if (m_file.IsOpen() || !g_useBuiltins) return;
    m_builtin = FindBuiltinFile(path);
    if (!m_builtin) return;
    m_memory = NVorn::CMemoryReader(m_builtin->data, m_builtin->size);
    m_memory.m_mime = NVorn::MimeFromFileName(path);
    // Once per file and run: the test faces are read twice at start.
    static bool announced[16];
    int index = static_cast<int>(m_builtin - Table().files);
    if (announced[index]) return;
    announced[index] = true;
    NVorn::LogF("[DEMOSYS] The show has no '%s': using the player's built-in copy\n", path);
}
